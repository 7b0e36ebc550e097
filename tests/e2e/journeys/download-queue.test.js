// The download queue and the bandwidth limit in the real window: two games queued under a
// limit set in "Paramètres", the second moved first, the rate following a limit changed
// during the transfer, the program quit mid-transfer and started again: the queue goes on
// in the new order and both games end installed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { auditScreen } from '../lib/axe.js';
import { journey, waitFor } from '../lib/index.js';
import { buyGames, gameFolder, publishDemoPackage } from '../lib/games.js';
import { addUser, openEntry, press, pressFound, signIn, waitForText, waitForToast } from '../lib/interface.js';

const STAR_FORGE = 1;
const ABYSSES = 3;
const MB = 1e6;
const account = { email: 'lea@example.org', username: 'Lea', password: 'lea password' };

const partialFile = (program, id) => path.join(path.dirname(gameFolder(program, id)), '.partial', `${id}.package`);
const sizeOf = (file) => (fs.existsSync(file) ? fs.statSync(file).size : 0);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Bytes a second written to the partial file over `ms`. */
async function rateOf(file, ms) {
  const before = sizeOf(file);
  const start = Date.now();
  await sleep(ms);
  return (sizeOf(file) - before) / ((Date.now() - start) / 1000);
}

/** The titles of the "Téléchargements" panel, in its order. */
const queued = (session) =>
  session.execute(
    "return [...document.querySelectorAll('section[aria-labelledby=downloads-heading] li')].map((li) => li.querySelector('span').innerText.trim());",
  );

async function setLimit(session, limit) {
  await openEntry(session, 'Paramètres');
  await waitForText(session, 'Limite de débit (Mo/s)');
  await session.execute(
    "const input = document.querySelector('input[name=limit]'); input.value = arguments[0]; input.dispatchEvent(new Event('input', { bubbles: true }));",
    limit,
  );
  await press(session, 'Enregistrer');
  await waitForToast(session, 'Paramètres enregistrés');
}

const pickGame = (session, title) =>
  pressFound(
    session,
    `${title} in the library`,
    "return [...document.querySelectorAll('main button')].find((b) => b.innerText.split('\\n').some((line) => line.trim() === arguments[0])) ?? null;",
    title,
  );
const pressInstall = (session) =>
  pressFound(
    session,
    'the install button',
    "return [...document.querySelectorAll('main button')].find((b) => b.innerText.trim().startsWith('Installer (')) ?? null;",
  );

journey(
  'two games queue under a limit, reorder, survive a restart and install in the new order',
  async ({ referenceStore, launch }) => {
    const store = await referenceStore();
    await addUser(store, account);
    for (const [id, slug, title] of [
      [STAR_FORGE, 'star-forge', 'Star Forge'],
      [ABYSSES, 'abysses', 'Abysses'],
    ])
      await publishDemoPackage(store, { id, slug, title, dataBytes: 12 * 1024 * 1024 });
    await buyGames(store, account, [STAR_FORGE, ABYSSES]);

    const first = await launch({ storeUrl: store.url });
    const { session } = first;
    await waitForText(session, '(14 jeux)');
    await press(session, 'Se connecter');
    await signIn(session, account.email, account.password);
    await waitForText(session, '(14 jeux)');

    await setLimit(session, '1');
    const failures = await auditScreen(session, 'settings');

    await openEntry(session, 'Bibliothèque');
    for (const title of ['Star Forge', 'Abysses']) {
      await pickGame(session, title);
      await waitForText(session, 'Installer (');
      await pressInstall(session);
    }
    await waitFor(async () => (await queued(session)).length === 2, { what: 'two games in the queue' });
    await waitForText(session, 'En attente');
    // One transfer at a time: the second waits.
    assert.equal(sizeOf(partialFile(first, ABYSSES)), 0);
    const slow = await rateOf(partialFile(first, STAR_FORGE), 2500);
    console.log(`rate under a 1 Mo/s limit: ${(slow / MB).toFixed(2)} Mo/s`);
    assert.ok(slow > 0.6 * MB && slow < 1.4 * MB, `about 1 Mo/s, not ${slow}`);

    await press(session, 'En premier', 'button[aria-label="En premier Abysses"]');
    await waitFor(async () => (await queued(session))[0] === 'Abysses', { what: 'Abysses first' });
    failures.push(...(await auditScreen(session, 'library, two games queued')));

    // Raised during the transfer: the rate follows within a second or so.
    await setLimit(session, '3');
    const fast = await rateOf(partialFile(first, STAR_FORGE), 2000);
    console.log(`rate under a 3 Mo/s limit: ${(fast / MB).toFixed(2)} Mo/s`);
    assert.ok(fast > 2 * MB && fast < 4 * MB, `about 3 Mo/s, not ${fast}`);
    const cutAt = sizeOf(partialFile(first, STAR_FORGE));
    assert.ok(cutAt < 12 * 1024 * 1024, 'Star Forge still downloading when the program ends');
    assert.equal(await first.close(), 0);
    assert.deepEqual(failures, []);

    // Started again: Abysses, now first, goes first; Star Forge waits with what it had.
    const second = await launch({ storeUrl: store.url, dataHome: first.dataHome });
    await waitFor(() => sizeOf(partialFile(second, ABYSSES)) > 0, { what: 'Abysses downloading after the restart' });
    assert.ok(sizeOf(partialFile(second, STAR_FORGE)) >= cutAt * 0.9, 'Star Forge keeps its partial file');
    await waitForText(second.session, '(14 jeux)');
    await openEntry(second.session, 'Bibliothèque');
    await waitFor(async () => (await queued(second.session)).join(',') === 'Abysses,Star Forge', { what: 'the queue in the new order' });

    await setLimit(second.session, '');
    await waitFor(() => fs.existsSync(path.join(gameFolder(second, ABYSSES), 'title.txt')), { what: 'Abysses installed', timeout: 60000 });
    await waitFor(() => fs.existsSync(path.join(gameFolder(second, STAR_FORGE), 'title.txt')), { what: 'Star Forge installed', timeout: 60000 });
    // Star Forge asked only for the rest of its file.
    assert.match(store.log(), /GET \/games\/\d+\/star-forge-1\.0\.0\.tar\.gz 206 range bytes=[1-9]\d*-$/m);
  },
  { timeout: 180000 },
);
