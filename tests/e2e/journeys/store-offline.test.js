// Without the store server: the local copy of the last catalogue, or the failure screen; with
// a server that accepts and never answers, the same local copy once the time limit is out.
import assert from 'node:assert/strict';

import { freePort, journey, waitFor } from '../lib/index.js';
import { keepScreenshot, launchWithStoreGone, waitForText } from '../lib/interface.js';

// The window's time limit for a catalogue call.
const TIME_LIMIT_MS = 15000;

const offlineNotice = (session) =>
  waitFor(
    async () =>
      (await session.execute("return document.querySelector('[role=status]')?.innerText;")) === 'Serveur injoignable — catalogue local affiché',
    { what: 'the offline notice' },
  );

/** How the connection indicator's text lies: its lines, and whether it stays inside the side bar. */
function indicatorLayout(session) {
  return session.execute(`
    const text = [...document.querySelectorAll('nav span')].find((s) => s.textContent.startsWith('Hors-ligne'));
    if (!text) return null;
    const bar = text.closest('nav').getBoundingClientRect();
    const box = text.getBoundingClientRect();
    return { lines: text.getClientRects().length, height: box.height, inside: box.left >= bar.left && box.right <= bar.right - 8 };
  `);
}

journey('with the server stopped the last catalogue shows from the local copy', async ({ referenceStore, launch }) => {
  const { session } = await launchWithStoreGone(await referenceStore(), launch);
  const page = await waitForText(session, 'Hors-ligne · catalogue local');
  assert.ok(page.includes('(14 jeux)'), page);
  await offlineNotice(session);
  // One line of 10-pixel text, not two, and clear of the bar's border.
  const layout = await indicatorLayout(session);
  assert.ok(layout && layout.lines === 1 && layout.height < 20 && layout.inside, JSON.stringify(layout));
});

journey(
  'a store stopped during a refresh gives way to the local copy within the time limit',
  async ({ referenceStore, launch }) => {
    const store = await referenceStore();
    const { session } = await launch({ storeUrl: store.url });
    await waitForText(session, 'En ligne');
    await waitForText(session, '(14 jeux)');
    store.stop();
    const pressed = Date.now();
    await session.click(await session.find('button[aria-label="Rafraîchir le catalogue depuis le serveur"]'));
    await waitForText(session, 'Hors-ligne · catalogue local', { timeout: TIME_LIMIT_MS + 10000 });
    const waited = Date.now() - pressed;
    assert.ok(waited >= TIME_LIMIT_MS - 1000, `gave up after ${waited} ms, before the limit`);
    assert.ok((await session.bodyText()).includes('(14 jeux)'));
    await offlineNotice(session);
    await keepScreenshot(session, 'store-stopped-offline.png');
    store.carryOn();
  },
  { timeout: 90000 },
);

journey('a first start without a server shows the failure screen', async ({ launch }) => {
  const { session } = await launch({ storeUrl: `http://127.0.0.1:${await freePort()}` });
  const page = await waitForText(session, 'Impossible de charger le catalogue.');
  assert.ok(page.includes('⟳ Réessayer'), page);
  assert.ok(!page.includes('Boutique'), page);
});
