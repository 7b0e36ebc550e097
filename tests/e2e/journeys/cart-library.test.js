// Buying against the reference store: the signed-out path, a purchase, a cart already owned,
// a server that is gone, and the library with its installation bar.
import assert from 'node:assert/strict';

import { journey, waitFor } from '../lib/index.js';
import {
  keepScreenshot,
  launchWithAccount,
  openEntry,
  press,
  pressFound,
  sideEntries,
  signIn,
  waitForNoText,
  waitForText,
  waitForToast,
} from '../lib/interface.js';

const PAY = 'Passer au paiement 💳';

/** Presses the cart button of the card of `title`. */
async function addCard(session, title) {
  await pressFound(
    session,
    `the cart button of ${title}`,
    "return document.querySelector(`article:has(button[aria-label='${arguments[0]}']) button[title='Ajouter au panier']`);",
    title,
  );
  await waitForToast(session, `« ${title} » ajouté au panier`);
}

const cartLines = (session) =>
  session.execute("return [...document.querySelectorAll('main li')].map((li) => li.querySelector('p.font-semibold').innerText);");

journey('a signed-out checkout asks for a sign-in, then two games are bought into the library', async ({ referenceStore, launch }) => {
  const { session } = await launchWithAccount(referenceStore, launch, {
    email: 'nora@example.org',
    username: 'Nora',
    password: 'nora password',
  });

  await addCard(session, 'Abysses');
  await openEntry(session, 'Panier');
  await press(session, PAY);
  await waitForToast(session, 'Connectez-vous pour acheter');
  await waitForText(session, 'Se souvenir de mon email');

  await signIn(session, 'nora@example.org', 'nora password');
  await waitForText(session, '(14 jeux)');
  await addCard(session, 'Gambit Royal');
  assert.deepEqual(await sideEntries(session), ['Boutique', 'Bibliothèque', 'Panier2', 'Paramètres']);
  await openEntry(session, 'Panier');
  await waitForText(session, 'TVA (incluse)');
  assert.deepEqual(await cartLines(session), ['Abysses', 'Gambit Royal']);
  // 24.99 at -10 % and 9.99: 32,481 €, of which 20 % VAT included is 5,41 €.
  const summary = await session.execute("return document.querySelector('main aside').innerText;");
  assert.match(summary, /Sous-total\s+32,48 €\s+TVA \(incluse\)\s+5,41 €\s+Total\s+32,48 €/);
  await keepScreenshot(session, 'cart.png');

  await press(session, PAY);
  await waitForToast(session, 'Paiement accepté · 2 jeu(x) ajouté(s) à votre bibliothèque');
  await waitForText(session, 'Votre panier est vide.');
  assert.deepEqual(await sideEntries(session), ['Boutique', 'Bibliothèque', 'Panier', 'Paramètres']);

  await openEntry(session, 'Bibliothèque');
  // The heading is drawn in capitals; its text is as written.
  await waitFor(async () => (await session.execute("return document.querySelector('main h2')?.textContent;")) === 'Bibliothèque (2)', {
    what: 'the library heading',
  });
  const library = await session.bodyText();
  assert.ok(library.includes('Abysses') && library.includes('Gambit Royal'), library);

  await press(session, 'Vérifier les mises à jour');
  await waitFor(async () => /\d+\.\d Mo\/s · ([1-9]\d?)%/.test(await session.bodyText()), { what: 'the bar to move' });
  await keepScreenshot(session, 'library.png');
  await waitForText(session, 'Vérifier les mises à jour', { timeout: 20000 });
  await waitForNoText(session, 'Mo/s');
});

journey('a cart already owned buys nothing, and a server gone keeps the cart', async ({ referenceStore, launch }) => {
  const { store, session } = await launchWithAccount(referenceStore, launch, {
    email: 'omar@example.org',
    username: 'Omar',
    password: 'omar password',
  });
  await press(session, 'Se connecter');
  await signIn(session, 'omar@example.org', 'omar password');
  await waitForText(session, '(14 jeux)');

  await addCard(session, 'Star Forge');
  // Meanwhile the same account buys the game from elsewhere.
  const login = await fetch(`${store.url}/api/auth.php?action=login`, {
    method: 'POST',
    body: JSON.stringify({ email: 'omar@example.org', password: 'omar password' }),
  });
  assert.equal(login.status, 200);
  const cookie = login.headers.get('set-cookie').split(';')[0];
  const ids = await (await fetch(`${store.url}/api/games.php`)).json();
  const starForge = ids.find((game) => game.title === 'Star Forge').id;
  const bought = await fetch(`${store.url}/api/library.php?action=buy`, {
    method: 'POST',
    headers: { Cookie: cookie, 'Content-Type': 'application/json' },
    body: JSON.stringify({ game_ids: [starForge] }),
  });
  assert.deepEqual(await bought.json(), { added: 1 });

  await openEntry(session, 'Panier');
  await press(session, PAY);
  await waitForToast(session, 'Aucun nouveau jeu — vous possédez déjà tout le panier');
  await waitForText(session, 'Votre panier est vide.');

  await openEntry(session, 'Boutique');
  await waitForText(session, '(14 jeux)');
  await addCard(session, 'Forge Tactics');
  await store.close();
  await openEntry(session, 'Panier');
  await press(session, PAY);
  await waitForToast(session, 'Erreur serveur — réessayez');
  assert.deepEqual(await cartLines(session), ['Forge Tactics']);
  assert.deepEqual(await sideEntries(session), ['Boutique', 'Bibliothèque', 'Panier1', 'Paramètres']);
});
