// window.webkit.messageHandlers.<name>.postMessage over WebView2's own channel, so page
// scripts use one name on every platform.
(function (name) {
  const channel = window.chrome && window.chrome.webview;
  if (!channel) return;
  const webkit = window.webkit || (window.webkit = {});
  const handlers = webkit.messageHandlers || (webkit.messageHandlers = {});
  handlers[name] = {
    postMessage(value) {
      channel.postMessage({ handler: name, text: typeof value === 'string' ? value : JSON.stringify(value) });
    },
  };
})(__BRAMBLE_HANDLER_NAME__);
