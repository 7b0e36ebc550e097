// Start-up benchmark: brambledock beside two windows of our platform layer, the reference
// that shows the same packed interface with nothing of the program around it
// (bare-interface-window) and, for information, one that shows an empty page (bare-window).
//
// For each program, several cold starts with a fresh data folder: the time from spawn
// to the first painted frame of the page ("first-paint" on stdout, printed by test
// builds when BRAMBLEDOCK_REPORT_FIRST_PAINT=1 and by the bench windows always) and, for
// the interface, to the frame after the store's grid first has games ("catalogue-shown",
// from a store of 14 games), the shared libraries mapped into the program's own process at
// the first paint, then, after the program has been idle for a while, the
// resident memory of the program and all its child processes (the web and network
// processes), in all and per process. Beside the time to the first paint, the processor time
// all the processes used until then. BENCH_BASELINE_BIN=path/to/an/older/brambledock runs
// that build too, in the same rounds. Needs DISPLAY (run.sh provides one).
// BRAMBLEDOCK_TRACE_STARTUP=1 makes the program write its own start-up steps with their
// times on the error output.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const bin = process.env.BRAMBLEDOCK_BIN_DIR ?? path.resolve(here, '../../build/test/bin');
const runs = Number(process.env.BENCH_RUNS ?? 5);
const idleMs = Number(process.env.BENCH_IDLE_MS ?? 3000);

// A store that answers at once, with a catalogue of 14 games and no update, so that the
// interface settles on the store screen and goes idle.
const games = Array.from({ length: 14 }, (_, i) => ({
  id: i + 1,
  title: `Jeu de démarrage ${i + 1}`,
  genre: 'Action',
  tags: ['Solo', 'Coop'].slice(0, 1 + (i % 2)),
  price: 5 + i,
  discount: i % 4 === 0 ? 0.25 : 0,
  rating: 60 + i,
  size: 1 + i,
  color: 'from-indigo-900 via-purple-900 to-black',
  emoji: '🎮',
  description: `Jeu ${i + 1}`,
}));
const store = http.createServer((req, res) => {
  const headers = {
    'Content-Type': 'application/json',
    'Access-Control-Allow-Origin': 'bramble://localhost',
    'Access-Control-Allow-Credentials': 'true',
  };
  if (req.url.startsWith('/api/updates.php')) {
    res.writeHead(204, headers);
    res.end();
    return;
  }
  res.writeHead(200, headers);
  res.end(req.url.startsWith('/api/games.php') ? JSON.stringify(games) : '[]');
});
await new Promise((resolve) => store.listen(0, '127.0.0.1', resolve));
const storeUrl = `http://127.0.0.1:${store.address().port}`;

function children(pid) {
  const all = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      all.push([Number(entry), ppid]);
    } catch {
      /* gone meanwhile */
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; ++i) for (const [p, pp] of all) if (pp === tree[i]) tree.push(p);
  return tree;
}

// The process's part in the totals: the program itself, or one of WebKit's helpers.
function role(pid, programPid) {
  if (pid === programPid) return 'host';
  try {
    const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8');
    if (name.startsWith('WebKitWebProces')) return 'web';
    if (name.startsWith('WebKitNetworkPr')) return 'network';
  } catch {
    /* gone meanwhile */
  }
  return 'other';
}

// Whether the process still runs (an ended one not yet reaped does not).
function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat[stat.lastIndexOf(')') + 2] !== 'Z';
  } catch {
    return false;
  }
}
// Resolves once none of the processes runs any more, or after 10 s.
async function allGone(pids) {
  for (let waited = 0; waited < 10000; waited += 20) {
    if (!pids.some(running)) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The shared libraries mapped into the process, by file name.
function libraries(pid) {
  try {
    const names = new Set();
    for (const line of fs.readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
      const file = line.split(/\s+/)[5];
      if (file && /\.so(\.|$)/.test(file)) names.add(path.basename(file));
    }
    return names;
  } catch {
    return new Set();
  }
}

// Processor time the processes have used so far, their ended threads included (the kernel
// counts it in clock ticks of 10 ms). Unlike the time to a mark, it hardly grows when other
// work on the machine delays ours, so it compares the work two programs do on a busy machine.
function cpuMs(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]); // utime, stime
    } catch {
      /* gone meanwhile */
    }
  }
  return ticks * 10;
}

// RSS and PSS of all the processes, and per role the PSS with its anonymous part (heaps,
// JavaScript, relocated data), which other programs on the machine cannot share and so
// varies far less from run to run than the part in shared library pages.
function memoryKiB(pids) {
  let rss = 0;
  let pss = 0;
  const roles = {};
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
      rss += field('Rss');
      pss += field('Pss');
      const r = (roles[role(pid, pids[0])] ??= { pss: 0, anon: 0 });
      r.pss += field('Pss');
      r.anon += field('Pss_Anon');
    } catch {
      /* gone meanwhile */
    }
  }
  return { rss, pss, roles };
}

