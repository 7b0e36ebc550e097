// The command bridge in the real program: invoke over the ipc scheme and over its
// fallback, the refusals, a streamed progress channel, and the restart command.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';

import { commandLine, journey, paths, processesWith, waitFor } from '../lib/index.js';

// Calls the bridge in the page; resolves with {ok, value} or {ok: false, error}, or with
// "pending" when the call has not settled after `waitMs`.
const invokeInPage = `
  const [cmd, args, waitMs, done] = arguments;
  const settled = window.__BRAMBLE_INTERNALS__.invoke(cmd, args).then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, error: String(error) }));
  Promise.race([settled, new Promise((resolve) => setTimeout(() => resolve('pending'), waitMs))]).then(done);
`;
const call = (session, cmd, args = {}, waitMs = 10000) => session.executeAsync(invokeInPage, cmd, args, waitMs);

const failingCatalogue = { 'GET /api/games.php': () => ({ status: 500, body: [] }) };

journey('commands answer over the ipc scheme, and refusals carry their texts', async ({ standInStore, launch }) => {
  const store = await standInStore(failingCatalogue);
  const { session } = await launch({ storeUrl: store.url });

  assert.deepEqual(await call(session, 'greet', { name: 'Ana' }), {
    ok: true,
    value: "Hello, Ana! You've been greeted from C++!",
  });
  assert.deepEqual(await call(session, 'plugin:app|version'), { ok: true, value: session.capabilities.browserVersion });
  assert.deepEqual(await call(session, 'plugin:process|exit', { code: 0 }), {
    ok: false,
    error: 'Command plugin:process|exit not allowed by ACL',
  });
  assert.deepEqual(await call(session, 'plugin:tray|new'), { ok: false, error: 'plugin tray not found' });
  assert.deepEqual(await call(session, 'grete'), { ok: false, error: 'Command grete not found' });
  assert.deepEqual(await call(session, 'plugin:opener|open_url', { url: 'javascript:alert(1)' }), {
    ok: false,
    error: 'Not allowed to open url javascript:alert(1)',
  });
  // The refused exit ended nothing.
  assert.deepEqual(await call(session, 'greet', { name: '' }), { ok: true, value: "Hello, ! You've been greeted from C++!" });
});

journey('when the ipc scheme fails, calls go through the message handler from then on', async ({ standInStore, launch }) => {
  const store = await standInStore(failingCatalogue);
  const { session } = await launch({ storeUrl: store.url });
  const result = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const realFetch = window.fetch;
    let ipcFetches = 0;
    // The interface's own start-up calls may still wait for its first frame: only this
    // script's calls are counted.
    const ours = ['ipc://localhost/greet', 'ipc://localhost/grete'];
    // What a web view that blocks the scheme does: the request fails at network level.
    window.fetch = (url, init) => {
      if (String(url).startsWith('ipc:')) {
        if (ours.includes(String(url))) ipcFetches += 1;
        return Promise.reject(new TypeError('blocked'));
      }
      return realFetch(url, init);
    };
    const bridge = window.__BRAMBLE_INTERNALS__;
    (async () => {
      const first = await bridge.invoke('greet', { name: 'Ana' });
      const second = await bridge.invoke('grete').catch((e) => 'refused: ' + e);
      return { first, second, ipcFetches };
    })().then(done, (e) => done(String(e)));
  `);
  assert.deepEqual(result, {
    first: "Hello, Ana! You've been greeted from C++!",
    second: 'refused: Command grete not found',
    ipcFetches: 1,
  });
});

journey('a call with a wrong key never settles, over either transport', async ({ standInStore, launch }) => {
  const store = await standInStore(failingCatalogue);
  const program = await launch({ storeUrl: store.url });
  const outcomes = await program.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const bridge = window.__BRAMBLE_INTERNALS__;
    const overScheme = fetch('ipc://localhost/greet', {
      method: 'POST', body: '{"name":"Ana"}',
      headers: { 'Content-Type': 'application/json', 'Bramble-Invoke-Key': 'not.the.key.of.run!' },
    }).then((r) => 'answered ' + r.status, (e) => 'failed ' + e);
    const overHandler = new Promise((resolve) => {
      const callback = bridge.registerCallback(() => resolve('answered'), true);
      const error = bridge.registerCallback(() => resolve('refused'), true);
      window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({
        cmd: 'greet', callback, error, payload: { name: 'Ana' }, options: {}, invokeKey: 'not.the.key.of.run!' }));
    });
    const pending = (p) => Promise.race([p, new Promise((resolve) => setTimeout(() => resolve('pending'), 3000))]);
    Promise.all([pending(overScheme), pending(overHandler)]).then(done);
  `);
  assert.deepEqual(outcomes, ['pending', 'pending']);
  const lines = program
    .stderr()
    .split('\n')
    .filter((line) => line.includes('invoke key mismatch'));
  assert.equal(lines.length, 2, program.stderr());
  // The right key still works afterwards.
  assert.equal((await call(program.session, 'greet', { name: 'Ana' })).ok, true);
});

