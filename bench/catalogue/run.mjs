// The store interface at three catalogue sizes, in the real window driven through
// WebDriver, against a stand-in store that answers N generated games. For each size and
// each program (the test build, and BENCH_BASELINE_BIN when given, e.g. an older build):
//   start → catalogue   from the program's process start (/proc) to the catalogue's count
//                       line "(N jeux)" being in the page and a frame drawn after it;
//                       "≤" when the line was already there at the driver's first look
//   keystroke → frame   the search field's value set and its input event sent, to the
//                       next drawn frame (requestAnimationFrame, then a task after it),
//                       over a typing-and-deleting sequence: median, p95, worst, first
//   idle frame          a frame with nothing to draw, just before the first keystroke
//   elements            the page's element count with the whole catalogue shown
// BENCH_REPEAT=N measures each size N times, the programs taking turns (baseline, this build,
// baseline, ...), and prints the median of each figure: on a shared machine a single start
// swings by seconds.
// Needs DISPLAY (run.sh provides one).
import fs from 'node:fs';

import { launch, paths, startStandInStore, waitFor } from '../../tests/e2e/lib/index.js';
import { generatedGames } from './games.mjs';

const sizes = (process.env.BENCH_SIZES ?? '14,1000,10000').split(',').map(Number);
const rounds = Number(process.env.BENCH_ROUNDS ?? 3);
const repeats = Math.max(1, Number(process.env.BENCH_REPEAT ?? 1));
const programs = [['this build', paths.binary]];
if (process.env.BENCH_BASELINE_BIN) programs.unshift(['baseline', process.env.BENCH_BASELINE_BIN]);

// Typed letter by letter, then deleted letter by letter, `rounds` times.
const query = 'star for';
const sequence = [];
for (let r = 0; r < rounds; r++) {
  for (let i = 1; i <= query.length; i++) sequence.push(query.slice(0, i));
  for (let i = query.length - 1; i >= 0; i--) sequence.push(query.slice(0, i));
}

const countLine = (n) => `(${n} jeux)`;

const bootMs = Number(/^btime (\d+)/m.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]) * 1000;
const TICKS_PER_S = 100; // USER_HZ on Linux

/** When the process started, in ms since the epoch (10 ms resolution). */
function processStartMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  return bootMs + (ticks * 1000) / TICKS_PER_S;
}

async function measure(binary, count, store) {
  const program = await launch({ storeUrl: store.url, binary });
  try {
    const { session } = program;
    // A slow build may take seconds per keystroke at ten thousand games.
    await session.command('POST', '/timeouts', { script: 600000 });
    const shown = `return [...document.querySelectorAll('h2 span')].some((s) => s.textContent === arguments[0]);`;
    const atFirstLook = await session.execute(shown, countLine(count));
    await waitFor(() => session.execute(shown, countLine(count)), { timeout: 90000, interval: 10, what: `${countLine(count)} on screen` });
    await session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => setTimeout(done));');
    const startMs = Date.now() - processStartMs(await waitFor(() => program.pid, { what: 'the pid' }));
    const elements = await session.execute("return document.getElementsByTagName('*').length;");
    // Let the start-up calls settle before typing, as a user would take a moment.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const { idle, times: keystrokes } = await session.executeAsync(
      `
      const [sequence, done] = arguments;
      const field = document.querySelector('input[placeholder="Rechercher dans le catalogue..."]');
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
      const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
      (async () => {
        // A frame with nothing to draw first: tells the page's own cost of the first
        // keystroke from that of waking the frame clock after the idle pause.
        let start = performance.now();
        await frame();
        const idle = performance.now() - start;
        await pause(60);
        const times = [];
        for (const text of sequence) {
          start = performance.now();
          field.value = text;
          field.dispatchEvent(new Event('input', { bubbles: true }));
          await frame();
          times.push(performance.now() - start);
          await pause(60);
        }
        done({ idle, times });
      })();
      `,
      sequence,
    );
    return { startMs, atFirstLook, elements, idle, keystrokes };
  } finally {
    await program.dispose();
  }
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}

const pad = (text, width) => String(text).padStart(width);
const ms = (value) => `${value.toFixed(0)} ms`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

console.log(
  `catalogue: keystroke → frame over ${sequence.length} keystrokes ("${query}" typed and deleted ${rounds}×)` +
    (repeats > 1 ? `; each figure the median of ${repeats} runs, the programs taking turns` : ''),
);
console.log(
  `${'program'.padEnd(12)}${pad('games', 7)}${pad('start → catalogue', 19)}${pad('key median', 12)}${pad('p95', 9)}` +
    `${pad('worst', 9)}${pad('first', 9)}${pad('idle frame', 12)}${pad('elements', 10)}`,
);
for (const count of sizes) {
  const games = JSON.stringify(generatedGames(count));
  const store = await startStandInStore({ 'GET /api/games.php': () => ({ status: 200, body: games }) });
  try {
    const results = new Map(programs.map(([name]) => [name, []]));
    const failures = new Map();
    for (let repeat = 0; repeat < repeats; repeat++) {
      for (const [name, binary] of programs) {
        try {
          results.get(name).push(await measure(binary, count, store));
        } catch (error) {
          failures.set(name, error.message.split('\n')[0]);
        }
      }
    }
    for (const [name] of programs) {
      const runs = results.get(name);
      if (runs.length === 0) {
        console.log(`${name.padEnd(12)}${pad(count, 7)}  did not show the catalogue: ${failures.get(name)}`);
        continue;
      }
      const figure = (pick) => median(runs.map(pick));
      const sortedOf = (r) => [...r.keystrokes].sort((a, b) => a - b);
      console.log(
        `${name.padEnd(12)}${pad(count, 7)}${pad((runs.every((r) => r.atFirstLook) ? '≤ ' : '') + ms(figure((r) => r.startMs)), 19)}` +
          `${pad(ms(figure((r) => quantile(sortedOf(r), 0.5))), 12)}${pad(ms(figure((r) => quantile(sortedOf(r), 0.95))), 9)}` +
          `${pad(ms(figure((r) => sortedOf(r).at(-1))), 9)}${pad(ms(figure((r) => r.keystrokes[0])), 9)}` +
          `${pad(ms(figure((r) => r.idle)), 12)}${pad(figure((r) => r.elements), 10)}`,
      );
    }
  } finally {
    await store.close();
  }
}
