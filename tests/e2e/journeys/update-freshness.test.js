// A build that holds its update checks to the store's signed feed tells the player, in
// Paramètres, since when no current feed could be had once that is more than three days; the
// test build, which requires no feed, says nothing there.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { before } from 'node:test';

import { journey, tempDir, waitFor } from '../lib/index.js';
import { openEntry, waitForText } from '../lib/interface.js';
import { installedCopy, signingKey, updatesAnswered } from '../lib/releases.js';
import { buildRelease } from '../lib/releaseBuilds.js';

const LINE = /Mises à jour non vérifiées depuis/;
const day = 86_400;

let program; // 0.1.1 built to require the signed feed
let key;

before(
  async () => {
    key = await signingKey();
    const tree = await buildRelease({ version: '0.1.1', key, signedFeed: true });
    program = path.join(tempDir('brambledock-feed-build-'), 'brambledock');
    fs.copyFileSync(path.join(tree, 'bin/brambledock'), program);
  },
  { timeout: 60 * 60 * 1000 },
);

/** A data folder whose feed record says a current feed was last had `secondsAgo` ago. */
function dataHomeVerified(secondsAgo) {
  const dataHome = tempDir();
  const folder = path.join(dataHome, 'com.ashgrove.tidelark');
  fs.mkdirSync(folder, { recursive: true });
  const verified = Math.floor(Date.now() / 1000) - secondsAgo;
  const record = { program: { key: key.base64, sequence: 1, versions: {}, verified_at: verified } };
  fs.writeFileSync(path.join(folder, 'update-feed.json'), JSON.stringify(record));
  return { dataHome, record: path.join(folder, 'update-feed.json') };
}

/** What Paramètres reads once the host has had time to say how fresh the feed is. */
async function settingsText(session) {
  await openEntry(session, 'Paramètres');
  await waitForText(session, 'Dossiers de bibliothèque');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  return session.bodyText();
}

journey('four days without a current feed: Paramètres says so, and a failed check changes nothing of it', async ({ referenceStore, launch }) => {
  // The store has no feed to give: every check fails.
  const store = await referenceStore();
  const { dataHome, record } = dataHomeVerified(4 * day + 600);
  const before = fs.readFileSync(record, 'utf8');
  const running = await launch({ storeUrl: store.url, binary: installedCopy(program), dataHome });
  await waitForText(running.session, '(14 jeux)');
  await waitFor(() => updatesAnswered(store, 204) === 1, { what: 'the update check' });
  await openEntry(running.session, 'Paramètres');
  await waitForText(running.session, 'Mises à jour non vérifiées depuis 4 jours');
  assert.equal(fs.readFileSync(record, 'utf8'), before);
});

journey('a feed had a day ago: nothing is said', async ({ referenceStore, launch }) => {
  const store = await referenceStore();
  const { dataHome } = dataHomeVerified(day);
  const running = await launch({ storeUrl: store.url, binary: installedCopy(program), dataHome });
  await waitForText(running.session, '(14 jeux)');
  assert.doesNotMatch(await settingsText(running.session), LINE);
});

journey('the test build, which requires no signed feed, says nothing in Paramètres', async ({ referenceStore, launch }) => {
  const store = await referenceStore();
  const running = await launch({ storeUrl: store.url });
  await waitForText(running.session, '(14 jeux)');
  assert.doesNotMatch(await settingsText(running.session), LINE);
});
