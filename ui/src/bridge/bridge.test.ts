import { afterEach, describe, expect, it, vi } from 'vitest';
import bootstrapSource from '../../../src/bridge/page/bridge.js?raw';
import { Channel, invoke, type DownloadEvent } from './index';

const KEY = 'Test.Key-0123456789a';

// Injects the host's real bootstrap script into the test window, as the web view does
// before the interface's code runs.
function injectBridge(fetch: typeof globalThis.fetch) {
  vi.stubGlobal('fetch', fetch);
  const script = bootstrapSource
    .replace('"__BRAMBLE_OS_NAME__"', JSON.stringify('linux'))
    .replace('"__BRAMBLE_IPC_BASE__"', JSON.stringify('ipc://localhost/'))
    .replace('"__BRAMBLE_INVOKE_KEY__"', JSON.stringify(KEY));
  new Function(script)();
}

function answer(status: 'ok' | 'error', body: unknown) {
  return new Response(JSON.stringify(body), {
    headers: { 'Bramble-Response': status, 'Content-Type': 'application/json' },
  });
}

afterEach(() => {
  vi.unstubAllGlobals();
  // The bootstrap defines a non-configurable property only once per real page; tests
  // need a fresh one each time.
  delete (window as { __BRAMBLE_INTERNALS__?: unknown }).__BRAMBLE_INTERNALS__;
});

describe('invoke', () => {
  it('rejects at once when the page has no desktop bridge', async () => {
    await expect(invoke('plugin:updater|check')).rejects.toThrow('bridge is not available');
  });

  it('passes its three parameters on unchanged to the injected bridge', async () => {
    const calls: unknown[][] = [];
    window.__BRAMBLE_INTERNALS__ = {
      osName: 'linux',
      invoke: async (...params: unknown[]) => {
        calls.push(params);
        return 'answer';
      },
      Channel: class {} as never,
    };
    const options = { headers: { 'X-Test': '1' } };
    await expect(invoke('greet', { name: 'Ana' }, options)).resolves.toBe('answer');
    await invoke('plugin:process|restart');
    expect(calls).toEqual([
      ['greet', { name: 'Ana' }, options],
      ['plugin:process|restart', undefined, undefined],
    ]);
  });

  it('reaches the host through the real bootstrap and settles with its answer', async () => {
    const requests: { url: string; headers: Headers; body: unknown }[] = [];
    injectBridge(async (url, init) => {
      requests.push({ url: String(url), headers: new Headers(init?.headers), body: init?.body });
      return requests.length === 1 ? answer('ok', 'Hello, Ana!') : answer('error', 'Command grete not found');
    });

    await expect(invoke('greet', { name: 'Ana' })).resolves.toBe('Hello, Ana!');
    await expect(invoke('grete' as 'greet', { name: '' })).rejects.toBe('Command grete not found');
    expect(requests[0].url).toBe('ipc://localhost/greet');
    expect(requests[0].headers.get('Bramble-Invoke-Key')).toBe(KEY);
    expect(requests[0].body).toBe('{"name":"Ana"}');
  });
});

describe('Channel', () => {
  it('is sent as its reference and receives the host messages in order', async () => {
    let body: unknown;
    injectBridge(async (_url, init) => {
      body = init?.body;
      return answer('ok', null);
    });
    const events: DownloadEvent[] = [];
    const channel = new Channel<DownloadEvent>((event) => events.push(event));
    await invoke('plugin:updater|download_and_install', { rid: 3, onEvent: channel });
    expect(body).toBe(`{"rid":3,"onEvent":"__CHANNEL__:${channel.id}"}`);

    const internals = window.__BRAMBLE_INTERNALS__ as unknown as { runCallback(id: number, data: unknown): void };
    internals.runCallback(channel.id!, { message: { event: 'Finished' }, index: 1 });
    internals.runCallback(channel.id!, { message: { event: 'Started', data: { contentLength: 5 } }, index: 0 });
    expect(events.map((e) => e.event)).toEqual(['Started', 'Finished']);
  });

  it('is inert without the bridge, so the update prompt can still be built in tests', () => {
    const channel = new Channel();
    expect(channel.id).toBeUndefined();
    expect(JSON.stringify({ onEvent: channel })).toBe('{"onEvent":null}');
  });
});
