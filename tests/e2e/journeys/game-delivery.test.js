// Real games against the reference store: buy, install with a real bar that says when the
// store stops sending, pause, quit, resume after a restart, play, repair a changed file,
// uninstall from the keyboard alone; then an installed game started with the store gone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { auditScreen } from '../lib/axe.js';
import { journey, waitFor } from '../lib/index.js';
import { buyGames, endProcesses, gameFolder, processesIn, publishDemoPackage, publishSeededDemoGames, slowDoor } from '../lib/games.js';
import { addUser, dialogText, keepScreenshot, openEntry, press, pressFound, signIn, waitForText, waitForToast } from '../lib/interface.js';
import { KEY, focused, pressKeys, tabTo, waitForFocus } from '../lib/keyboard.js';

const STAR_FORGE = 1;
const ABYSSES = 3;
const account = { email: 'ines@example.org', username: 'Ines', password: 'ines password' };

/** Buys games for the account straight from the store, as another device would. */
async function signedInLibrary(session) {
  await press(session, 'Se connecter');
  await signIn(session, account.email, account.password);
  await waitForText(session, '(14 jeux)');
  await openEntry(session, 'Bibliothèque');
}

const jouer = (session) =>
  session.findByScript("return [...document.querySelectorAll('main button')].find((b) => b.innerText.trim() === 'Jouer') ?? null;");
const jouerEnabled = async (session) =>
  session.execute("return [...document.querySelectorAll('main button')].some((b) => b.innerText.trim() === 'Jouer' && !b.disabled);");

const pressInstall = (session) =>
  pressFound(
    session,
    'the install button',
    "return [...document.querySelectorAll('main button')].find((b) => b.innerText.trim().startsWith('Installer (')) ?? null;",
  );

async function manage(session, item) {
  await press(session, 'Gérer');
  await press(session, item, '[role=menuitem]');
}

const button = (text) => (f) => f.tag === 'button' && f.text === text;

/** The caption under the game's bar. */
const barCaption = (session) => session.execute("return document.querySelector('main [role=progressbar]')?.nextElementSibling?.textContent ?? null;");

/** Uninstalls from the keyboard alone: "Gérer", the menu, the question; once left with Escape, then answered. */
async function uninstallByKeyboard(session) {
  const askFromMenu = async () => {
    await tabTo(session, '"Gérer"', button('Gérer'), { backwards: true });
    await pressKeys(session, [KEY.enter]);
    await waitForFocus(session, 'the first item of the menu', button('Vérifier les fichiers'));
    await pressKeys(session, [KEY.arrowDown, KEY.arrowDown]);
    await waitForFocus(session, '"Désinstaller" in the menu', button('Désinstaller'));
    await pressKeys(session, [KEY.enter]);
    await waitFor(() => dialogText(session), { what: 'the uninstall question' });
  };

  await askFromMenu();
  assert.match(await dialogText(session), /Désinstaller « Star Forge » \?.*Le dossier du jeu sera supprimé\./s);
  // The safe answer has the focus, and Tab and Shift+Tab go round the two buttons only.
  await waitForFocus(session, '"Annuler"', (f) => f.inDialog && button('Annuler')(f));
  const seen = [];
  for (const backwards of [false, false, true]) {
    await pressKeys(session, [KEY.tab], backwards ? [KEY.shift] : []);
    const now = await focused(session);
    assert.ok(now?.inDialog, `Tab left the dialog for ${JSON.stringify(now)}`);
    seen.push(now.text);
  }
  assert.deepEqual(seen, ['Désinstaller', 'Annuler', 'Désinstaller']);
  await keepScreenshot(session, 'uninstall-dialog.png');
  assert.deepEqual(await auditScreen(session, 'library, uninstall question'), []);
  // Escape is "Annuler": nothing removed, the focus back on "Gérer".
  await pressKeys(session, [KEY.escape]);
  await waitFor(async () => (await dialogText(session)) === null, { what: 'the question to go' });
  await waitForFocus(session, '"Gérer"', button('Gérer'));

  await askFromMenu();
  await pressKeys(session, [KEY.tab]);
  await waitForFocus(session, '"Désinstaller" in the dialog', (f) => f.inDialog && button('Désinstaller')(f));
  await pressKeys(session, [KEY.enter]);
}