// One start: the time to each of the program's marks (the lines it prints), then, once the
// last has come and the program has been idle for a while, its memory.
function once({ binary, args, env, marks }) {
  return new Promise((resolve, reject) => {
    const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'brambledock-bench-'));
    const started = process.hrtime.bigint();
    const child = spawn(binary, args(dataHome), {
      env: { ...process.env, XDG_DATA_HOME: dataHome, ...env },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    let out = '';
    const times = {};
    let paintCpu;
    let paintLibraries;
    const timer = setTimeout(() => finish(new Error(`${binary}: not every mark of ${marks} within 30 s`)), 30000);
    function finish(error, result) {
      clearTimeout(timer);
      // WebKit's processes outlive the program for a moment, writing their storage: the next
      // start waits for them, so that it neither shares the processor with them nor finds
      // the data folder still being written.
      const tree = children(child.pid);
      child.kill('SIGTERM');
      child.once('exit', async () => {
        await allGone(tree);
        fs.rmSync(dataHome, { recursive: true, force: true, maxRetries: 5 });
        error ? reject(error) : resolve(result);
      });
    }
    child.on('error', (error) => finish(error));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const now = Number(process.hrtime.bigint() - started) / 1e6;
      for (const mark of marks)
        if (!(mark in times) && out.includes(`${mark}\n`)) {
          times[mark] = now;
          if (mark === 'first-paint') {
            paintCpu = cpuMs(children(child.pid));
            paintLibraries = libraries(child.pid);
          }
        }
      if (Object.keys(times).length < marks.length) return;
      child.stdout.removeAllListeners('data');
      setTimeout(() => {
        const pids = children(child.pid);
        finish(null, { ...times, paintCpu, paintLibraries, processes: pids.length, ...memoryKiB(pids) });
      }, idleMs);
    });
  });
}

const programs = [
  {
    name: 'brambledock',
    binary: path.join(bin, 'brambledock'),
    args: () => [],
    env: { BRAMBLEDOCK_REPORT_FIRST_PAINT: '1', BRAMBLEDOCK_STORE_URL: storeUrl },
    marks: ['first-paint', 'catalogue-shown'],
  },
  {
    name: 'bare window, same UI',
    binary: path.join(bin, 'bare-interface-window'),
    args: (dataHome) => [path.join(dataHome, 'bare'), storeUrl],
    env: {},
    marks: ['first-paint', 'catalogue-shown'],
  },
  {
    name: 'empty-page window',
    binary: path.join(bin, 'bare-window'),
    args: (dataHome) => [path.join(dataHome, 'bare')],
    env: {},
    marks: ['first-paint'],
  },
];
// BENCH_BASELINE_BIN=path/to/an/older/brambledock: that build too, in the same rounds.
if (process.env.BENCH_BASELINE_BIN)
  programs.push({ ...programs[0], name: 'baseline brambledock', binary: path.resolve(process.env.BENCH_BASELINE_BIN) });
// One unmeasured start each to warm the file cache, then the programs in turn, start by
// start, so that a change in the machine's load meanwhile falls on both alike.
const results = programs.map(() => []);
for (const program of programs) await once(program);
for (let i = 0; i < runs; ++i) for (const [n, program] of programs.entries()) results[n].push(await once(program));
store.close();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const rows = programs.map((program, n) => {
  const of = (key) => results[n].map((r) => r[key]);
  return {
    name: program.name,
    paintMedian: median(of('first-paint')),
    paintMin: Math.min(...of('first-paint')),
    paintCpu: median(of('paintCpu')),
    catalogueMedian: program.marks.includes('catalogue-shown') ? median(of('catalogue-shown')) : undefined,
    rss: median(of('rss')) / 1024,
    pss: median(of('pss')) / 1024,
    processes: median(of('processes')),
    libraries: median(of('paintLibraries').map((names) => names.size)),
  };
});

const pad = (text, width) => String(text).padStart(width);
console.log(`startup: ${runs} cold starts each (fresh data folder), memory after ${idleMs} ms idle`);
console.log(`${'program'.padEnd(24)}${pad('first paint median', 20)}${pad('min', 10)}${pad('CPU to paint', 14)}${pad('RSS all procs', 16)}${pad('PSS all procs', 16)}${pad('procs', 7)}${pad('libs at paint', 15)}`);
for (const r of rows)
  console.log(
    `${r.name.padEnd(24)}${pad(r.paintMedian.toFixed(0) + ' ms', 20)}${pad(r.paintMin.toFixed(0) + ' ms', 10)}${pad(r.paintCpu.toFixed(0) + ' ms', 14)}` +
      `${pad(r.rss.toFixed(1) + ' MiB', 16)}${pad(r.pss.toFixed(1) + ' MiB', 16)}${pad(r.processes, 7)}${pad(r.libraries, 15)}`,
  );
