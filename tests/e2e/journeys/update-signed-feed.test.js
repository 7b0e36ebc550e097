// A build that holds its update checks to the store's signed feed: a release the feed marks
// critical is offered without "Ignorer cette version" and the host refuses to skip it; and
// Paramètres says since when no current feed could be had once that is more than three days
// (the test build, which requires no feed, says nothing there).
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { before } from 'node:test';

import { run } from '../lib/command.js';
import { journey, tempDir, waitFor } from '../lib/index.js';
import { dialogButtons, dialogText, openEntry, storeCommand, waitForText } from '../lib/interface.js';
import { installedCopy, publishStandIn, signingKey, updatesAnswered } from '../lib/releases.js';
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

/** Signs a program feed listing `products` with the release key, imports it and timestamps it. */
async function publishFeed(store, products) {
  const dir = tempDir('brambledock-feed-');
  const stampPub = path.join(dir, 'timestamp.pub');
  const stampKey = path.join(dir, 'timestamp.key');
  await run('minisign', ['-G', '-W', '-p', stampPub, '-s', stampKey]);
  const expires = new Date(Date.now() + 30 * day * 1000).toISOString().replace(/\.\d+Z$/, 'Z');
  const feed = { feed: 'program', sequence: 1, expires, timestamp_key: fs.readFileSync(stampPub).toString('base64'), products };
  const file = path.join(dir, 'program-feed.json');
  fs.writeFileSync(file, JSON.stringify(feed));
  await run('minisign', ['-S', '-s', key.sec, '-m', file]);
  await storeCommand(store, ['import-feed', '--name', 'program', '--feed', file, '--signature', `${file}.minisig`, '--pubkey', key.pub]);
  await storeCommand(store, ['feed-timestamp', '--name', 'program', '--key', stampKey]);
}

/** The feed's entry for a stand-in release (publishStandIn's file, as the store names it). */
function standInListed(store, version) {
  const file = `${store.db}-release-${version}`;
  const bytes = fs.readFileSync(file);
  return { name: path.basename(file), blake2b: crypto.createHash('blake2b512').update(bytes).digest('hex'), size: bytes.length };
}

journey('a release the feed marks critical has no "Ignorer cette version", and the host refuses to skip it', async ({ referenceStore, launch }) => {
  const store = await referenceStore();
  await publishStandIn(store, '0.2.0');
  await publishFeed(store, { 'linux-x86_64': { version: '0.2.0', critical: true, files: [standInListed(store, '0.2.0')] } });
  const running = await launch({ storeUrl: store.url, binary: installedCopy(program) });
  await waitFor(() => dialogText(running.session), { what: 'the offer of the critical 0.2.0' });
  assert.ok((await dialogText(running.session)).includes('La version 0.2.0 est disponible.'));
  assert.deepEqual(await dialogButtons(running.session), [
    ['Plus tard', false],
    ['Mettre à jour', false],
  ]);
  const refusal = await running.session.executeAsync(`
    const done = arguments[0];
    const bridge = window.__BRAMBLE_INTERNALS__;
    bridge.invoke('plugin:updater|check')
      .then((offer) => bridge.invoke('plugin:updater|skip_version', { rid: offer.rid }))
      .then(() => done('skipped'), (e) => done(String(e)));
  `);
  assert.equal(refusal, 'this release is critical: it cannot be skipped');
});
