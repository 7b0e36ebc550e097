// axe-core over every screen of the real window, against the reference store: no
// violation of impact "serious" or "critical" anywhere; the count of all of them is
// printed per screen.
import assert from 'node:assert/strict';

import { journey, waitFor } from '../lib/index.js';
import { auditScreen } from '../lib/axe.js';
import { KEY, pressKeys } from '../lib/keyboard.js';
import {
  addUser,
  dialogText,
  keepScreenshot,
  openEntry,
  openUserMenu,
  press,
  pressFound,
  sideEntries,
  signIn,
  waitForText,
  waitForToast,
} from '../lib/interface.js';
import { publishStandIn } from '../lib/releases.js';

const ADMIN = { email: 'ines@example.org', username: 'Ines', password: 'ines password', admin: true };

journey(
  'every screen passes axe-core without a serious or critical violation',
  async ({ referenceStore, launch }) => {
    const store = await referenceStore();
    await addUser(store, ADMIN);
    await publishStandIn(store, '0.2.0');
    const { session } = await launch({ storeUrl: store.url });
    const failures = [];
    const audit = async (screen) => failures.push(...(await auditScreen(session, screen)));

    await waitFor(() => dialogText(session), { what: 'the update offer' });
    await audit('update dialog');
    await press(session, 'Plus tard');

    await waitForText(session, '(14 jeux)');
    await audit('store');

    await openEntry(session, 'Panier');
    await waitForText(session, 'Votre panier est vide.');
    await audit('empty cart');

    await openEntry(session, 'Boutique');
    await pressFound(session, 'the cover of Star Forge', 'return document.querySelector(\'article button[aria-label="Star Forge"]\');');
    await waitForText(session, '← Retour au catalogue');
    await audit('game page');
    await press(session, 'Ajouter au panier');
    await waitForToast(session, '« Star Forge » ajouté au panier');

    await openEntry(session, 'Panier');
    await waitForText(session, 'Passer au paiement 💳');
    await audit('cart with lines');

    await press(session, 'Se connecter');
    await waitForText(session, 'Se souvenir de mon email');
    await audit('sign-in (Connexion)');
    await press(session, 'Inscription');
    await waitForText(session, 'Créer un compte');
    await audit('sign-in (Inscription)');
    await press(session, 'Connexion');
    await signIn(session, ADMIN.email, ADMIN.password);
    await waitFor(async () => (await sideEntries(session)).includes('Admin'), { what: 'the Admin entry' });

    await openUserMenu(session, ADMIN.username);
    await waitForText(session, 'Se déconnecter');
    await audit('user menu open');
    await keepScreenshot(session, 'user-menu.png');
    await pressKeys(session, [KEY.escape]);
    await waitFor(async () => !(await session.bodyText()).includes('Se déconnecter'), { what: 'the menu to close' });

    await openEntry(session, 'Panier');
    await press(session, 'Passer au paiement 💳');
    await waitForToast(session, 'Paiement accepté · 1 jeu(x) ajouté(s) à votre bibliothèque');
    await openEntry(session, 'Bibliothèque');
    await waitForText(session, 'Jouer');
    await audit('library');

    await openEntry(session, 'Admin');
    await waitForText(session, '14 jeux · écrit directement dans la base serveur');
    await audit('admin list');
    await pressFound(session, 'Modifier Star Forge', 'return document.querySelector(\'main button[aria-label="Modifier Star Forge"]\');');
    await waitForText(session, '✏️ Éditer : Star Forge');
    await audit('admin editor');

    assert.deepEqual(failures, []);
  },
  { timeout: 240000 },
);
