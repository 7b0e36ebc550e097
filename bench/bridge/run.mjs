// invoke('greet') round trips beside fetches of a packed file, in one run of the real
// program driven through WebDriver. Both are timed in the page, one request at a time
// after a warm-up, so the figures compare the bridge's path (page script → ipc scheme →
// dispatch → main loop → answer) with the bare cost of a custom-scheme request in the
// same web view. The page's clock is coarsened to whole milliseconds, so calls are timed
// in batches and each figure is a batch's time divided by its size. A third figure
// streams channel messages from a worker thread.
import { launch, startStandInStore } from '../../tests/e2e/lib/index.js';

const calls = Number(process.env.BENCH_CALLS ?? 1000);
const batch = 50;
const streamed = Number(process.env.BENCH_MESSAGES ?? 10000);

const store = await startStandInStore({ 'GET /api/games.php': () => ({ status: 500, body: [] }) });
const program = await launch({ storeUrl: store.url });
try {
  const result = await program.session.executeAsync(
    `
    const [calls, batch, streamed, done] = arguments;
    const bridge = window.__BRAMBLE_INTERNALS__;
    const time = async (once) => {
      for (let i = 0; i < 50; i++) await once();
      const perCall = [];
      for (let b = 0; b < calls / batch; b++) {
        const start = performance.now();
        for (let i = 0; i < batch; i++) await once();
        perCall.push((performance.now() - start) / batch);
      }
      return perCall.sort((a, b) => a - b);
    };
    (async () => {
      const greet = await time(() => bridge.invoke('greet', { name: 'Ana' }));
      const fetched = await time(() => fetch('/bramble.svg', { cache: 'no-store' }).then((r) => r.arrayBuffer()));
      let received = 0;
      const start = performance.now();
      const channel = new bridge.Channel(() => { received += 1; });
      await bridge.invoke('test_stream', { onEvent: channel, count: streamed });
      while (received < streamed) await new Promise((r) => setTimeout(r, 1));
      const streamMs = performance.now() - start;
      return { greet, fetched, streamMs };
    })().then(done, (e) => done(String(e)));
    `,
    calls,
    batch,
    streamed,
  );
  if (typeof result === 'string') throw new Error(result);

  const pick = (samples, q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
  const mean = (samples) => samples.reduce((a, b) => a + b, 0) / samples.length;
  const row = (name, s) =>
    `${name.padEnd(34)} ${pick(s, 0.5).toFixed(3).padStart(9)} ${pick(s, 0.95).toFixed(3).padStart(9)} ${mean(s)
      .toFixed(3)
      .padStart(9)}`;
  console.log(`round trip per call, ${calls} sequential calls each in batches of ${batch} (ms)`);
  console.log(`${''.padEnd(34)} ${'median'.padStart(9)} ${'p95'.padStart(9)} ${'mean'.padStart(9)}`);
  console.log(row("invoke('greet') over ipc://", result.greet));
  console.log(row('fetch /bramble.svg over bramble://', result.fetched));
  console.log(
    `channel: ${streamed} messages from a worker thread in ${result.streamMs.toFixed(0)} ms ` +
      `(${Math.round((streamed / result.streamMs) * 1000)} messages/s)`,
  );
} finally {
  await program.dispose();
  await store.close();
}
