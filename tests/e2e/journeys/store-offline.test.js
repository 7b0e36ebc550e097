// Without the store server: the local copy of the last catalogue, or the failure screen.
import assert from 'node:assert/strict';

import { freePort, journey, waitFor } from '../lib/index.js';
import { launchWithStoreGone, waitForText } from '../lib/interface.js';

journey('with the server stopped the last catalogue shows from the local copy', async ({ referenceStore, launch }) => {
  const { session } = await launchWithStoreGone(await referenceStore(), launch);
  const page = await waitForText(session, 'Hors-ligne · catalogue local');
  assert.ok(page.includes('(14 jeux)'), page);
  await waitFor(
    async () =>
      (await session.execute("return document.querySelector('[role=status]')?.innerText;")) === 'Serveur injoignable — catalogue local affiché',
    { what: 'the offline notice' },
  );
});

journey('a first start without a server shows the failure screen', async ({ launch }) => {
  const { session } = await launch({ storeUrl: `http://127.0.0.1:${await freePort()}` });
  const page = await waitForText(session, 'Impossible de charger le catalogue.');
  assert.ok(page.includes('⟳ Réessayer'), page);
  assert.ok(!page.includes('Boutique'), page);
});
