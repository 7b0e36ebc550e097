// Hands link clicks that would open a new tab (target "_blank", or Ctrl/Shift held) to
// the user's default program through plugin:opener|open_url, instead of the web view.
(function () {
  'use strict';
  const protocols = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', (event) => {
    const bridge = window.__BRAMBLE_INTERNALS__;
    if (!bridge || event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof Element && node.nodeName.toUpperCase() === 'A');
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!protocols.includes(url.protocol)) return;
    event.preventDefault();
    bridge.invoke('plugin:opener|open_url', { url: url.toString() });
  });
})();
