// When the store has nothing newer, or cannot be reached, the start-up check offers nothing
// and says nothing: the store works as usual. (The test build runs as 0.1.1.)
import assert from 'node:assert/strict';
import fs from 'node:fs';

import { journey, waitFor } from '../lib/index.js';
import { dialogText, launchWithStoreGone, toastText, waitForText } from '../lib/interface.js';
import { publishRelease, signingKey, signRelease, updatesAnswered } from '../lib/releases.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 1000));

/** Publishes a stand-in release file for `version`, signed as an operator would. */
async function publishVersion(store, version) {
  const file = `${store.db}-release-${version}`;
  fs.writeFileSync(file, `brambledock ${version}\n`);
  const signature = await signRelease(file, await signingKey(), `version:${version}`);
  await publishRelease(store, { version, notes: 'Corrections', file, signature });
}

for (const [name, published, status] of /** @type {[string, string[], number][]} */ ([
  ['the store has no release (204)', [], 204],
  ['the published version is the running one', ['0.1.1'], 200],
  ['the published version is older', ['0.1.0'], 200],
])) {
  journey(`no offer when ${name}`, async ({ referenceStore, launch }) => {
    const store = await referenceStore();
    for (const version of published) await publishVersion(store, version);
    const { session } = await launch({ storeUrl: store.url });
    await waitForText(session, '(14 jeux)');
    await waitFor(() => updatesAnswered(store, status) === 1, { what: `the update check answered ${status}` });
    await settle();
    assert.equal(await dialogText(session), null);
    assert.equal(await toastText(session), null);
  });
}

journey('no offer and no message when the store cannot be reached', async ({ referenceStore, launch }) => {
  // The catalogue comes from the local copy, so the frame is up while the check fails.
  const { session } = await launchWithStoreGone(await referenceStore(), launch);
  await waitForText(session, 'Hors-ligne · catalogue local');
  const check = await session.executeAsync(`
    const done = arguments[0];
    window.__BRAMBLE_INTERNALS__.invoke('plugin:updater|check').then((a) => done('answered ' + JSON.stringify(a)), () => done('failed'));
  `);
  assert.equal(check, 'failed');
  await settle();
  assert.equal(await dialogText(session), null);
  // Only the catalogue's own notice, nothing about the update.
  assert.notEqual(await toastText(session), 'Échec de la mise à jour — réessayez plus tard');
});
