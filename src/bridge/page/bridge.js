// The page side of the command bridge, injected into every page of the interface before
// its own scripts. The host fills in the three quoted placeholders below with JSON
// strings. Everything the page needs is on window.__BRAMBLE_INTERNALS__.
(function () {
  'use strict';
  if (window.__BRAMBLE_INTERNALS__) return;

  const osName = "__BRAMBLE_OS_NAME__";
  const ipcBase = "__BRAMBLE_IPC_BASE__";
  const invokeKey = "__BRAMBLE_INVOKE_KEY__";

  const QUEUE_POLL_MS = 50;
  const FIRST_FRAME_WAIT_MS = 500;
  const CHANNEL_FETCH_COMMAND = 'plugin:__channel__|fetch';
  // Objects with a method under this name are replaced by its result in the arguments.
  const SERIALIZE_TO_IPC = '__brambleSerializeToIpc';

  // --- callbacks ------------------------------------------------------------------------

  const callbacks = new Map();

  function randomId() {
    const buffer = new Uint32Array(1);
    do {
      window.crypto.getRandomValues(buffer);
    } while (callbacks.has(buffer[0]));
    return buffer[0];
  }

  // Registers `callback` under a fresh random id; a once-callback removes itself when it runs.
  function registerCallback(callback, once = false) {
    const id = randomId();
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      if (callback) callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Entry point of the host's answers and channel messages.
  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (!callback) {
      console.warn(
        `[BrambleDock] No callback with id ${id}. This happens when the page was reloaded while a command was running.`,
      );
      return;
    }
    callback(data);
  }

  // --- argument encoding ----------------------------------------------------------------

  function isRawBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value) || Array.isArray(value);
  }

  function toBytes(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return Uint8Array.from(value);
  }

  function replacer(_key, value) {
    if (value instanceof Map) return Object.fromEntries(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value instanceof DataView) return Array.from(toBytes(value));
    if (ArrayBuffer.isView(value)) return Array.from(value);
    if (value !== null && typeof value === 'object' && typeof value[SERIALIZE_TO_IPC] === 'function') {
      return value[SERIALIZE_TO_IPC]();
    }
    return value;
  }

  function encode(payload) {
    if (isRawBytes(payload)) return { contentType: 'application/octet-stream', data: toBytes(payload) };
    return { contentType: 'application/json', data: JSON.stringify(payload, replacer) };
  }

  function headerRecord(headers) {
    return headers ? Object.fromEntries(new Headers(headers)) : {};
  }

  // --- transports -----------------------------------------------------------------------

  let protocolBlocked = false;

  // One POST per call on the ipc scheme; the answer's Bramble-Response header says which
  // callback gets the body, read according to its content type.
  function customProtocolIpc(message) {
    if (protocolBlocked) {
      postMessageIpc(message);
      return;
    }
    const { cmd, callback, error, payload, options } = message;
    let encoded;
    try {
      encoded = encode(payload);
    } catch (e) {
      runCallback(error, String(e));
      return;
    }
    const headers = new Headers(options && options.headers);
    headers.set('Content-Type', encoded.contentType);
    headers.set('Bramble-Callback', String(callback));
    headers.set('Bramble-Error', String(error));
    headers.set('Bramble-Invoke-Key', invokeKey);
    fetch(ipcBase + encodeURIComponent(cmd), { method: 'POST', body: encoded.data, headers }).then(
      (response) => {
        const target = response.headers.get('Bramble-Response') === 'ok' ? callback : error;
        const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
        const body =
          type === 'application/json'
            ? response.json()
            : type === 'text/plain'
              ? response.text()
              : response.arrayBuffer();
        body.then(
          (value) => runCallback(target, value),
          (e) => runCallback(error, String(e)),
        );
      },
      (e) => {
        // The web view refused the scheme itself: use its message handler from now on.
        console.warn('[BrambleDock] The ipc scheme failed, switching to the message handler.', e);
        protocolBlocked = true;
        postMessageIpc(message);
      },
    );
  }

  function postMessageIpc(message) {
    const { cmd, callback, error, payload, options } = message;
    let text;
    try {
      text = JSON.stringify(
        {
          cmd,
          callback,
          error,
          payload: isRawBytes(payload) ? Array.from(toBytes(payload)) : payload,
          options: { ...options, headers: headerRecord(options && options.headers), customProtocolIpcBlocked: true },
          invokeKey,
        },
        replacer,
      );
    } catch (e) {
      runCallback(error, String(e));
      return;
    }
    window.webkit.messageHandlers.ipc.postMessage(text);
  }

  // Calls made before a transport is installed, or before the page's first frame has been
  // drawn, wait here and go out in order once both are there.
  let queue = [];
  let queueTimer = null;
  let firstFrameDrawn = false;

  // Sends what waits; false while there is no transport to send it with.
  function flushQueue() {
    if (typeof internals.ipc !== 'function') return false;
    const waiting = queue;
    queue = [];
    for (const queued of waiting) internals.ipc(queued);
    return true;
  }

  function pollQueue() {
    if (queueTimer !== null) return;
    queueTimer = setInterval(() => {
      if (!flushQueue()) return;
      clearInterval(queueTimer);
      queueTimer = null;
    }, QUEUE_POLL_MS);
  }

  function sendIpcMessage(message) {
    if (firstFrameDrawn && typeof internals.ipc === 'function' && queue.length === 0) {
      internals.ipc(message);
      return;
    }
    queue.push(message);
    if (firstFrameDrawn) pollQueue();
  }

  // The page's first frame needs nothing from the host: calls made while it is being made
  // (the interface's start-up update check among them) go out once it has been drawn, so
  // that neither the host's work for them nor their answers share the processor with it.
  // A page that draws no frame (a window that is not shown gets no animation frames) lets
  // them go after FIRST_FRAME_WAIT_MS.
  function whenFirstFrameDrawn(then) {
    const page = window.document;
    if (!page || typeof window.requestAnimationFrame !== 'function') {
      then();
      return;
    }
    let done = false;
    const once = () => {
      if (done) return;
      done = true;
      then();
    };
    const afterNextFrame = () => {
      window.requestAnimationFrame(() => setTimeout(once, 0));
      setTimeout(once, FIRST_FRAME_WAIT_MS);
    };
    if (page.readyState === 'loading') page.addEventListener('DOMContentLoaded', afterNextFrame, { once: true });
    else afterNextFrame();
  }

  function invoke(cmd, args = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = registerCallback((result) => {
        unregisterCallback(error);
        resolve(result);
      }, true);
      const error = registerCallback((failure) => {
        unregisterCallback(callback);
        reject(failure);
      }, true);
      sendIpcMessage({ cmd, callback, error, payload: args, options });
    });
  }

  // --- progress channel -----------------------------------------------------------------

  // Receives { message, index } and { end: true, index } from the host and hands the
  // messages to `onmessage` strictly in index order.
  class Channel {
    #onmessage;
    #nextIndex = 0;
    #early = new Map();
    #endIndex = null;

    constructor(onmessage) {
      this.#onmessage = onmessage || (() => {});
      this.id = registerCallback((data) => this.#receive(data));
    }

    get onmessage() {
      return this.#onmessage;
    }

    set onmessage(handler) {
      this.#onmessage = handler;
    }

    #receive(data) {
      if (data.end) {
        if (data.index === this.#nextIndex) unregisterCallback(this.id);
        else this.#endIndex = data.index;
        return;
      }
      if (data.index !== this.#nextIndex) {
        this.#early.set(data.index, data.message);
        return;
      }
      this.#deliver(data.message);
      while (this.#early.has(this.#nextIndex)) {
        const message = this.#early.get(this.#nextIndex);
        this.#early.delete(this.#nextIndex);
        this.#deliver(message);
      }
      if (this.#nextIndex === this.#endIndex) unregisterCallback(this.id);
    }

    #deliver(message) {
      this.#nextIndex += 1;
      try {
        this.#onmessage(message);
      } catch (e) {
        // A failing handler must not stop the delivery of the messages after it.
        setTimeout(() => {
          throw e;
        }, 0);
      }
    }

    [SERIALIZE_TO_IPC]() {
      return `__CHANNEL__:${this.id}`;
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC]();
    }
  }

  // A large channel message waits on the host until the page asks for it.
  function fetchChannelData(channelId, payloadId, index) {
    invoke(CHANNEL_FETCH_COMMAND, { id: payloadId }).then(
      (message) => runCallback(channelId, { message, index }),
      (e) => console.warn(`[BrambleDock] Could not fetch message ${index} of channel ${channelId}:`, e),
    );
  }

  const internals = {
    osName,
    invoke,
    registerCallback,
    unregisterCallback,
    runCallback,
    fetchChannelData,
    Channel,
    ipc: undefined,
  };
  Object.defineProperty(window, '__BRAMBLE_INTERNALS__', { value: internals, configurable: true });
  internals.ipc = customProtocolIpc;
  whenFirstFrameDrawn(() => {
    firstFrameDrawn = true;
    if (queue.length > 0 && !flushQueue()) pollQueue();
  });
})();
