// Catalogue administration against the reference store: create, edit, delete, and the
// answers for lost rights and an ended session.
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
  storeCommand,
  type,
  waitForNoText,
  waitForText,
  waitForToast,
} from '../lib/interface.js';

const ADMIN = { email: 'ines@example.org', username: 'Ines', password: 'ines password', admin: true };

async function signedInAdmin(referenceStore, launch) {
  const { store, session } = await launchWithAccount(referenceStore, launch, ADMIN);
  await press(session, 'Se connecter');
  await signIn(session, ADMIN.email, ADMIN.password);
  await waitFor(async () => (await sideEntries(session)).includes('Admin'), { what: 'the Admin entry' });
  await openEntry(session, 'Admin');
  await waitForText(session, '14 jeux · écrit directement dans la base serveur');
  return { store, session };
}

/** The text of the admin row of `title`. */
const rowText = (session, title) =>
  session.execute(
    "return [...document.querySelectorAll('main li')].find((li) => li.querySelector('p').innerText === arguments[0])?.innerText ?? null;",
    title,
  );

function pressInRow(session, title, tooltip) {
  return pressFound(
    session,
    `${tooltip} of ${title}`,
    "return [...document.querySelectorAll('main li')].find((li) => li.querySelector('p').innerText === arguments[0])?.querySelector(`[title='${arguments[1]}']`) ?? null;",
    title,
    tooltip,
  );
}

/** Sets the discount slider to `steps` of 5 % from the keyboard: Home, then the right arrow. */
async function slideDiscount(session, steps) {
  const slider = await session.find('input[type=range]');
  await session.command('POST', `/element/${slider}/value`, { text: `\uE011${'\uE014'.repeat(steps)}` });
}

journey('an administrator creates, edits and deletes a game', async ({ referenceStore, launch }) => {
  const { session } = await signedInAdmin(referenceStore, launch);
  await keepScreenshot(session, 'admin-list.png');

  await press(session, '➕ Nouveau jeu');
  await type(session, 'input[placeholder="Nom du jeu"]', '  Lanterne Fantôme ');
  await type(session, 'input[placeholder="Ex : RPG médiéval"]', 'Aventure nocturne');
  await type(session, 'textarea', 'Une lanterne, un manoir, des secrets.');
  await type(session, 'input[placeholder="Ex : Coop, puis Entrée"]', 'Mystère\uE007');
  await type(session, 'input[placeholder="Ex : Coop, puis Entrée"]', 'Solo\uE007');
  await type(session, 'input[type=number][step="0.01"]', '12');
  await press(session, '🛸');
  await waitForText(session, 'Aventure nocturne · 12,00 €');
  // Down to the live preview and the save button.
  await session.execute("const main = document.querySelector('main'); main.scrollTop = main.scrollHeight;");
  await keepScreenshot(session, 'admin-editor.png');
  await press(session, '💾 Enregistrer sur le serveur');
  await waitForToast(session, '« Lanterne Fantôme » enregistré sur le serveur');
  await waitForText(session, '15 jeux · écrit directement dans la base serveur');
  assert.match(await rowText(session, 'Lanterne Fantôme'), /Aventure nocturne · 1 Go · note 70%/);

  await openEntry(session, 'Boutique');
  await waitForText(session, '(15 jeux)');
  assert.ok(await session.find('article button[aria-label="Lanterne Fantôme"]'));

  await openEntry(session, 'Admin');
  await pressInRow(session, 'Lanterne Fantôme', 'Éditer');
  await waitForText(session, '✏️ Éditer : Lanterne Fantôme');
  await type(session, 'input[type=number][step="0.01"]', '20');
  await slideDiscount(session, 5);
  await waitForText(session, '25 %');
  await press(session, '💾 Enregistrer sur le serveur');
  await waitForToast(session, '« Lanterne Fantôme » enregistré sur le serveur');
  await waitFor(async () => /15,00 €\s+20,00 €/.test((await rowText(session, 'Lanterne Fantôme')) ?? ''), { what: 'both prices in the row' });

  await pressInRow(session, 'Lanterne Fantôme', 'Supprimer');
  assert.equal(
    await waitFor(() => session.command('GET', '/alert/text'), { what: 'the confirmation' }),
    'Supprimer « Lanterne Fantôme » du catalogue serveur ?',
  );
  await session.command('POST', '/alert/accept', {});
  await waitForToast(session, '« Lanterne Fantôme » supprimé du serveur');
  await waitForText(session, '14 jeux · écrit directement dans la base serveur');
  assert.equal(await rowText(session, 'Lanterne Fantôme'), null);
});

journey('an administrator demoted meanwhile loses the Admin entry', async ({ referenceStore, launch }) => {
  const { store, session } = await signedInAdmin(referenceStore, launch);
  await storeCommand(store, ['user', 'admin', '--email', ADMIN.email, 'off']);
  await pressInRow(session, 'Gambit Royal', 'Éditer');
  await press(session, '💾 Enregistrer sur le serveur');
  await waitForToast(session, 'Vos droits administrateur ont été révoqués');
  await waitForText(session, '(14 jeux)');
  await waitFor(async () => !(await sideEntries(session)).includes('Admin'), { what: 'the Admin entry to go' });
  assert.match(await session.execute("return document.querySelector('header').innerText;"), /Ines/);
});

journey('an ended session is told to sign in again', async ({ referenceStore, launch }) => {
  const { store, session } = await signedInAdmin(referenceStore, launch);
  await storeCommand(store, ['session', 'expire', '--email', ADMIN.email]);
  await pressInRow(session, 'Gambit Royal', 'Supprimer');
  await waitFor(() => session.command('GET', '/alert/text'), { what: 'the confirmation' });
  await session.command('POST', '/alert/accept', {});
  await waitForToast(session, 'Session expirée — reconnectez-vous');
  await waitForNoText(session, 'Gestion du catalogue');
  await waitFor(async () => /Se connecter/.test(await session.execute("return document.querySelector('header').innerText;")), {
    what: 'nobody signed in',
  });
  assert.ok(!(await sideEntries(session)).includes('Admin'));
});
