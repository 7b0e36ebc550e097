import { afterEach, describe, expect, it } from 'vitest';
import { checkForUpdate, feedStatus, installUpdate, type UpdateInfo } from './update';

type Answer = (args: unknown) => unknown;

/** Stands in for the host's bridge: each command answers through `answers`, every call is kept. */
function fakeBridge(answers: Record<string, Answer>) {
  const calls: { cmd: string; args: unknown; json: string }[] = [];
  let nextId = 41;
  window.__BRAMBLE_INTERNALS__ = {
    osName: 'linux',
    invoke: async (cmd, args) => {
      calls.push({ cmd, args, json: JSON.stringify(args ?? {}) });
      const answer = answers[cmd];
      if (!answer) throw `Command ${cmd} not found`;
      return answer(args);
    },
    Channel: class {
      readonly id = ++nextId;
      onmessage: (message: unknown) => void;
      constructor(onmessage: (message: unknown) => void = () => {}) {
        this.onmessage = onmessage;
      }
      toJSON() {
        return `__CHANNEL__:${this.id}`;
      }
    } as never,
  };
  return calls;
}

const fail = (text: string) => () => Promise.reject(text);

const metadata = {
  rid: 7,
  currentVersion: '0.1.1',
  version: '0.2.0',
  date: '2024-05-01T10:00:00Z',
  body: 'Nouveautés :\n- la boutique\n- la bibliothèque',
  rawJson: {},
};

afterEach(() => {
  delete window.__BRAMBLE_INTERNALS__;
});

describe('checkForUpdate', () => {
  it('builds the offer from the answer, asking with no options', async () => {
    const calls = fakeBridge({ 'plugin:updater|check': () => metadata });
    const info = await checkForUpdate();
    expect(info).toMatchObject({ version: '0.2.0', notes: metadata.body });
    expect(calls).toEqual([{ cmd: 'plugin:updater|check', args: undefined, json: '{}' }]);
  });

  it('takes missing notes as the empty text', async () => {
    fakeBridge({ 'plugin:updater|check': () => ({ ...metadata, body: null }) });
    expect((await checkForUpdate())?.notes).toBe('');
  });

  it.each<[string, Answer | undefined]>([
    ['the host answers null (no newer release)', () => null],
    ['the check fails with any text', fail('Could not fetch a valid release JSON from the remote')],
    ['the command is refused', fail('Command plugin:updater|check not allowed by ACL')],
    ['the page has no bridge', undefined],
  ])('gives none when %s', async (_, answer) => {
    if (answer) fakeBridge({ 'plugin:updater|check': answer });
    await expect(checkForUpdate()).resolves.toBeNull();
  });
});

describe('installUpdate', () => {
  async function offered(answers: Record<string, Answer>) {
    const calls = fakeBridge({ 'plugin:updater|check': () => metadata, ...answers });
    const info = (await checkForUpdate()) as UpdateInfo;
    calls.length = 0;
    return { info, calls };
  }

  it('downloads the offer with a progress channel and nothing else, then restarts', async () => {
    const { info, calls } = await offered({
      'plugin:updater|download_and_install': () => null,
      'plugin:process|restart': () => null,
    });
    await expect(installUpdate(info)).resolves.toBe(true);
    expect(calls.map((c) => c.cmd)).toEqual(['plugin:updater|download_and_install', 'plugin:process|restart']);
    expect(calls[0].json).toMatch(/^\{"rid":7,"onEvent":"__CHANNEL__:\d+"\}$/);
  });

  it('gives false, without restarting, when the download, signature or installation fails', async () => {
    const { info, calls } = await offered({
      'plugin:updater|download_and_install': fail('The signature verification failed'),
      'plugin:process|restart': () => null,
    });
    await expect(installUpdate(info)).resolves.toBe(false);
    expect(calls.map((c) => c.cmd)).toEqual(['plugin:updater|download_and_install']);
  });

  it('reports the download progress from the channel events, and closes the handle when let go', async () => {
    let channel: { onmessage: (message: unknown) => void } | undefined;
    const { info, calls } = await offered({
      'plugin:updater|download_and_install': (args) => {
        channel = (args as { onEvent: { onmessage: (m: unknown) => void } }).onEvent;
        for (const event of [
          { event: 'Started', data: { contentLength: 3_000_000 } },
          { event: 'Progress', data: { chunkLength: 1_000_000 } },
          { event: 'Progress', data: { chunkLength: 10 } }, // still 33 %: not worth a redraw
          { event: 'Progress', data: { chunkLength: 499_990 } },
          { event: 'Finished' },
        ])
          channel.onmessage(event);
        return null;
      },
      'plugin:process|restart': () => null,
      'plugin:resources|close': () => null,
    });
    const seen: unknown[] = [];
    await expect(installUpdate(info, (progress) => seen.push(progress))).resolves.toBe(true);
    expect(channel).toBeDefined();
    expect(seen).toEqual([
      { received: 0, total: 3_000_000 },
      { received: 1_000_000, total: 3_000_000 },
      { received: 1_500_000, total: 3_000_000 },
    ]);
    calls.length = 0;
    await info.release?.();
    expect(calls).toEqual([{ cmd: 'plugin:resources|close', args: { rid: 7 }, json: '{"rid":7}' }]);
  });

  it('gives false when the restart fails', async () => {
    const { info } = await offered({
      'plugin:updater|download_and_install': () => null,
      'plugin:process|restart': fail('Command plugin:process|restart not allowed by ACL'),
    });
    await expect(installUpdate(info)).resolves.toBe(false);
  });

  it('never throws, even when the action itself throws at once', async () => {
    const info: UpdateInfo = {
      version: '0.2.0',
      notes: '',
      downloadAndInstall: () => {
        throw new Error('boom');
      },
    };
    await expect(installUpdate(info)).resolves.toBe(false);
  });
});

describe("the player's choices", () => {
  it('skips the offer through its handle, and reads a critical release from the answer', async () => {
    const calls = fakeBridge({ 'plugin:updater|check': () => metadata, 'plugin:updater|skip_version': () => null });
    const info = (await checkForUpdate()) as UpdateInfo;
    expect(info.critical).toBe(false);
    await info.skip?.();
    expect(calls.at(-1)).toEqual({ cmd: 'plugin:updater|skip_version', args: { rid: 7 }, json: '{"rid":7}' });

    fakeBridge({
      'plugin:updater|check': () => ({ ...metadata, critical: true }),
      'plugin:updater|skip_version': fail('this release is critical: it cannot be skipped'),
    });
    const critical = (await checkForUpdate()) as UpdateInfo;
    expect(critical.critical).toBe(true);
    await expect(critical.skip?.()).rejects.toBe('this release is critical: it cannot be skipped');
  });

  it('reads the feed status, and none when the host cannot say', async () => {
    const status = { verifiedAt: 1_750_000_000, uncheckedSince: null };
    fakeBridge({ 'plugin:updater|feed_status': () => status });
    await expect(feedStatus()).resolves.toEqual(status);
    fakeBridge({ 'plugin:updater|feed_status': fail('Command plugin:updater|feed_status not allowed by ACL') });
    await expect(feedStatus()).resolves.toBeNull();
  });
});
