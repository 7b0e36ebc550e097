// "Ignorer cette version" in the real window: the offer goes, the next starts offer nothing
// while the store has nothing newer than the skipped version, and a newer release is offered
// again with the same three buttons. (The test build runs as 0.1.1 without a signed feed, so
// no release is critical and every offer can be skipped.)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { journey, waitFor } from '../lib/index.js';
import { dialogButtons, dialogText, press, waitForText } from '../lib/interface.js';
import { publishStandIn, updatesAnswered } from '../lib/releases.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 1000));

/** The files called `name` under `folder`. */
function found(folder, name) {
  return fs.readdirSync(folder, { recursive: true, encoding: 'utf8' }).filter((entry) => path.basename(entry) === name);
}

journey('"Ignorer cette version" keeps the offer away until a newer release is published', async ({ referenceStore, launch }) => {
  const store = await referenceStore();
  await publishStandIn(store, '0.2.0');
  const first = await launch({ storeUrl: store.url });
  await waitFor(() => dialogText(first.session), { what: 'the offer of 0.2.0' });
  assert.deepEqual(await dialogButtons(first.session), [
    ['Plus tard', false],
    ['Mettre à jour', false],
    ['Ignorer cette version', false],
  ]);
  await press(first.session, 'Ignorer cette version');
  await waitFor(async () => (await dialogText(first.session)) === null, { what: 'the offer to go' });
  // Kept in the data folder, beside the web view's own data.
  const [kept] = found(first.dataHome, 'update-skipped.json');
  assert.ok(kept, 'the skipped version is kept in the data folder');
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(first.dataHome, kept), 'utf8')), { version: '0.2.0' });
  assert.equal(await first.close(), 0);

  // The next start checks, is offered 0.2.0 by the store, and shows nothing.
  const checked = updatesAnswered(store, 200);
  const second = await launch({ storeUrl: store.url, dataHome: first.dataHome });
  await waitForText(second.session, '(14 jeux)');
  await waitFor(() => updatesAnswered(store, 200) > checked, { what: 'the update check of the second start' });
  await settle();
  assert.equal(await dialogText(second.session), null);
  assert.equal(await second.close(), 0);

  await publishStandIn(store, '0.3.0');
  const third = await launch({ storeUrl: store.url, dataHome: first.dataHome });
  await waitFor(() => dialogText(third.session), { what: 'the offer of 0.3.0' });
  assert.ok((await dialogText(third.session)).includes('La version 0.3.0 est disponible.'));
  assert.equal((await dialogButtons(third.session)).length, 3);
});