journey('a page from another origin gets no bridge and no command, even with the key', async ({ standInStore, launch }) => {
  const store = await standInStore({
    ...failingCatalogue,
    'GET /foreign': () => ({ status: 200, headers: { 'Content-Type': 'text/html' }, body: '<!doctype html><p>foreign</p>' }),
  });
  const program = await launch({ storeUrl: store.url });
  // The worst case: a foreign page that somehow learnt this run's key.
  const key = await program.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const realFetch = window.fetch;
    window.fetch = (url, init) => {
      window.fetch = realFetch;
      done(new Headers(init.headers).get('Bramble-Invoke-Key'));
      return realFetch(url, init);
    };
    window.__BRAMBLE_INTERNALS__.invoke('greet', { name: 'Ana' });
  `);
  assert.match(key, /^.{20}$/);

  await program.session.navigate(`${store.url}/foreign`);
  await waitFor(async () => (await program.session.bodyText()).includes('foreign'), { what: 'the foreign page' });
  const outcome = await program.session.executeAsync(
    `
    const [key, done] = arguments;
    const pending = (p) => Promise.race([p, new Promise((resolve) => setTimeout(() => resolve('pending'), 3000))]);
    const overScheme = fetch('ipc://localhost/plugin%3Aprocess%7Crestart', {
      method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json', 'Bramble-Invoke-Key': key },
    }).then(async (r) => 'answered ' + (await r.text()), () => 'failed');
    window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({
      cmd: 'plugin:process|restart', callback: 1, error: 2, payload: {}, options: {}, invokeKey: key }));
    Promise.all([typeof window.__BRAMBLE_INTERNALS__, pending(overScheme)]).then(done);
  `,
    key,
  );
  assert.deepEqual(outcome, ['undefined', 'failed']);
  // Neither the ipc request nor the message restarted anything.
  assert.equal(program.exitCodeNow(), undefined);
  assert.doesNotMatch(program.stderr(), /invoke key mismatch/);

  await program.session.navigate('bramble://localhost/');
  assert.equal((await call(program.session, 'greet', { name: 'Ana' })).ok, true);
  assert.equal(program.exitCodeNow(), undefined);
});

journey('a command streams 1000 channel messages that arrive in order', async ({ standInStore, launch }) => {
  const store = await standInStore(failingCatalogue);
  const { session } = await launch({ storeUrl: store.url });
  const result = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const bridge = window.__BRAMBLE_INTERNALS__;
    const received = [];
    const channel = new bridge.Channel((message) => received.push(message));
    // Every 100th message is too large to travel inline and is fetched separately.
    bridge.invoke('test_stream', { onEvent: channel, count: 1000, largeEvery: 100 }).then(
      (answer) => setTimeout(() => done({
        answer,
        order: received.map((m) => m.n),
        large: received.filter((m) => m.pad).length,
      }), 500),
      (e) => done(String(e)));
  `);
  assert.equal(result.answer, 1000, JSON.stringify(result).slice(0, 300));
  assert.deepEqual(
    result.order,
    Array.from({ length: 1000 }, (_, i) => i),
  );
  assert.equal(result.large, 10);
});

journey('closing the window ends the process with 0 while a command still runs on a worker', async ({ standInStore, launch }) => {
  const store = await standInStore(failingCatalogue);
  const program = await launch({ storeUrl: store.url });
  await program.session.execute(`window.__BRAMBLE_INTERNALS__.invoke('test_block', { ms: 60000 }); return true;`);
  const started = Date.now();
  assert.equal(await program.close(), 0);
  assert.ok(Date.now() - started < 10000, 'the busy worker held up the ending');
});

journey('restart starts the same program with the same arguments and the old one exits 0', async ({ standInStore, launch, defer }) => {
  const store = await standInStore(failingCatalogue);
  const marker = `--e2e-restart=${crypto.randomUUID()}`;
  const program = await launch({ storeUrl: store.url, args: [marker, 'two words', ''] });
  const oldPid = program.pid;
  const oldArgs = commandLine(oldPid).slice(1);
  assert.deepEqual(oldArgs, ['--automation', marker, 'two words', '']);

  // The command never answers: the program ends instead (after this script has returned,
  // so the driver is not left waiting on a page that went away).
  await program.session.execute(`setTimeout(() => window.__BRAMBLE_INTERNALS__.invoke('plugin:process|restart'), 100); return true;`);
  assert.equal(await program.exitCode(), 0);

  const newPid = await waitFor(() => processesWith(marker).find((pid) => pid !== oldPid), { what: 'the new instance' });
  defer(async () => {
    try {
      process.kill(newPid, 'SIGKILL');
    } catch {
      /* already gone */
    }
  });
  assert.deepEqual(commandLine(newPid).slice(1), oldArgs);
  assert.equal(fs.realpathSync(`/proc/${newPid}/exe`), fs.realpathSync(paths.binary));
});
