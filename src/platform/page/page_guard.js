// Runs the script inside only on pages whose address matches one of the patterns ("prefix*"
// or an exact address): WebView2 runs document-created scripts on every page.
(function (patterns) {
  const here = location.href;
  const allowed = patterns.some((pattern) =>
    pattern.endsWith('*') ? here.startsWith(pattern.slice(0, -1)) : here === pattern,
  );
  if (!allowed) return;
  __BRAMBLE_GUARDED_SCRIPT__;
})(__BRAMBLE_PAGE_PATTERNS__);
