import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadLinkOpener } from './harness.mjs';

test('link clicks that would open a new tab go to plugin:opener|open_url', () => {
  const calls = [];
  const window = { __BRAMBLE_INTERNALS__: { invoke: (cmd, args) => calls.push({ cmd, args }) } };
  const { Element, click } = loadLinkOpener(window);
  const link = (href, target = '') => new Element('A', { href, target });
  const span = new Element('SPAN');

  const cases = [
    { name: 'target _blank https', path: [link('https://example.com/', '_blank')], opened: 'https://example.com/' },
    { name: 'ctrl click on nested span', path: [span, link('http://example.com/a')], mods: { ctrlKey: true }, opened: 'http://example.com/a' },
    { name: 'shift click mailto', path: [link('mailto:a@b.c')], mods: { shiftKey: true }, opened: 'mailto:a@b.c' },
    { name: 'tel with _blank', path: [link('tel:+331', '_blank')], opened: 'tel:+331' },
    { name: 'plain click stays in the page', path: [link('https://example.com/')] },
    { name: 'javascript: is never handed over', path: [link('javascript:alert(1)', '_blank')] },
    { name: 'file: is never handed over', path: [link('file:///etc/passwd', '_blank')] },
    { name: 'meta key', path: [link('https://example.com/', '_blank')], mods: { metaKey: true } },
    { name: 'alt key', path: [link('https://example.com/', '_blank')], mods: { altKey: true } },
    { name: 'middle button', path: [link('https://example.com/', '_blank')], mods: { button: 1 } },
    { name: 'already handled', path: [link('https://example.com/', '_blank')], mods: { defaultPrevented: true } },
    { name: 'link without address', path: [link('', '_blank')] },
    { name: 'not a link', path: [span] },
  ];
  for (const { name, path, mods, opened } of cases) {
    calls.length = 0;
    const event = click(path, mods);
    assert.deepEqual(calls, opened ? [{ cmd: 'plugin:opener|open_url', args: { url: opened } }] : [], name);
    assert.equal(event.defaultPrevented, Boolean(opened) || Boolean(mods?.defaultPrevented), name);
  }
});
