// The whole store from the keyboard alone, in the real window against the reference store:
// WebDriver key actions, never a click. The focus lands on each new screen's heading and the
// page title names the screen; the update dialog keeps Tab inside it.
import assert from 'node:assert/strict';

import { journey, waitFor } from '../lib/index.js';
import { addUser, dialogText, keepScreenshot, waitForText, waitForToast } from '../lib/interface.js';
import { KEY, focused, pressKeys, tabTo, typeKeys, waitForFocus } from '../lib/keyboard.js';
import { publishStandIn } from '../lib/releases.js';

const ADMIN = { email: 'ines@example.org', username: 'Ines', password: 'ines password', admin: true };

const button = (text) => (f) => f.tag === 'button' && f.text === text;
const entry = (label) => (f) => f.inNav && f.tag === 'button' && f.text.startsWith(label);
const heading = (text) => (f) => f.tag === 'h1' && f.text === text;

async function pageTitle(session, expected) {
  await waitFor(async () => (await session.execute('return document.title;')) === expected, { what: `the title ${expected}` });
}

/** Back to the side bar (it comes before the main area) and into the entry `label`. */
async function openEntryByKeyboard(session, label, screen) {
  await tabTo(session, `the entry ${label}`, entry(label), { backwards: true });
  await pressKeys(session, [KEY.enter]);
  await pageTitle(session, `BrambleDock — ${screen}`);
}

journey(
  'a keyboard alone buys a game, signs in and edits a price; the update dialog keeps the focus',
  async ({ referenceStore, launch }) => {
    const store = await referenceStore();
    await addUser(store, ADMIN);
    await publishStandIn(store, '0.2.0');
    const { session } = await launch({ storeUrl: store.url });

    // The offer takes the focus, and Tab and Shift+Tab go round its controls only.
    await waitFor(() => dialogText(session), { what: 'the update offer' });
    await waitForFocus(session, '"Plus tard"', button('Plus tard'));
    const seen = [];
    for (const backwards of [false, false, false, true, true]) {
      await pressKeys(session, [KEY.tab], backwards ? [KEY.shift] : []);
      const now = await focused(session);
      assert.ok(now?.inDialog, `Tab left the dialog for ${JSON.stringify(now)}`);
      seen.push(now.label ?? now.text);
    }
    // The notes box scrolls, so it takes the focus too.
    assert.deepEqual(seen, ['Mettre à jour', 'Ignorer cette version', 'Notes de version', 'Ignorer cette version', 'Mettre à jour']);
    // Escape is no way out: the choice is made with the buttons.
    await pressKeys(session, [KEY.escape]);
    assert.ok(await dialogText(session));
    assert.ok((await focused(session)).inDialog);
    await tabTo(session, '"Plus tard"', button('Plus tard'));
    await pressKeys(session, [KEY.enter]);
    await waitFor(async () => (await dialogText(session)) === null, { what: 'the dialog to go' });

    // Search, open the game's page, put it into the cart.
    await waitForText(session, '(14 jeux)');
    await pageTitle(session, 'BrambleDock — Boutique');
    await tabTo(session, 'the search field', (f) => f.id === 'catalog-search');
    await typeKeys(session, 'Forge Tactics');
    await waitForText(session, '(1 jeux)');
    await tabTo(session, 'the card of Forge Tactics', (f) => f.label === 'Forge Tactics');
    await pressKeys(session, [KEY.enter]);
    await waitForFocus(session, 'the game page heading', heading('Forge Tactics'));
    await pageTitle(session, 'BrambleDock — Forge Tactics');
    await tabTo(session, '"Ajouter au panier"', button('Ajouter au panier'));
    await pressKeys(session, [KEY.enter]);
    await waitForToast(session, '« Forge Tactics » ajouté au panier');

    // Checkout while signed out leads to the form; sign in from it.
    await openEntryByKeyboard(session, 'Panier', 'Panier');
    await waitForFocus(session, 'the cart heading', heading('Panier'));
    await tabTo(session, 'the pay button', button('Passer au paiement 💳'));
    await pressKeys(session, [KEY.enter]);
    await waitForToast(session, 'Connectez-vous pour acheter');
    assert.equal(await session.execute("return document.querySelector('[role=status] [role=alert]')?.innerText;"), 'Connectez-vous pour acheter');
    await waitForFocus(session, 'the sign-in heading', heading('Connexion'));
    await keepScreenshot(session, 'error-notice.png');
    await pageTitle(session, 'BrambleDock — Connexion');
    await tabTo(session, 'the e-mail field', (f) => f.id === 'signin-email');
    await typeKeys(session, ADMIN.email);
    await pressKeys(session, [KEY.tab]);
    await typeKeys(session, ADMIN.password);
    await pressKeys(session, [KEY.enter]);
    await pageTitle(session, 'BrambleDock — Boutique');
    await waitFor(async () => (await session.bodyText()).includes('Admin'), { what: 'the Admin entry' });

    // Checkout signed in, then the library.
    await openEntryByKeyboard(session, 'Panier', 'Panier');
    await tabTo(session, 'the pay button', button('Passer au paiement 💳'));
    await pressKeys(session, [KEY.enter]);
    await waitForToast(session, 'Paiement accepté · 1 jeu(x) ajouté(s) à votre bibliothèque');
    await waitForFocus(session, 'the cart heading', heading('Panier'));
    await openEntryByKeyboard(session, 'Bibliothèque', 'Bibliothèque');
    await waitForText(session, 'Jouer');
    assert.ok((await session.bodyText()).includes('Forge Tactics'));

    // As an administrator: the game's price, saved on the server.
    await openEntryByKeyboard(session, 'Admin', 'Admin');
    await waitForFocus(session, 'the admin heading', heading('Gestion du catalogue'));
    await tabTo(session, '"Modifier Forge Tactics"', (f) => f.label === 'Modifier Forge Tactics');
    await pressKeys(session, [KEY.enter]);
    await waitForFocus(session, 'the editor heading', heading('✏️ Éditer : Forge Tactics'));
    await tabTo(session, 'the price field', (f) => f.tag === 'input' && f.type === 'number');
    await pressKeys(session, ['a'], [KEY.control]);
    await typeKeys(session, '7.5');
    await tabTo(session, 'the save button', button('💾 Enregistrer sur le serveur'));
    await pressKeys(session, [KEY.enter]);
    await waitForToast(session, '« Forge Tactics » enregistré sur le serveur');
    await waitForFocus(session, 'the admin heading', heading('Gestion du catalogue'));
    const row = await session.execute(
      "return [...document.querySelectorAll('main li')].find((li) => li.querySelector('p').innerText === 'Forge Tactics')?.innerText;",
    );
    assert.match(row, /7,50 €/);
  },
  { timeout: 240000 },
);

