// A second library folder: added in "Paramètres" (its free space shown), a game moved there,
// started from its new folder and found there again after a restart. Run as root, the second
// folder is a file system of its own (a tmpfs mounted for the journey), so the move really
// crosses file systems; otherwise it is a second folder on the same one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { auditScreen } from '../lib/axe.js';
import { journey, tempDir, waitFor } from '../lib/index.js';
import { buyGames, endProcesses, gameFolder, processesIn, publishDemoPackage } from '../lib/games.js';
import { addUser, keepScreenshot, openEntry, press, pressFound, signIn, waitForText, waitForToast } from '../lib/interface.js';

const STAR_FORGE = 1;
const account = { email: 'ines@example.org', username: 'Ines', password: 'ines password' };

/** A second folder, on a file system of its own when the journey may mount one. */
function secondFolder() {
  const folder = tempDir('brambledock-disk-');
  if (process.getuid?.() !== 0) {
    console.log('game-folders: not root, the second folder is on the same file system');
    return { folder, remove: () => {} };
  }
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=256m,mode=0755', 'tmpfs', folder]);
  return { folder, mounted: true, remove: () => execFileSync('umount', [folder]) };
}

const jouerEnabled = (session) =>
  session.execute("return [...document.querySelectorAll('main button')].some((b) => b.innerText.trim() === 'Jouer' && !b.disabled);");

async function openStarForge(session) {
  await openEntry(session, 'Bibliothèque');
  await pressFound(
    session,
    'Star Forge in the library',
    "return [...document.querySelectorAll('main button')].find((b) => b.innerText.includes('Star Forge')) ?? null;",
  );
}

journey(
  'a game moved to a second library folder starts from there and stays there',
  async ({ referenceStore, launch }) => {
    const disk = secondFolder();
    try {
      const store = await referenceStore();
      await addUser(store, account);
      await publishDemoPackage(store, { id: STAR_FORGE, slug: 'star-forge', title: 'Star Forge', dataBytes: 4_000_000 });
      await buyGames(store, account, [STAR_FORGE]);

      const first = await launch({ storeUrl: store.url });
      await waitForText(first.session, '(14 jeux)');
      await press(first.session, 'Se connecter');
      await signIn(first.session, account.email, account.password);
      await waitForText(first.session, '(14 jeux)');
      await openStarForge(first.session);
      await pressFound(
        first.session,
        'the install button',
        "return [...document.querySelectorAll('main button')].find((b) => b.innerText.trim().startsWith('Installer (')) ?? null;",
      );
      await waitForToast(first.session, '« Star Forge » est installé ✓', { timeout: 60000 });
      const before = gameFolder(first, STAR_FORGE);
      assert.ok(fs.existsSync(before), 'installed in the data folder first');

      // The folder added from "Paramètres", its free space shown; a relative path refused.
      await openEntry(first.session, 'Paramètres');
      await waitForText(first.session, 'Dossiers de bibliothèque');
      const fill = (text) =>
        first.session.execute(
          "const input = document.querySelector('input[name=newFolder]'); input.value = arguments[0]; input.dispatchEvent(new Event('input', { bubbles: true }));",
          text,
        );
      await fill('disque');
      await press(first.session, 'Ajouter');
      await waitForText(first.session, 'Indiquez le chemin complet du dossier (absolu)');
      await fill(disk.folder);
      await press(first.session, 'Ajouter');
      await waitForToast(first.session, 'Dossier ajouté');
      const shown = await first.session.execute("return document.querySelector('section[aria-labelledby=folders-heading]').innerText;");
      assert.ok(shown.includes(disk.folder), shown);
      assert.match(shown, /Go libres · Aucun jeu/);
      assert.match(shown, /Go libres · 1 jeu/);

      await pressFound(first.session, 'the move button', 'return document.querySelector(\'button[aria-label="Déplacer Star Forge"]\');');
      await waitForToast(first.session, 'Star Forge a été déplacé', { timeout: 60000 });
      const after = path.join(disk.folder, 'games', String(STAR_FORGE));
      assert.ok(fs.existsSync(path.join(after, '.brambledock-game.json')), 'the game in its new folder');
      assert.equal(fs.existsSync(before), false, 'and no longer in the old one');
      assert.equal(fs.existsSync(path.join(first.dataHome, 'com.ashgrove.tidelark', 'game-move.json')), false);
      if (disk.mounted) assert.notEqual(fs.statSync(after).dev, fs.statSync(first.dataHome).dev, 'another file system');
      await keepScreenshot(first.session, 'settings-library-folders.png');
      const failures = await auditScreen(first.session, 'settings, two library folders');

      // Started from its new folder.
      await openStarForge(first.session);
      await waitFor(() => jouerEnabled(first.session), { what: '"Jouer" for the moved game' });
      await press(first.session, 'Jouer');
      await waitForText(first.session, 'En cours');
      await waitFor(() => processesIn(after).length > 0, { what: 'the game running in its new folder' });
      await press(first.session, 'Arrêter');
      await waitFor(() => processesIn(after).length === 0, { what: 'the game ended', timeout: 20000 });
      assert.equal(await first.close(), 0);

      // The next start finds it there.
      const second = await launch({ storeUrl: store.url, dataHome: first.dataHome });
      await waitForText(second.session, 'Star Forge');
      await openStarForge(second.session);
      await waitFor(() => jouerEnabled(second.session), { what: '"Jouer" after a restart' });
      failures.push(...(await auditScreen(second.session, 'library, game in a second folder')));
      assert.deepEqual(failures, []);
      assert.equal(await second.close(), 0);
      endProcesses(processesIn(after));
    } finally {
      disk.remove();
    }
  },
  { timeout: 180000 },
);
