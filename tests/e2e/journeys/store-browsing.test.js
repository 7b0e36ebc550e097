// Browsing the seeded reference store: the catalogue, search, a game page and the cart button.
import assert from 'node:assert/strict';

import { journey, waitFor } from '../lib/index.js';
import { keepScreenshot, press, sideEntries, type, waitForText, waitForToast } from '../lib/interface.js';

const SEARCH = 'input[placeholder="Rechercher dans le catalogue..."]';

/** The titles of the grid's cards, in order. */
const cardTitles = (session) =>
  session.execute("return [...document.querySelectorAll('article button[aria-label]')].map((b) => b.getAttribute('aria-label'));");

journey('the catalogue shows, narrows by search, opens a game page and fills the cart', async ({ referenceStore, launch }) => {
  const store = await referenceStore();
  const { session } = await launch({ storeUrl: store.url });

  const page = await waitForText(session, '(14 jeux)');
  assert.match(page, /Nouveauté vedette/i);
  assert.ok(page.includes('Star Forge'), page);
  assert.ok(page.includes('En ligne'), page);
  assert.equal((await cardTitles(session)).length, 14);
  await keepScreenshot(session, 'store.png');

  await type(session, SEARCH, 'FORGE');
  await waitForText(session, '(2 jeux)');
  assert.deepEqual(await cardTitles(session), ['Star Forge', 'Forge Tactics']);
  await type(session, SEARCH, 'forge ');
  await waitForText(session, '(1 jeux)');
  assert.deepEqual(await cardTitles(session), ['Forge Tactics']);
  // The banner keeps the first game of the catalogue whatever the search.
  assert.ok((await session.bodyText()).includes('Star Forge'));

  await session.click(await session.find('article button[aria-label="Forge Tactics"]'));
  const gamePage = await waitForText(session, '← Retour au catalogue');
  for (const text of ['Stratégie au tour par tour', '88% 👍', '6.2 Go', 'BrambleDock Studios', 'Ajouter au panier']) {
    assert.ok(gamePage.includes(text), `${text} in ${gamePage}`);
  }
  await press(session, 'Ajouter au panier');
  await waitForToast(session, '« Forge Tactics » ajouté au panier');
  await press(session, '← Retour au catalogue');
  await waitForText(session, '(14 jeux)');
  assert.equal(await session.execute(`return document.querySelector('${SEARCH}').value;`), '');

  const starForge = await session.find('article:first-child button[title="Ajouter au panier"]');
  await session.click(starForge);
  await waitForToast(session, '« Star Forge » ajouté au panier');
  assert.deepEqual(await sideEntries(session), ['Boutique', 'Bibliothèque', 'Panier2', 'Paramètres']);
  await waitFor(async () => (await session.findAll('[title="Déjà dans le panier"]')).length === 2, { what: 'two carted cards' });
});
