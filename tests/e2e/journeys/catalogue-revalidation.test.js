// A second start against an unchanged catalogue of 10,000 games: the web view's own HTTP
// cache revalidates it (the store answers 304) and the page shows it; an administrator's
// change, even one written behind the server's back, shows at the next start.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { journey, waitFor } from '../lib/index.js';
import { paths } from '../lib/paths.js';
import { tempDir } from '../lib/temp.js';
import { waitForText } from '../lib/interface.js';

const GAMES = 10000;

/** A store file with GAMES records, written straight into it. */
function largeStore() {
  const db = path.join(tempDir('brambledock-store-'), 'store.db');
  execFileSync(paths.storeBinary, ['seed', '--db', db]);
  execFileSync('sqlite3', [
    db,
    `DELETE FROM games;
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${GAMES})
     INSERT INTO games (id, record, updated_at) SELECT i, json_object('id', i, 'title', 'Jeu n° ' || i,
       'genre', 'Aventure', 'tags', json_array('Solo'), 'price', i % 60, 'discount', 0, 'rating', i % 101,
       'size', 1, 'color', 'from-indigo-900 via-purple-900 to-black', 'emoji', '🎮', 'description', 'D'), 0 FROM n;`,
  ]);
  return db;
}

/** The size of the largest file below `folder` (0 when there is none). */
function largestFile(folder) {
  if (!fs.existsSync(folder)) return 0;
  let largest = 0;
  for (const entry of fs.readdirSync(folder, { recursive: true, withFileTypes: true })) {
    if (entry.isFile()) largest = Math.max(largest, fs.statSync(path.join(entry.path ?? folder, entry.name)).size);
  }
  return largest;
}

const catalogueAnswers = (store) =>
  store
    .log()
    .split('\n')
    .filter((line) => line.startsWith('GET /api/games.php '));
/** The answers since `before` of them (the store's own start asks for the catalogue once). */
const answersSince = (store, before) => catalogueAnswers(store).slice(before);

journey('a second start revalidates an unchanged catalogue and still shows a changed one', async ({ referenceStore, launch }) => {
  const store = await referenceStore({ seed: false, dbPath: largeStore() });
  const before = catalogueAnswers(store).length;

  const first = await launch({ storeUrl: store.url });
  await waitForText(first.session, `(${GAMES} jeux)`, { timeout: 60000 });
  // WebKit writes its disk cache a moment after the answer: the program closed sooner
  // would leave nothing to revalidate.
  const cache = path.join(first.dataHome, 'com.ashgrove.tidelark', 'cache');
  await waitFor(() => largestFile(cache) > 1_000_000, { timeout: 20000, what: 'the catalogue in the disk cache' });
  assert.equal(await first.close(), 0);
  assert.deepEqual(answersSince(store, before), ['GET /api/games.php 200']);

  const second = await launch({ storeUrl: store.url, dataHome: first.dataHome });
  await waitForText(second.session, `(${GAMES} jeux)`, { timeout: 60000 });
  assert.ok((await second.session.bodyText()).includes('Jeu n° 1'));
  assert.equal(await second.close(), 0);
  assert.deepEqual(answersSince(store, before), ['GET /api/games.php 200', 'GET /api/games.php 304']);

  // An administrator's change (here straight into the file, as another instance would):
  // the next start gets the new answer, not the kept one.
  execFileSync('sqlite3', [store.db, "UPDATE games SET record = json_set(record, '$.title', 'Titre changé') WHERE id = 1;"]);
  await new Promise((resolve) => setTimeout(resolve, 500)); // the server reads the version four times a second
  const third = await launch({ storeUrl: store.url, dataHome: first.dataHome });
  await waitForText(third.session, 'Titre changé', { timeout: 60000 });
  assert.equal(await third.close(), 0);
  await waitFor(() => answersSince(store, before).length === 3, { what: 'the third catalogue answer' });
  assert.equal(answersSince(store, before)[2], 'GET /api/games.php 200');
});