/** A catalogue far longer than the store draws at once, the same every run. */
function longCatalogue(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: i + 1,
    title: `Jeu ${i + 1}`,
    genre: 'Action',
    tags: ['Solo'],
    price: 5 + (i % 50),
    discount: 0,
    rating: 80,
    size: 2,
    color: 'from-indigo-900 via-purple-900 to-black',
    emoji: '🎮',
    description: `Jeu numéro ${i + 1}`,
  }));
}

journey('Tab goes on through a long catalogue of which only the cards in sight are drawn', async ({ standInStore, launch }) => {
  const COUNT = 300;
  const games = JSON.stringify(longCatalogue(COUNT));
  const store = await standInStore({ 'GET /api/games.php': () => ({ status: 200, body: games }) });
  const { session } = await launch({ storeUrl: store.url });
  await waitForText(session, `(${COUNT} jeux)`);
  const drawnCards = () => session.execute("return document.querySelectorAll('main article').length;");
  assert.ok((await drawnCards()) < COUNT / 2, 'the grid draws only what is in sight');

  // Each card is its cover then its cart button: far below the cards drawn at the start.
  await tabTo(session, 'the search field', (f) => f.id === 'catalog-search');
  await tabTo(session, 'the card of Jeu 90', (f) => f.label === 'Jeu 90', { limit: 200 });
  assert.ok((await drawnCards()) < COUNT / 2, 'the grid still draws only what is in sight');

  // Scrolled away from the focused card (with a wheel, say): the card leaves the page, the
  // focus stays in the grid, and Tab carries on with the cards drawn there.
  await session.execute("document.querySelector('main').scrollTop = 0;");
  await waitFor(async () => !(await session.execute('return !!document.querySelector(\'[aria-label="Jeu 90"]\');')), {
    what: 'the card of Jeu 90 to leave the page',
  });
  const holder = await focused(session);
  assert.notEqual(holder?.tag, 'body', 'the focus fell to the page');
  await pressKeys(session, [KEY.tab]);
  const next = await focused(session);
  assert.match(next?.label ?? '', /^Jeu \d+$/, `Tab went to ${JSON.stringify(next)}`);
});