journey(
  'a game installs for real, resumes after a restart, plays, is repaired and uninstalled',
  async ({ referenceStore, launch, defer }) => {
    // The downloads go through a slow door (the store's --public-url), so the bar can be paused.
    const door = await slowDoor(4 * 1024 * 1024);
    defer(() => door.close());
    const served = await referenceStore({ serveArgs: ['--public-url', door.url] });
    door.target(served.port);
    await addUser(served, account);
    await publishDemoPackage(served, { id: STAR_FORGE, slug: 'star-forge', title: 'Star Forge', dataBytes: 24 * 1024 * 1024 });
    await buyGames(served, account, [STAR_FORGE]);

    const first = await launch({ storeUrl: served.url });
    await waitForText(first.session, '(14 jeux)');
    await signedInLibrary(first.session);
    await waitForText(first.session, 'Installer (');
    await pressInstall(first.session);
    await waitFor(async () => /\d+,\d \/ \d+,\d Mo · \d+,\d Mo\/s · /.test(await first.session.bodyText()), { what: 'the download bar' });
    await keepScreenshot(first.session, 'library-game-downloading.png');
    const failures = await auditScreen(first.session, 'library, downloading');
    // The store stops sending: the caption says it waits instead of keeping the last speed.
    door.hold(true);
    await waitFor(async () => (await barCaption(first.session))?.endsWith(' Mo · En attente du serveur…'), { what: 'the stalled caption' });
    await keepScreenshot(first.session, 'library-game-stalled.png');
    door.hold(false);
    await waitFor(async () => / Mo\/s/.test((await barCaption(first.session)) ?? ''), { what: 'the speed again' });
    await press(first.session, 'Pause');
    await waitForText(first.session, 'Reprendre');
    await waitFor(async () => (await barCaption(first.session))?.endsWith(' Mo · En pause'), { what: 'the paused caption' });
    await keepScreenshot(first.session, 'library-game-paused.png');
    assert.equal(await first.close(), 0);

    const second = await launch({ storeUrl: served.url, dataHome: first.dataHome });
    await waitForText(second.session, '(14 jeux)');
    await openEntry(second.session, 'Bibliothèque');
    await waitForText(second.session, 'Reprendre');
    await press(second.session, 'Reprendre');
    await waitForToast(second.session, '« Star Forge » est installé ✓', { timeout: 60000 });
    // The restart asked only for the rest of the file.
    assert.match(served.log(), /GET \/games\/\d+\/star-forge-1\.0\.0\.tar\.gz 206 range bytes=[1-9]\d*-$/m);
    await waitFor(() => jouerEnabled(second.session), { what: '"Jouer" to be enabled' });
    await keepScreenshot(second.session, 'library-game-installed.png');
    failures.push(...(await auditScreen(second.session, 'library, installed')));
    await press(second.session, 'Gérer');
    failures.push(...(await auditScreen(second.session, 'library, manage menu')));
    await press(second.session, 'Gérer');
    assert.deepEqual(failures, []);

    const folder = gameFolder(second, STAR_FORGE);
    second.session.click(await jouer(second.session));
    await waitFor(() => processesIn(folder).length > 0, { what: 'the demo game running in its folder' });
    endProcesses(processesIn(folder));

    fs.writeFileSync(path.join(folder, 'title.txt'), 'changed\n');
    await manage(second.session, 'Vérifier les fichiers');
    await waitForToast(second.session, 'Fichiers de « Star Forge » réparés (1)', { timeout: 60000 });
    assert.equal(fs.readFileSync(path.join(folder, 'title.txt'), 'utf8'), 'Star Forge\n');

    await uninstallByKeyboard(second.session);
    await waitForToast(second.session, '« Star Forge » a été désinstallé');
    assert.equal(fs.existsSync(folder), false);
    await waitForText(second.session, 'Installer (');
  },
  { timeout: 240000 },
);

journey('an installed game is listed and started with the store gone', async ({ referenceStore, launch }) => {
  const store = await referenceStore();
  await addUser(store, account);
  await publishDemoPackage(store, { id: STAR_FORGE, slug: 'star-forge', title: 'Star Forge' });
  await buyGames(store, account, [STAR_FORGE]);

  const first = await launch({ storeUrl: store.url });
  await waitForText(first.session, '(14 jeux)');
  await signedInLibrary(first.session);
  await pressInstall(first.session);
  await waitForToast(first.session, '« Star Forge » est installé ✓', { timeout: 60000 });
  assert.equal(await first.close(), 0);
  await store.close();

  const second = await launch({ storeUrl: store.url, dataHome: first.dataHome });
  await waitForText(second.session, 'Star Forge');
  await openEntry(second.session, 'Bibliothèque');
  await waitForText(second.session, 'Installé');
  await waitFor(() => jouerEnabled(second.session), { what: '"Jouer" to be enabled' });
  const folder = gameFolder(second, STAR_FORGE);
  second.session.click(await jouer(second.session));
  await waitFor(() => processesIn(folder).length > 0, { what: 'the demo game running in its folder' });
  endProcesses(processesIn(folder));
});

journey("the dev store's two demo games install and start", async ({ referenceStore, launch }) => {
  const store = await referenceStore();
  await addUser(store, account);
  await publishSeededDemoGames(store);
  await buyGames(store, account, [STAR_FORGE, ABYSSES]);

  const program = await launch({ storeUrl: store.url });
  await waitForText(program.session, '(14 jeux)');
  await signedInLibrary(program.session);
  for (const [id, title] of [
    [STAR_FORGE, 'Star Forge'],
    [ABYSSES, 'Abysses'],
  ]) {
    await pressFound(
      program.session,
      `${title} in the library`,
      "return [...document.querySelectorAll('main button')].find((b) => b.innerText.split('\\n').some((line) => line.trim() === arguments[0])) ?? null;",
      title,
    );
    await waitForText(program.session, 'Installer (');
    await pressInstall(program.session);
    await waitForToast(program.session, `« ${title} » est installé ✓`, { timeout: 60000 });
    await waitFor(() => jouerEnabled(program.session), { what: `"Jouer" for ${title}` });
    const folder = gameFolder(program, id);
    assert.equal(fs.readFileSync(path.join(folder, 'title.txt'), 'utf8'), `${title}\n`);
    await program.session.click(await jouer(program.session));
    await waitFor(() => processesIn(folder).length > 0, { what: `${title} running in its folder` });
    endProcesses(processesIn(folder));
  }
});
