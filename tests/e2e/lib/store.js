// Stores for the program to talk to. Every store offers { url, close() }.
//
// startStandInStore(routes): a throw-away HTTP server on a free loopback port that
//   answers like a real store would across origins (credentials allowed for the
//   interface's origin) and records every request. A route is
//   "METHOD /path" -> handler(request) returning { status, headers, body, delayMs } or a
//   JSON-able value (sent with 200); handlers may be async and may be replaced with
//   store.route(...) while the program runs.
// startReferenceStore(): the real brambledock-store with a fresh, seeded database.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { run } from './command.js';
import { paths } from './paths.js';
import { tempDir } from './temp.js';
import { waitFor } from './webdriver.js';

export const interfaceOrigin = 'bramble://localhost';

export async function startStandInStore(routes = {}) {
  const table = new Map(Object.entries(routes));
  const requests = [];
  const server = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const url = new URL(req.url, 'http://store');
    const request = { method: req.method, path: url.pathname, query: url.searchParams, headers: req.headers, body: Buffer.concat(chunks).toString() };
    const cors =
      req.headers.origin === interfaceOrigin
        ? { 'Access-Control-Allow-Origin': interfaceOrigin, 'Access-Control-Allow-Credentials': 'true', Vary: 'Origin' }
        : {};
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        ...cors,
        'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
        'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? 'Content-Type',
        'Access-Control-Max-Age': '600',
      });
      return res.end();
    }
    requests.push(request);
    const handler = table.get(`${req.method} ${url.pathname}`);
    let answer = handler ? await handler(request) : { status: 404, body: { error: 'Not found' } };
    if (!answer || typeof answer !== 'object' || !('status' in answer || 'body' in answer || 'headers' in answer))
      answer = { status: 200, body: answer };
    if (answer.delayMs) await new Promise((resolve) => setTimeout(resolve, answer.delayMs));
    const body = typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? null);
    res.writeHead(answer.status ?? 200, { 'Content-Type': 'application/json; charset=utf-8', ...cors, ...answer.headers });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(undefined)));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    // Requests for one path, e.g. store.requestsTo('/api/games.php').
    requestsTo: (pathname) => requests.filter((r) => r.path === pathname),
    route: (key, handler) => table.set(key, handler),
    close: () => new Promise((resolve) => server.close(resolve)).then(() => undefined),
  };
}

export function referenceStoreAvailable() {
  return fs.existsSync(paths.storeBinary);
}

/**
 * The reference server: `seed --db PATH`, then `serve --db PATH --listen 127.0.0.1:0`, ready once it
 * prints `listening on URL` (the server picks the free port itself, as scripts/lib/store.sh has it).
 * @param {{ seed?: boolean, dbPath?: string, serveArgs?: string[] }} [options] `dbPath` reuses a
 *   database (a restart); `serveArgs` are more options of `serve` (a --public-url, for example)
 */
export async function startReferenceStore({ seed = true, dbPath, serveArgs = [] } = {}) {
  const db = dbPath ?? path.join(tempDir('brambledock-store-'), 'store.db');
  if (seed) await run(paths.storeBinary, ['seed', '--db', db]);
  const child = spawn(paths.storeBinary, ['serve', '--db', db, '--listen', '127.0.0.1:0', ...serveArgs], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  let announced = '';
  child.stderr.on('data', (chunk) => (log += chunk));
  child.stdout.on('data', (chunk) => (announced += chunk));
  await waitFor(async () => /^listening on /m.test(announced) || child.exitCode !== null, {
    timeout: 10000,
    interval: 20,
    what: 'brambledock-store to say where it listens',
  }).catch((error) => {
    child.kill('SIGKILL');
    throw new Error(`${error.message}\n${log}`);
  });
  const url = /^listening on (\S+)/m.exec(announced)?.[1];
  if (!url) throw new Error(`brambledock-store ended before it listened (exit code ${child.exitCode})\n${log}`);
  return {
    url,
    db,
    port: Number(new URL(url).port),
    log: () => log,
    // A stopped server still accepts connections (the kernel does) and never answers them.
    stop: () => child.kill('SIGSTOP'),
    carryOn: () => child.kill('SIGCONT'),
    close: () =>
      new Promise((/** @type {(value?: undefined) => void} */ resolve) => {
        if (child.exitCode !== null) return resolve();
        child.on('exit', () => resolve());
        child.kill('SIGTERM');
        // A stopped server ends only once it runs again.
        child.kill('SIGCONT');
      }),
  };
}
