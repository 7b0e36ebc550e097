// An installed game updated along a signed patch: 1.0.0 installed from the window, 1.1.0
// published with a patch made by make-patch; the library offers "Mettre à jour (<size>)", the
// store sends the patch and not the package, "Jouer" starts 1.1.0, and a save kept in the
// game's folder is still there.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { auditScreen } from '../lib/axe.js';
import { journey, waitFor } from '../lib/index.js';
import { buyGames, endProcesses, gameFolder, processesIn, publishDemoPackage, publishDemoPatch } from '../lib/games.js';
import { addUser, keepScreenshot, openEntry, press, pressFound, signIn, waitForText, waitForToast } from '../lib/interface.js';

const STAR_FORGE = 1;
const account = { email: 'jade@example.org', username: 'Jade', password: 'jade password' };

const jouerEnabled = (session) =>
  session.execute("return [...document.querySelectorAll('main button')].some((b) => b.innerText.trim() === 'Jouer' && !b.disabled);");

/** The page's size text ("< 0,1 Mo", "3,5 Mo"): what the update button must name. */
const sizeText = (bytes) => (bytes < 100_000 ? '< 0,1 Mo' : `${(bytes / 1e6).toFixed(1).replace('.', ',')} Mo`);

journey(
  'an installed game updates along a patch, keeps its saves, and plays the new version',
  async ({ referenceStore, launch }) => {
    const store = await referenceStore();
    await addUser(store, account);
    const data = crypto.randomBytes(4_000_000);
    const v1 = await publishDemoPackage(store, { id: STAR_FORGE, slug: 'star-forge', title: 'Star Forge', version: '1.0.0', data });
    await buyGames(store, account, [STAR_FORGE]);

    const program = await launch({ storeUrl: store.url });
    const { session } = program;
    await waitForText(session, '(14 jeux)');
    await press(session, 'Se connecter');
    await signIn(session, account.email, account.password);
    await waitForText(session, '(14 jeux)');
    await openEntry(session, 'Bibliothèque');
    await pressFound(
      session,
      'the install button',
      "return [...document.querySelectorAll('main button')].find((b) => b.innerText.trim().startsWith('Installer (')) ?? null;",
    );
    await waitForToast(session, '« Star Forge » est installé ✓', { timeout: 60000 });
    const folder = gameFolder(program, STAR_FORGE);
    // What the game writes while the player plays 1.0.0.
    fs.mkdirSync(path.join(folder, 'saves'), { recursive: true });
    fs.writeFileSync(path.join(folder, 'saves', 'slot1.sav'), 'niveau 3\n');

    // A few scattered bytes changed and a block replaced, so that the patch weighs a few hundred kB.
    const changed = Buffer.from(data);
    for (const at of [10, 1_500_000, 3_999_000]) changed[at] ^= 0xff;
    crypto.randomBytes(300_000).copy(changed, 2_000_000);
    const v2 = await publishDemoPackage(store, { id: STAR_FORGE, slug: 'star-forge', title: 'Star Forge', version: '1.1.0', data: changed });
    const patchBytes = await publishDemoPatch(store, { id: STAR_FORGE, slug: 'star-forge', from: v1, to: v2 });
    assert.ok(patchBytes < fs.statSync(v2.archive).size / 10, `a patch of ${patchBytes} bytes`);

    // The library asks again each time it is shown.
    await openEntry(session, 'Boutique');
    await openEntry(session, 'Bibliothèque');
    await waitForText(session, 'Mise à jour disponible');
    const label = `Mettre à jour (${sizeText(patchBytes)})`;
    await waitForText(session, label);
    await keepScreenshot(session, 'library-update-offered.png');
    const failures = await auditScreen(session, 'library, update offered');
    const logBefore = store.log().length;
    await press(session, label);
    await waitForToast(session, '« Star Forge » est à jour (version 1.1.0) ✓', { timeout: 60000 });

    const served = store.log().slice(logBefore);
    assert.match(served, /GET \/game-patches\/\S+ 200/, served);
    assert.doesNotMatch(served, /GET \/games\/\S+ 20[06]/, served);
    assert.equal(fs.readFileSync(path.join(folder, 'version.txt'), 'utf8'), '1.1.0\n');
    assert.equal(fs.readFileSync(path.join(folder, 'saves', 'slot1.sav'), 'utf8'), 'niveau 3\n');
    await waitForText(session, 'Gérer');
    assert.equal(await session.execute("return document.body.innerText.includes('Mise à jour disponible');"), false);

    await waitFor(() => jouerEnabled(session), { what: '"Jouer" to be enabled' });
    await press(session, 'Jouer');
    try {
      await waitFor(() => processesIn(folder).length > 0, { what: 'the game running in its folder' });
      // The demo game shows the version.txt of the folder it starts in.
      const [pid] = processesIn(folder);
      assert.equal(fs.readFileSync(path.join(`/proc/${pid}/cwd`, 'version.txt'), 'utf8'), '1.1.0\n');
      assert.ok(fs.readlinkSync(`/proc/${pid}/exe`).startsWith(folder), 'the installed program runs');
    } finally {
      endProcesses(processesIn(folder));
    }
    assert.deepEqual(failures, []);
  },
  { timeout: 180000 },
);
