// A real game played from the library: "Jouer" becomes "En cours" and "Arrêter", which ends
// it; the session's play time is shown and kept; the library sorted and filtered; and a game
// still running when the store quits keeps running with its session closed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { auditScreen } from '../lib/axe.js';
import { journey, waitFor } from '../lib/index.js';
import { buyGames, endProcesses, gameFolder, processesIn, publishDemoPackage } from '../lib/games.js';
import { addUser, keepScreenshot, openEntry, press, pressFound, signIn, waitForText, waitForToast } from '../lib/interface.js';

const STAR_FORGE = 1;
const ABYSSES = 3;
const account = { email: 'lea@example.org', username: 'Lea', password: 'lea password' };

const jouerEnabled = (session) =>
  session.execute("return [...document.querySelectorAll('main button')].some((b) => b.innerText.trim() === 'Jouer' && !b.disabled);");

/** The library's entries, top to bottom. */
const listed = (session) =>
  session.execute(
    "const heading = [...document.querySelectorAll('main h2')].find((h) => h.textContent.startsWith('Bibliothèque ('));" +
      "return [...heading.parentElement.querySelectorAll('button')].map((b) => b.innerText.replace(/\\s+/g, ' ').trim());",
  );

/** Picks `value` in the select labelled `label`, as the player would with the list open. */
const choose = (session, label, value) =>
  session.execute(
    "const field = [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(arguments[0])).querySelector('select');" +
      "field.value = arguments[1]; field.dispatchEvent(new Event('change', { bubbles: true })); return field.value;",
    label,
    value,
  );

const details = (session) =>
  session.execute("return [...document.querySelectorAll('main p')].find((p) => p.textContent === 'Détails').parentElement.innerText;");

const record = (program) => {
  const file = path.join(program.dataHome, 'com.ashgrove.tidelark', 'play', `${STAR_FORGE}.json`);
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
};

journey(
  'a game plays, is stopped, shows its play time, and the library sorts and filters',
  async ({ referenceStore, launch }) => {
    const store = await referenceStore();
    await addUser(store, account);
    await publishDemoPackage(store, { id: STAR_FORGE, slug: 'star-forge', title: 'Star Forge' });
    await buyGames(store, account, [STAR_FORGE, ABYSSES]);

    const first = await launch({ storeUrl: store.url });
    await waitForText(first.session, '(14 jeux)');
    await press(first.session, 'Se connecter');
    await signIn(first.session, account.email, account.password);
    await waitForText(first.session, '(14 jeux)');
    await openEntry(first.session, 'Bibliothèque');
    await pressFound(
      first.session,
      'Star Forge in the library',
      "return [...document.querySelectorAll('main button')].find((b) => b.innerText.includes('Star Forge')) ?? null;",
    );
    await pressFound(
      first.session,
      'the install button',
      "return [...document.querySelectorAll('main button')].find((b) => b.innerText.trim().startsWith('Installer (')) ?? null;",
    );
    await waitForToast(first.session, '« Star Forge » est installé ✓', { timeout: 60000 });
    await waitFor(() => jouerEnabled(first.session), { what: '"Jouer" to be enabled' });
    assert.match(await details(first.session), /Temps de jeu\s+0 min\s+Dernière partie\s+Jamais lancé\s*$/);

    const folder = gameFolder(first, STAR_FORGE);
    await press(first.session, 'Jouer');
    await waitForText(first.session, 'En cours');
    await waitFor(() => processesIn(folder).length > 0, { what: 'the demo game running in its folder' });
    assert.equal(await jouerEnabled(first.session), false);
    assert.ok(record(first).open, 'the session under way is on disk');
    await keepScreenshot(first.session, 'library-game-running.png');
    const failures = await auditScreen(first.session, 'library, game running');
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await press(first.session, 'Arrêter');
    await waitFor(() => jouerEnabled(first.session), { what: '"Jouer" back once the game ended', timeout: 20000 });
    await waitFor(() => processesIn(folder).length === 0, { what: 'the demo game ended' });
    assert.match(await details(first.session), /Temps de jeu\s+moins d’une minute\s+Dernière partie\s+aujourd’hui\s*$/);
    const played = record(first);
    assert.equal(played.sessions, 1);
    assert.ok(played.total_seconds >= 3 && played.total_seconds < 60, `played ${played.total_seconds} s`);
    assert.equal(played.open, undefined);

    // Sort and filter: Abysses (no package here) and Star Forge (installed, played).
    const entries = await listed(first.session);
    assert.equal(entries.length, 2);
    assert.match(entries[0], /Star Forge/);
    await choose(first.session, 'Trier par', 'title');
    assert.match((await listed(first.session))[0], /Abysses/);
    await choose(first.session, 'Trier par', 'playTime');
    assert.match((await listed(first.session))[0], /Star Forge/);
    await choose(first.session, 'Étiquette', 'Survie');
    await waitFor(async () => (await listed(first.session)).length === 1, { what: 'the games tagged "Survie" alone' });
    assert.match((await listed(first.session))[0], /Abysses/);
    await choose(first.session, 'Étiquette', '');
    await press(first.session, 'Installés', 'label');
    await waitFor(async () => (await listed(first.session)).length === 1, { what: 'the installed games alone' });
    assert.match((await listed(first.session))[0], /Star Forge/);
    failures.push(...(await auditScreen(first.session, 'library, sorted and filtered')));
    assert.deepEqual(failures, []);

    // The store quits with the game running: the game stays, its session closes.
    await press(first.session, 'Jouer');
    await waitForText(first.session, 'En cours');
    await waitFor(() => processesIn(folder).length > 0, { what: 'the demo game running again' });
    assert.equal(await first.close(), 0);
    try {
      assert.ok(processesIn(folder).length > 0, 'the game outlives the store');
      assert.equal(record(first).sessions, 2);
      assert.equal(record(first).open, undefined);

      // The choice was remembered.
      const second = await launch({ storeUrl: store.url, dataHome: first.dataHome });
      await waitForText(second.session, 'Star Forge');
      await openEntry(second.session, 'Bibliothèque');
      await waitFor(async () => (await listed(second.session)).length === 1, { what: 'the remembered filter' });
      assert.equal(await second.session.execute("return document.querySelector('main input[type=checkbox]').checked;"), true);
    } finally {
      endProcesses(processesIn(folder));
    }
  },
  { timeout: 180000 },
);
