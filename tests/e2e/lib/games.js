// Game packages for the journeys: a package of the demo game signed with the test build's
// games key, a slow door in front of the store's downloads, and the demo game's processes.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import assert from 'node:assert/strict';
import path from 'node:path';

import { run } from './command.js';
import { paths, repoRoot } from './paths.js';
import { freePort } from './ports.js';
import { interfaceOrigin } from './store.js';
import { tempDir } from './temp.js';

// The key dev and test builds trust, made when the build was configured.
export const gamesKey = path.join(repoRoot, 'build/games-dev-key/games.key');

/**
 * Builds, signs and publishes a package of the demo game for `id`, with `dataBytes` of filler,
 * or `data` as its data file (to make a next version that differs by a few bytes).
 */
export async function publishDemoPackage(store, { id, slug, title, version = '1.0.0', dataBytes = 0, data = null }) {
  const dir = tempDir('brambledock-package-');
  const folder = path.join(dir, 'content');
  fs.mkdirSync(path.join(folder, 'bin'), { recursive: true });
  // Stripped, as a publisher ships it: the test build's copy carries its debugging data.
  await run('strip', ['-o', path.join(folder, 'bin', slug), paths.demoGame]);
  fs.chmodSync(path.join(folder, 'bin', slug), 0o755);
  fs.writeFileSync(path.join(folder, 'title.txt'), `${title}\n`);
  fs.writeFileSync(path.join(folder, 'version.txt'), `${version}\n`);
  const entries = ['bin', 'title.txt', 'version.txt'];
  if (data || dataBytes > 0) {
    fs.writeFileSync(path.join(folder, 'data.bin'), data ?? crypto.randomBytes(dataBytes));
    entries.push('data.bin');
  }
  const installed = entries
    .flatMap((entry) => (entry === 'bin' ? [path.join('bin', slug)] : [entry]))
    .reduce((total, file) => total + fs.statSync(path.join(folder, file)).size, 0);
  const archive = path.join(dir, `${slug}-${version}.tar.gz`);
  await run('tar', ['-C', folder, '-czf', archive, ...entries]);
  await run('minisign', [
    '-S',
    '-s',
    gamesKey,
    '-m',
    archive,
    '-x',
    `${archive}.minisig`,
    '-t',
    `game:${id} version:${version} launch:bin/${slug} installed_size:${installed} platform:linux-x86_64`,
  ]);
  await run(paths.storeBinary, ['publish-game', '--db', store.db, '--game', String(id), '--file', archive, '--signature', `${archive}.minisig`]);
  return { archive, installed, version };
}

/**
 * Makes the patch between two published packages of the demo game with `make-patch`, signs it
 * with the games key and publishes it; resolves with the patch file's size.
 */
export async function publishDemoPatch(store, { id, slug, from, to }) {
  const dir = tempDir('brambledock-patch-');
  const patch = path.join(dir, `${slug}-${from.version}-${to.version}.patch`);
  await run(paths.storeBinary, ['make-patch', '--from', from.archive, '--to', to.archive, '--out', patch]);
  await run('minisign', [
    '-S',
    '-s',
    gamesKey,
    '-m',
    patch,
    '-x',
    `${patch}.minisig`,
    '-t',
    `game:${id} platform:linux-x86_64 from:${from.version} version:${to.version} launch:bin/${slug} installed_size:${to.installed}`,
  ]);
  await run(paths.storeBinary, ['publish-game', '--patch', '--db', store.db, '--file', patch, '--signature', `${patch}.minisig`]);
  return fs.statSync(patch).size;
}

/** Gives the store's first seeded games their demo packages as `make run` does (scripts/publish-demo-games.sh). */
export async function publishSeededDemoGames(store) {
  await run(path.join(repoRoot, 'scripts/publish-demo-games.sh'), [paths.storeBinary, store.db]);
}

/**
 * An HTTP door that lets the answers of the server on `door.target(port)` through at
 * `bytesPerSecond`, so a download on loopback lasts long enough to be paused;
 * `door.hold(true)` stops the flow (a stalled server) until `door.hold(false)`.
 */
export async function slowDoor(bytesPerSecond) {
  const port = await freePort();
  let targetPort = 0;
  // While held, the door lets nothing more through: the answers wait, their connections open.
  let held = false;
  /** @type {(() => void)[]} */
  let waiting = [];
  const server = http.createServer((request, response) => {
    const upstream = http.request(
      { host: '127.0.0.1', port: targetPort, path: request.url, method: request.method, headers: request.headers },
      (answer) => {
        response.writeHead(answer.statusCode ?? 502, answer.headers);
        const next = () => (held ? waiting.push(() => answer.resume()) : answer.resume());
        answer.on('data', (chunk) => {
          answer.pause();
          response.write(chunk, () => setTimeout(next, (chunk.length / bytesPerSecond) * 1000));
        });
        answer.on('end', () => response.end());
      },
    );
    upstream.on('error', () => response.destroy());
    response.on('close', () => upstream.destroy());
    request.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(Number(port), '127.0.0.1', () => resolve(undefined)));
  return {
    url: `http://127.0.0.1:${port}`,
    target: (serverPort) => (targetPort = serverPort),
    /** @param {boolean} on */
    hold: (on) => {
      held = on;
      if (!on) {
        for (const resume of waiting) resume();
        waiting = [];
      }
    },
    close: () =>
      new Promise((/** @type {(value?: undefined) => void} */ resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

/** The installed game's folder in a program's data home. */
export function gameFolder(program, id) {
  return path.join(program.dataHome, 'com.ashgrove.tidelark', 'games', String(id));
}

/** Processes whose working directory is `folder`: a started game. */
export function processesIn(folder) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/cwd`) === folder) found.push(Number(pid));
    } catch {
      // gone, or not ours to look at
    }
  }
  return found;
}

export function endProcesses(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
}

/**
 * Buys `ids` for `account` on `store` over HTTP, as the checkout does, and checks the store took them.
 * @param {{url: string}} store
 * @param {{email: string, password: string}} account
 * @param {number[]} ids
 */
export async function buyGames(store, account, ids) {
  const login = await fetch(`${store.url}/api/auth.php?action=login`, {
    method: 'POST',
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  const cookie = login.headers.get('set-cookie')?.split(';')[0] ?? '';
  const bought = await fetch(`${store.url}/api/library.php?action=buy`, {
    method: 'POST',
    headers: { cookie, origin: interfaceOrigin, 'content-type': 'application/json' },
    body: JSON.stringify({ game_ids: ids }),
  });
  assert.equal(bought.status, 200);
}
