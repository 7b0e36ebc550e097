// Start-up benchmark: brambledock beside a bare window of our platform layer.
//
// For each program, several cold starts with a fresh data folder: the time from spawn
// to the first painted frame of the page ("first-paint" on stdout, printed by test
// builds when BRAMBLEDOCK_REPORT_FIRST_PAINT=1 and by bare-window always), then, after
// the program has been idle for a while, the resident memory of the program and all its
// child processes (the web and network processes). Needs DISPLAY (run.sh provides one).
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

// A store that answers at once, so the interface settles on a screen and goes idle.
const store = http.createServer((req, res) => {
  res.writeHead(200, {
    'Content-Type': 'application/json',
    'Access-Control-Allow-Origin': 'bramble://localhost',
    'Access-Control-Allow-Credentials': 'true',
  });
  res.end('[]');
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

function memoryKiB(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch {
      /* gone meanwhile */
    }
  }
  return { rss, pss };
}

function once(program, args, env) {
  return new Promise((resolve, reject) => {
    const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'brambledock-bench-'));
    const started = process.hrtime.bigint();
    const child = spawn(program, args(dataHome), {
      env: { ...process.env, XDG_DATA_HOME: dataHome, ...env },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    let out = '';
    const timer = setTimeout(() => finish(new Error(`${program}: no first paint within 30 s`)), 30000);
    function finish(error, result) {
      clearTimeout(timer);
      child.kill('SIGTERM');
      child.once('exit', () => {
        fs.rmSync(dataHome, { recursive: true, force: true });
        error ? reject(error) : resolve(result);
      });
    }
    child.on('error', (error) => finish(error));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (!out.includes('first-paint')) return;
      out = '';
      const paintMs = Number(process.hrtime.bigint() - started) / 1e6;
      setTimeout(() => {
        const pids = children(child.pid);
        finish(null, { paintMs, processes: pids.length, ...memoryKiB(pids) });
      }, idleMs);
    });
  });
}

async function measure(name, program, args, env = {}) {
  const results = [];
  await once(program, args, env); // warm the file cache; not counted
  for (let i = 0; i < runs; ++i) results.push(await once(program, args, env));
  const median = (key) => {
    const sorted = results.map((r) => r[key]).sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };
  const min = (key) => Math.min(...results.map((r) => r[key]));
  return {
    name,
    paintMedian: median('paintMs'),
    paintMin: min('paintMs'),
    rss: median('rss') / 1024,
    pss: median('pss') / 1024,
    processes: median('processes'),
  };
}

const rows = [
  await measure('brambledock', path.join(bin, 'brambledock'), () => [], {
    BRAMBLEDOCK_REPORT_FIRST_PAINT: '1',
    BRAMBLEDOCK_STORE_URL: storeUrl,
  }),
  await measure('bare WebKitGTK window', path.join(bin, 'bare-window'), (dataHome) => [path.join(dataHome, 'bare')]),
];
store.close();

const pad = (text, width) => String(text).padStart(width);
console.log(`startup: ${runs} cold starts each (fresh data folder), memory after ${idleMs} ms idle`);
console.log(`${'program'.padEnd(24)}${pad('first paint median', 20)}${pad('min', 10)}${pad('RSS all procs', 16)}${pad('PSS all procs', 16)}${pad('procs', 7)}`);
for (const r of rows)
  console.log(
    `${r.name.padEnd(24)}${pad(r.paintMedian.toFixed(0) + ' ms', 20)}${pad(r.paintMin.toFixed(0) + ' ms', 10)}` +
      `${pad(r.rss.toFixed(1) + ' MiB', 16)}${pad(r.pss.toFixed(1) + ' MiB', 16)}${pad(r.processes, 7)}`,
  );
const [app, bare] = rows;
const signed = (value, digits, unit) => `${value >= 0 ? '+' : ''}${value.toFixed(digits)} ${unit}`;
console.log(
  `${'difference'.padEnd(24)}${pad(signed(app.paintMedian - bare.paintMedian, 0, 'ms'), 20)}${pad('', 10)}` +
    `${pad(signed(app.rss - bare.rss, 1, 'MiB'), 16)}${pad(signed(app.pss - bare.pss, 1, 'MiB'), 16)}`,
);
