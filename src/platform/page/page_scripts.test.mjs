// The web view's page scripts as WebView2 runs them: on every document, each one deciding for
// itself whether it belongs there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const guard = readFileSync(new URL('./page_guard.js', import.meta.url), 'utf8');
const channel = readFileSync(new URL('./message_channel.js', import.meta.url), 'utf8');

function runGuarded(href, patterns) {
  const context = { location: { href }, ran: false };
  const script = guard
    .replace('__BRAMBLE_GUARDED_SCRIPT__;', 'ran = true;')
    .replace('__BRAMBLE_PAGE_PATTERNS__', JSON.stringify(patterns));
  vm.runInNewContext(script, context);
  return context.ran;
}

test('the guard runs its script only on the pages its patterns name', () => {
  const cases = [
    ['http://bramble.localhost/index.html', ['http://bramble.localhost/*'], true],
    ['http://bramble.localhost/', ['http://bramble.localhost/'], true],
    ['http://bramble.localhost/other', ['http://bramble.localhost/'], false],
    ['http://bramble.localhost.example/', ['http://bramble.localhost/*'], false],
    ['https://store.example/', ['http://bramble.localhost/*', 'https://store.example/'], true],
    ['https://store.example/', [], false],
  ];
  for (const [href, patterns, expected] of cases) assert.equal(runGuarded(href, patterns), expected, href);
});

test('the channel offers the handler under its name and posts text', () => {
  const posted = [];
  const context = { window: { chrome: { webview: { postMessage: (value) => posted.push(value) } } } };
  vm.runInNewContext(channel.replace('__BRAMBLE_HANDLER_NAME__', JSON.stringify('bramble')), context);
  const handler = context.window.webkit.messageHandlers.bramble;
  handler.postMessage('text');
  handler.postMessage({ a: 1 });
  assert.deepEqual(JSON.parse(JSON.stringify(posted)), [
    { handler: 'bramble', text: 'text' },
    { handler: 'bramble', text: '{"a":1}' },
  ]);
});

test('without WebView2 the channel script does nothing', () => {
  const context = { window: {} };
  vm.runInNewContext(channel.replace('__BRAMBLE_HANDLER_NAME__', '"bramble"'), context);
  assert.equal(context.window.webkit, undefined);
});
