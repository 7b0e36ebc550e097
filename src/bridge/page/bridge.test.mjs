import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ipcResponse, loadBridge, loadingPage, TEST_KEY } from './harness.mjs';

const settle = () => new Promise((resolve) => setImmediate(resolve));

// Records every request and answers each with what `answer` returns for it.
function recordingFetch(answer = () => ipcResponse('ok', 'application/json', 'null')) {
  const requests = [];
  const fetch = async (url, init) => {
    const request = { url, init, headers: Object.fromEntries(init.headers) };
    requests.push(request);
    return answer(request);
  };
  return { fetch, requests };
}

test('channel delivers messages in index order and then removes its callback', async (t) => {
  const cases = [
    {
      name: 'messages 1, 0, end 2',
      steps: [{ message: 'one', index: 1 }, { message: 'zero', index: 0 }, { end: true, index: 2 }],
      removedAfter: 2,
    },
    {
      name: 'end 2 arrives before message 1',
      steps: [{ message: 'zero', index: 0 }, { end: true, index: 2 }, { message: 'one', index: 1 }],
      removedAfter: 2,
    },
  ];
  for (const { name, steps, removedAfter } of cases) {
    await t.test(name, () => {
      const { internals, warnings } = loadBridge();
      const received = [];
      const channel = new internals.Channel((message) => received.push(message));
      steps.forEach((step, i) => {
        internals.runCallback(channel.id, step);
        const stillRegistered = warnings.length === 0;
        // Probe: a stray message warns only once the channel has removed its callback.
        internals.runCallback(channel.id, { message: 'probe', index: 99 });
        assert.equal(warnings.length > 0, i >= removedAfter, `after step ${i}`);
        assert.ok(stillRegistered);
        warnings.length = 0;
      });
      assert.deepEqual(received, ['zero', 'one']);
    });
  }
});

test('a throwing channel handler does not stop delivery; the error is thrown later', () => {
  const { internals, clock } = loadBridge();
  const received = [];
  const channel = new internals.Channel((message) => {
    received.push(message);
    if (message === 0) throw new Error('handler failed');
  });
  internals.runCallback(channel.id, { message: 1, index: 1 });
  internals.runCallback(channel.id, { message: 0, index: 0 });
  assert.deepEqual(received, [0, 1]);
  assert.throws(() => clock.advance(0), /handler failed/);
});

test('calls made before the transport is ready wait and go out in order every 50 ms', () => {
  const { internals, clock } = loadBridge({ fetch: async () => ipcResponse('ok', 'application/json', 'null') });
  const transport = internals.ipc;
  const sent = [];
  internals.ipc = undefined;
  internals.invoke('first', { n: 1 });
  internals.invoke('second', { n: 2 });
  clock.advance(50);
  assert.deepEqual(sent, [], 'nothing is sent while there is no transport');

  internals.ipc = (message) => sent.push(message.cmd);
  internals.invoke('third');
  clock.advance(49);
  assert.deepEqual(sent, [], 'a queue that is not empty keeps later calls behind it');
  clock.advance(1);
  assert.deepEqual(sent, ['first', 'second', 'third']);
  assert.equal(clock.pending(), 0, 'the poll stops once the queue is empty');

  internals.invoke('fourth');
  assert.deepEqual(sent, ['first', 'second', 'third', 'fourth'], 'later calls go out at once');
  internals.ipc = transport;
});

test('calls made before the first frame is drawn go out after it, in order', async (t) => {
  const cases = [
    { name: 'the frame is drawn', draw: (page, clock) => (page.drawFrame(), clock.advance(0)) },
    { name: 'no frame comes', draw: (page, clock) => clock.advance(500) },
  ];
  for (const { name, draw } of cases) {
    await t.test(name, () => {
      const { fetch, requests } = recordingFetch();
      const page = loadingPage();
      const { internals, clock } = loadBridge({ fetch, page });
      internals.invoke('plugin:updater|check');
      page.contentLoaded();
      internals.invoke('second');
      clock.advance(499);
      assert.deepEqual(requests, [], 'nothing goes out before the first frame');
      draw(page, clock);
      assert.deepEqual(requests.map((r) => r.url), ['ipc://localhost/plugin%3Aupdater%7Ccheck', 'ipc://localhost/second']);
      internals.invoke('third');
      assert.equal(requests.length, 3, 'later calls go out at once');
      page.drawFrame();
      clock.advance(1000);
      assert.equal(requests.length, 3, 'nothing is sent twice');
      assert.equal(clock.pending(), 0);
    });
  }
});

