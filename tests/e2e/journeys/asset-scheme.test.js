// The interface's own origin: its files come from the packed table, and its page
// scripts reach only its pages.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { journey, paths, waitFor } from '../lib/index.js';

journey('the packed files are served as built, with the entry page for unknown paths', async ({ standInStore, launch }) => {
  const store = await standInStore({ 'GET /api/games.php': () => ({ status: 500, body: [] }) });
  const { session } = await launch({ storeUrl: store.url });
  const built = fs.readFileSync(path.join(paths.uiDist, 'index.html'), 'utf8');

  const answers = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const get = async (p) => { const r = await fetch(p); return [r.status, r.headers.get('Content-Type'), await r.text()]; };
    Promise.all(['/', '/store', '/assets/', '/bramble.svg', '/%FF%00'].map(get)).then(done, (e) => done(String(e)));
  `);
  assert.ok(Array.isArray(answers), String(answers));
  const [root, store_, assets, svg, hostile] = answers;
  assert.deepEqual(root, [200, 'text/html', built]);
  assert.deepEqual(store_, [200, 'text/html', built]);
  assert.deepEqual(assets, [200, 'text/html', built]);
  assert.equal(svg[1], 'image/svg+xml');
  assert.deepEqual(hostile, [200, 'text/html', built]);
});

journey('the store address reaches our pages only, never a foreign one', async ({ standInStore, launch }) => {
  const store = await standInStore({
    'GET /api/games.php': () => ({ status: 500, body: [] }),
    'GET /foreign': () => ({ status: 200, headers: { 'Content-Type': 'text/html' }, body: '<!doctype html><p>foreign</p>' }),
  });
  const { session } = await launch({ storeUrl: store.url });
  assert.equal(await session.execute('return window.__BRAMBLEDOCK__?.storeUrl;'), store.url);

  await session.navigate(`${store.url}/foreign`);
  await waitFor(async () => (await session.bodyText()).includes('foreign'), { what: 'the foreign page' });
  assert.equal(await session.execute('return typeof window.__BRAMBLEDOCK__;'), 'undefined');
});
