// Loads the page scripts into a fake window for node's test runner: the globals a script
// uses are passed in as parameters, so each test gets its own fetch, timers and console.
import { readFileSync } from 'node:fs';
import { webcrypto } from 'node:crypto';

const source = (name) => readFileSync(new URL(`./${name}`, import.meta.url), 'utf8');

export const TEST_KEY = 'Test.Key-0123456789a';

// Timers that only move when the test says so.
export function fakeClock() {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  const add = (fn, delay, repeat) => {
    const id = nextId++;
    timers.set(id, { fn, at: now + delay, delay, repeat });
    return id;
  };
  return {
    setTimeout: (fn, delay = 0) => add(fn, delay, false),
    setInterval: (fn, delay = 0) => add(fn, delay, true),
    clearInterval: (id) => timers.delete(id),
    clearTimeout: (id) => timers.delete(id),
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, timer] = due;
        now = timer.at;
        if (timer.repeat) timer.at += Math.max(timer.delay, 1);
        else timers.delete(id);
        timer.fn();
      }
      now = end;
    },
    pending: () => timers.size,
  };
}

// A page still loading, whose DOMContentLoaded and animation frames the test fires.
export function loadingPage() {
  const listeners = [];
  const frames = [];
  return {
    document: {
      readyState: 'loading',
      addEventListener: (type, listener) => listeners.push({ type, listener }),
    },
    requestAnimationFrame: (callback) => frames.push(callback),
    contentLoaded: () => listeners.filter(({ type }) => type === 'DOMContentLoaded').forEach(({ listener }) => listener()),
    drawFrame: () => frames.splice(0).forEach((callback) => callback()),
  };
}

// `page` (from loadingPage) gives the window a document and animation frames; without it
// the script runs as outside a page.
export function loadBridge({ fetch, crypto = webcrypto, clock = fakeClock(), page = {} } = {}) {
  const warnings = [];
  const posted = [];
  const window = {
    document: page.document,
    requestAnimationFrame: page.requestAnimationFrame,
    crypto,
    webkit: { messageHandlers: { ipc: { postMessage: (text) => posted.push(JSON.parse(text)) } } },
  };
  const console = { warn: (...parts) => warnings.push(parts.map(String).join(' ')) };
  const script = source('bridge.js')
    .replace('"__BRAMBLE_OS_NAME__"', JSON.stringify('linux'))
    .replace('"__BRAMBLE_IPC_BASE__"', JSON.stringify('ipc://localhost/'))
    .replace('"__BRAMBLE_INVOKE_KEY__"', JSON.stringify(TEST_KEY));
  const run = new Function('window', 'fetch', 'console', 'setTimeout', 'setInterval', 'clearInterval', script);
  run(window, fetch, console, clock.setTimeout, clock.setInterval, clock.clearInterval);
  return { internals: window.__BRAMBLE_INTERNALS__, window, warnings, posted, clock };
}

export function loadLinkOpener(window) {
  const listeners = [];
  window.addEventListener = (type, listener) => listeners.push({ type, listener });
  class Element {
    constructor(nodeName, attributes = {}) {
      this.nodeName = nodeName;
      Object.assign(this, attributes);
    }
  }
  new Function('window', 'Element', 'URL', source('link_opener.js'))(window, Element, URL);
  const click = (path, modifiers = {}) => {
    const event = {
      button: 0,
      defaultPrevented: false,
      metaKey: false,
      altKey: false,
      ctrlKey: false,
      shiftKey: false,
      ...modifiers,
      composedPath: () => path,
      preventDefault() {
        this.defaultPrevented = true;
      },
    };
    for (const { type, listener } of listeners) if (type === 'click') listener(event);
    return event;
  };
  return { Element, click };
}

// A fetch answer as the host's ipc scheme sends it.
export function ipcResponse(status, contentType, body) {
  return {
    headers: new Headers({ 'Bramble-Response': status, 'Content-Type': contentType }),
    json: async () => JSON.parse(body),
    text: async () => body,
    arrayBuffer: async () => new TextEncoder().encode(body).buffer,
  };
}