test('invoke posts to the ipc scheme with its headers and settles by the answer', async (t) => {
  const answers = [
    { status: 'ok', type: 'application/json', body: '"Hello"', settles: 'resolve', value: 'Hello' },
    { status: 'error', type: 'application/json', body: '"Command grete not found"', settles: 'reject', value: 'Command grete not found' },
    { status: 'ok', type: 'text/plain', body: 'plain', settles: 'resolve', value: 'plain' },
    { status: 'ok', type: 'application/octet-stream', body: 'AB', settles: 'resolve', value: [65, 66] },
  ];
  for (const answer of answers) {
    await t.test(`${answer.status} ${answer.type}`, async () => {
      const { fetch, requests } = recordingFetch(() => ipcResponse(answer.status, answer.type, answer.body));
      const { internals, warnings } = loadBridge({ fetch });
      const outcome = await internals.invoke('plugin:updater|check', {}, { headers: { 'X-Extra': 'yes' } }).then(
        (value) => ({ settles: 'resolve', value }),
        (value) => ({ settles: 'reject', value }),
      );
      const value = outcome.value instanceof ArrayBuffer ? [...new Uint8Array(outcome.value)] : outcome.value;
      assert.deepEqual({ settles: outcome.settles, value }, { settles: answer.settles, value: answer.value });

      const [request] = requests;
      assert.equal(request.url, 'ipc://localhost/plugin%3Aupdater%7Ccheck');
      assert.equal(request.init.method, 'POST');
      assert.equal(request.headers['bramble-invoke-key'], TEST_KEY);
      assert.equal(request.headers['x-extra'], 'yes');
      // Both one-shot callbacks are gone once the call settled.
      internals.runCallback(Number(request.headers['bramble-callback']), null);
      internals.runCallback(Number(request.headers['bramble-error']), null);
      assert.equal(warnings.length, 2);
    });
  }
});

test('arguments: bytes go raw, everything else as JSON with maps, buffers and channels converted', async () => {
  const { fetch, requests } = recordingFetch();
  const { internals } = loadBridge({ fetch });
  const channel = new internals.Channel();
  const calls = [
    { args: undefined, type: 'application/json', body: '{}' },
    { args: new Uint8Array([1, 2, 255]), type: 'application/octet-stream', bytes: [1, 2, 255] },
    { args: new Uint8Array([9, 8, 7, 6]).subarray(1, 3), type: 'application/octet-stream', bytes: [8, 7] },
    { args: new Uint8Array([3, 4]).buffer, type: 'application/octet-stream', bytes: [3, 4] },
    { args: [5, 6], type: 'application/octet-stream', bytes: [5, 6] },
    {
      args: { m: new Map([['a', 1]]), b: new Uint8Array([7]), buf: new Uint8Array([8]).buffer, onEvent: channel },
      type: 'application/json',
      body: `{"m":{"a":1},"b":[7],"buf":[8],"onEvent":"__CHANNEL__:${channel.id}"}`,
    },
  ];
  for (const call of calls) await internals.invoke('cmd', call.args);
  calls.forEach((call, i) => {
    const { headers, init } = requests[i];
    assert.equal(headers['content-type'], call.type, `call ${i}`);
    if (call.bytes) assert.deepEqual([...init.body], call.bytes, `call ${i}`);
    else assert.equal(init.body, call.body, `call ${i}`);
  });
});

test('a network failure switches this page to the message handler for good', async () => {
  let fetches = 0;
  const fetch = async () => {
    fetches += 1;
    throw new TypeError('blocked');
  };
  const { internals, posted, warnings } = loadBridge({ fetch });
  const first = internals.invoke('greet', { name: 'Ana' }, { headers: { 'X-Extra': 'yes' } });
  await settle();
  internals.invoke('second', new Uint8Array([1, 2]));
  await settle();
  assert.equal(fetches, 1);
  assert.equal(warnings.length, 1);
  assert.deepEqual(
    posted.map(({ cmd, payload, options, invokeKey }) => ({ cmd, payload, options, invokeKey })),
    [
      {
        cmd: 'greet',
        payload: { name: 'Ana' },
        options: { headers: { 'x-extra': 'yes' }, customProtocolIpcBlocked: true },
        invokeKey: TEST_KEY,
      },
      { cmd: 'second', payload: [1, 2], options: { headers: {}, customProtocolIpcBlocked: true }, invokeKey: TEST_KEY },
    ],
  );
  // The host answers the fallback through the callback ids of the message.
  internals.runCallback(posted[0].callback, 'Hello, Ana!');
  assert.equal(await first, 'Hello, Ana!');
});

test('callback ids come from the cryptographic source and never collide', () => {
  const values = [7, 7, 9];
  const crypto = {
    getRandomValues(buffer) {
      buffer[0] = values.shift();
      return buffer;
    },
  };
  const { internals } = loadBridge({ crypto });
  assert.equal(internals.registerCallback(() => {}), 7);
  assert.equal(internals.registerCallback(() => {}), 9, 'a taken id is drawn again');
});

test('a message for an unknown id is dropped with a warning', () => {
  const { internals, warnings } = loadBridge();
  assert.doesNotThrow(() => internals.runCallback(12345, { message: 1, index: 0 }));
  assert.match(warnings[0], /12345/);
});

test('a large channel message is fetched with the internal command and delivered under its index', async () => {
  const { fetch, requests } = recordingFetch(() => ipcResponse('ok', 'application/json', '{"big":true}'));
  const { internals } = loadBridge({ fetch });
  const received = [];
  const channel = new internals.Channel((message) => received.push(message));
  internals.fetchChannelData(channel.id, 42, 0);
  internals.runCallback(channel.id, { message: 'small', index: 1 });
  assert.deepEqual(received, []);
  await settle();
  await settle();
  assert.equal(requests[0].url, `ipc://localhost/${encodeURIComponent('plugin:__channel__|fetch')}`);
  assert.equal(requests[0].init.body, '{"id":42}');
  assert.deepEqual(received, [{ big: true }, 'small']);
});