const [app, bare, empty] = rows;
const signed = (value, digits, unit) => `${value >= 0 ? '+' : ''}${value.toFixed(digits)} ${unit}`;
for (const [label, reference] of [['difference, same UI', bare], ['difference, empty page', empty]])
  console.log(
    `${label.padEnd(24)}${pad(signed(app.paintMedian - reference.paintMedian, 0, 'ms'), 20)}${pad('', 10)}` +
      `${pad(signed(app.paintCpu - reference.paintCpu, 0, 'ms'), 14)}` +
      `${pad(signed(app.rss - reference.rss, 1, 'MiB'), 16)}${pad(signed(app.pss - reference.pss, 1, 'MiB'), 16)}` +
      `${pad('', 7)}${pad(signed(app.libraries - reference.libraries, 0, '').trimEnd(), 15)}`,
  );
for (const r of rows.filter((row) => row.catalogueMedian !== undefined))
  console.log(`${('catalogue on screen').padEnd(24)}${pad(r.catalogueMedian.toFixed(0) + ' ms', 20)}  (${r.name}, ${games.length} games)`);

// The libraries brambledock has mapped at its first paint and the reference has not, with
// the share of starts in which that was so.
const extraLibraries = new Map();
for (let i = 0; i < runs; ++i)
  for (const name of results[0][i].paintLibraries)
    if (!results[1][i].paintLibraries.has(name)) extraLibraries.set(name, (extraLibraries.get(name) ?? 0) + 1);
const extraCount = median(results[0].map((r, i) => [...r.paintLibraries].filter((name) => !results[1][i].paintLibraries.has(name)).length));
console.log(`libraries mapped at first paint in brambledock's process, not in the same-UI window's (${extraCount} in the median start):`);
for (const [name, count] of [...extraLibraries].sort())
  console.log(`  ${name}${count < runs ? `  (${count} of ${runs} starts)` : ''}`);

const roleNames = { host: 'program', web: 'web process', network: 'network process' };
const roleOf = (n, name, key) => median(results[n].map((r) => r.roles[name]?.[key] ?? 0)) / 1024;
console.log(`PSS per process (anonymous part), medians`);
const short = (program) => program.name.replace(' brambledock', '');
console.log(`${'process'.padEnd(24)}${programs.map((p) => pad(short(p), 24)).join('')}${pad('difference', 20)}`);
for (const [name, label] of Object.entries(roleNames)) {
  const cell = (n) => `${roleOf(n, name, 'pss').toFixed(1)} (${roleOf(n, name, 'anon').toFixed(1)}) MiB`;
  // Against the same-UI window.
  const extra = (key) => signed(roleOf(0, name, key) - roleOf(1, name, key), 1, '').trimEnd();
  console.log(`${label.padEnd(24)}${programs.map((p, n) => pad(cell(n), 24)).join('')}${pad(`${extra('pss')} (${extra('anon')}) MiB`, 20)}`);
}

// The rows of bench/run.sh's summary table: the targets against the window with the same
// interface, the empty-page window's rows for information.
if (process.env.BENCH_SUMMARY) {
  const row = (measure, ours, reference, ratio, target, met) =>
    fs.appendFileSync(process.env.BENCH_SUMMARY, [measure, ours, reference, ratio, target, met].join('\t') + '\n');
  const yes = (met) => (met ? 'yes' : 'no');
  const paint = app.paintMedian / bare.paintMedian;
  row('exec → first paint', `${app.paintMedian.toFixed(0)} ms`, `bare window, same interface ${bare.paintMedian.toFixed(0)} ms`,
    `${paint.toFixed(2)}×`, '≤ 1.05×', yes(paint <= 1.05));
  const catalogue = app.catalogueMedian / bare.catalogueMedian;
  row(`exec → catalogue on screen (${games.length} games)`, `${app.catalogueMedian.toFixed(0)} ms`,
    `bare window, same interface ${bare.catalogueMedian.toFixed(0)} ms`, `${catalogue.toFixed(2)}×`, '≤ 1.05×', yes(catalogue <= 1.05));
  const extra = app.pss - bare.pss;
  row('idle PSS, all processes', `${app.pss.toFixed(1)} MiB`, `bare window, same interface ${bare.pss.toFixed(1)} MiB`,
    signed(extra, 1, 'MiB'), '≤ +5 MiB', yes(extra <= 5));
  row('libraries mapped in the program\'s process at first paint', `${app.libraries}`,
    `bare window, same interface ${bare.libraries}`, signed(extraCount, 0, 'more'), '≤ 3 more', yes(extraCount <= 3));
  const emptyPaint = app.paintMedian / empty.paintMedian;
  row('exec → first paint (information)', `${app.paintMedian.toFixed(0)} ms`, `empty-page window ${empty.paintMedian.toFixed(0)} ms`,
    `${emptyPaint.toFixed(2)}×`, '—', '—');
  const emptyCatalogue = app.catalogueMedian / empty.paintMedian;
  row(`exec → catalogue on screen (information)`, `${app.catalogueMedian.toFixed(0)} ms`,
    `empty-page window's first paint ${empty.paintMedian.toFixed(0)} ms`, `${emptyCatalogue.toFixed(2)}×`, '—', '—');
  row('idle PSS, all processes (information)', `${app.pss.toFixed(1)} MiB`, `empty-page window ${empty.pss.toFixed(1)} MiB`,
    signed(app.pss - empty.pss, 1, 'MiB'), '—', '—');
}
