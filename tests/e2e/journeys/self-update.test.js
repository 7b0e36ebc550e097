// The self-update in the real program against the reference store: brambledock built as
// 0.1.1 finds 0.2.0 (built and signed during this run), offers it, and installs it over
// its own executable, or refuses a release that fails verification and keeps running.
// The program always runs from a copy in a writable folder, never from the build output.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { before } from 'node:test';

import { commandLine, endProcess, executableOf, journey, processesWith, tempDir, waitFor } from '../lib/index.js';
import { dialogButtons, dialogText, installRefusal, keepScreenshot, openEntry, press, waitForText, waitForToast } from '../lib/interface.js';
import { run } from '../lib/command.js';
import { installedCopy, publishRelease, sha256, signingKey, signRelease, updateBuilds, updatesAnswered } from '../lib/releases.js';

const NOTES = 'Nouveautés de la 0.2.0 :\n- la mise à jour depuis le programme\n- des corrections';
const FAILED = 'Échec de la mise à jour — réessayez plus tard';

let programs; // { '0.1.1': path, '0.2.0': path }
let key; // the key both builds trust
let release; // { file, signature }: 0.2.0 as an operator publishes it

before(
  async () => {
    ({ programs, key } = await updateBuilds());
    release = await signedCopy(programs['0.2.0'], key, 'version:0.2.0');
  },
  // Two builds of the program; a first run on a fresh tree compiles it all.
  { timeout: 60 * 60 * 1000 },
);

/** A copy of `file` in a folder of its own, named as the release is published. */
function releaseCopy(file, change = (bytes) => bytes) {
  const copy = path.join(tempDir('brambledock-release-'), 'brambledock');
  fs.writeFileSync(copy, change(fs.readFileSync(file)));
  return copy;
}

/** A copy of `file` signed with `signingKeyPair` for `trustedComment`: { file, signature }. */
async function signedCopy(file, signingKeyPair, trustedComment) {
  const copy = releaseCopy(file);
  return { file: copy, signature: await signRelease(copy, signingKeyPair, trustedComment) };
}

async function storeOffering(referenceStore, published = release, version = '0.2.0') {
  const store = await referenceStore();
  await publishRelease(store, { version, notes: NOTES, ...published });
  return store;
}

async function launchInstalled(launch, store, options = {}) {
  const binary = installedCopy(programs['0.1.1']);
  const program = await launch({ storeUrl: store.url, binary, ...options });
  await waitFor(() => dialogText(program.session), { what: 'the update offer' });
  return { program, binary };
}

/**
 * Presses "Mettre à jour" and reads the buttons as the first redraw after the press left them.
 * A refused release can come back before a timer would fire, so the redraw itself is observed.
 */
function pressInstall(session) {
  return session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const dialog = document.querySelector('[role=dialog]');
    const buttons = () => [...dialog.querySelectorAll('button')].map((b) => [b.innerText.trim(), b.disabled]);
    const observer = new MutationObserver(() => {
      observer.disconnect();
      done(buttons());
    });
    observer.observe(dialog, { subtree: true, childList: true, characterData: true, attributes: true });
    [...dialog.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Mettre à jour').click();
  `);
}

journey('a program built as 0.1.1 offers the published 0.2.0 with its notes', async ({ referenceStore, launch }) => {
  const store = await storeOffering(referenceStore);
  const { program } = await launchInstalled(launch, store);
  const text = await dialogText(program.session);
  assert.ok(text.startsWith('Mise à jour disponible 🎉\nLa version 0.2.0 est disponible.\n'), text);
  // The notes keep their line breaks: one drawn line per line of text. (WebKit's innerText
  // drops the breaks of pre-line text, so the lines are counted from the layout.)
  const notes = await program.session.execute(`
    const box = document.querySelector('[role=dialog] > p + div');
    const range = document.createRange();
    range.selectNodeContents(box);
    return { text: box.textContent, lines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size };
  `);
  assert.deepEqual(notes, { text: NOTES, lines: 3 });
  assert.deepEqual(await dialogButtons(program.session), [
    ['Plus tard', false],
    ['Mettre à jour', false],
    ['Ignorer cette version', false],
  ]);
  // The offer sits over the store, which shows behind the dimming layer.
  assert.ok((await program.session.bodyText()).includes('Boutique'));
  await keepScreenshot(program.session, 'update-dialog.png');
});

journey('"Plus tard" closes the offer for this run; the next start offers it again', async ({ referenceStore, launch }) => {
  const store = await storeOffering(referenceStore);
  const { program, binary } = await launchInstalled(launch, store);
  await press(program.session, 'Plus tard');
  await waitFor(async () => (await dialogText(program.session)) === null, { what: 'the offer to close' });
  // Going round the views reloads the catalogue, not the offer.
  await openEntry(program.session, 'Bibliothèque');
  await openEntry(program.session, 'Boutique');
  await waitForText(program.session, '(14 jeux)');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await dialogText(program.session), null);
  assert.equal(updatesAnswered(store, 200), 1);
  assert.equal(await program.close(), 0);

  const again = await launch({ storeUrl: store.url, binary, dataHome: program.dataHome });
  await waitFor(() => dialogText(again.session), { what: 'the offer on the next start' });
});

journey(
  '"Mettre à jour" installs 0.2.0 over the executable, which comes back with the same arguments and offers nothing',
  async ({ referenceStore, launch, defer }) => {
    const store = await storeOffering(referenceStore);
    const marker = `--e2e-update=${crypto.randomUUID()}`;
    const { program, binary } = await launchInstalled(launch, store, { args: [marker] });
    const oldPid = program.pid;
    const oldArgs = commandLine(oldPid).slice(1);

    assert.deepEqual(await pressInstall(program.session), [
      ['Plus tard', true],
      ['Installation...', true],
      ['Ignorer cette version', true],
    ]);
    assert.equal(await program.exitCode({ timeout: 60000 }), 0);
    assert.equal(sha256(binary), sha256(programs['0.2.0']), 'the executable on disk is the 0.2.0 release');

    // The successor: the replaced executable with the same arguments. Started for automation
    // like its predecessor, it waits for a driver; what it runs and how is read from /proc.
    const newPid = await waitFor(() => processesWith(marker).find((pid) => pid !== oldPid), { what: 'the new instance' });
    defer(() => endProcess(newPid));
    assert.equal(executableOf(newPid), binary);
    assert.deepEqual(commandLine(newPid).slice(1), oldArgs);
    await endProcess(newPid);

    // The replaced executable under a fresh session: 0.2.0, and nothing newer to offer.
    const checked = updatesAnswered(store, 200);
    const updated = await launch({ storeUrl: store.url, binary, dataHome: program.dataHome });
    const version = await updated.session.executeAsync(
      `const done = arguments[0]; window.__BRAMBLE_INTERNALS__.invoke('plugin:app|version').then(done, (e) => done('failed: ' + e));`,
    );
    assert.equal(version, '0.2.0');
    await waitForText(updated.session, '(14 jeux)');
    await waitFor(() => updatesAnswered(store, 200) > checked, { what: 'the update check of 0.2.0' });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await dialogText(updated.session), null);
  },
);

// Releases that must not be installed, each published the way it would reach a client, and
// the host's reason for refusing it (the interface shows only the toast).
const refused = [
  {
    name: 'a release file changed after signing',
    publish: async (store) => {
      const tampered = releaseCopy(release.file, (bytes) => {
        bytes[bytes.length >> 1] ^= 0xff;
        return bytes;
      });
      await publishRelease(store, { version: '0.2.0', notes: NOTES, file: tampered, signature: release.signature });
    },
    reason: 'The signature verification failed',
  },
  {
    name: 'a signature whose trusted comment names another version',
    publish: async (store) => {
      // publish refuses such a pair, so it is published honestly as 0.3.0 and the store's
      // record is then changed to announce 0.2.0, as a tampered endpoint would.
      const other = await signedCopy(programs['0.2.0'], key, 'version:0.3.0');
      await publishRelease(store, { version: '0.3.0', notes: NOTES, ...other });
      await run('sqlite3', [store.db, "UPDATE releases SET version = '0.2.0' WHERE version = '0.3.0'"]);
    },
    reason:
      'The update was signed for version 0.3.0 but the update endpoint announced version 0.2.0. ' +
      'The endpoint response may have been tampered with to force installing a different release.',
  },
  {
    name: 'a release signed by another key',
    publish: async (store) => {
      const stranger = await signedCopy(programs['0.2.0'], await signingKey(), 'version:0.2.0');
      await publishRelease(store, { version: '0.2.0', notes: NOTES, ...stranger });
    },
    reason: 'The signature was created with a different key than the one provided',
  },
];

for (const { name, publish, reason } of refused) {
  journey(`${name} is refused: a notice, the offer stays, the executable is untouched`, async ({ referenceStore, launch }) => {
    const store = await referenceStore();
    await publish(store);
    const { program, binary } = await launchInstalled(launch, store);
    const original = sha256(binary);

    assert.deepEqual(await pressInstall(program.session), [
      ['Plus tard', true],
      ['Installation...', true],
      ['Ignorer cette version', true],
    ]);
    await waitForToast(program.session, FAILED, { timeout: 60000 });
    assert.deepEqual(await dialogButtons(program.session), [
      ['Plus tard', false],
      ['Mettre à jour', false],
      ['Ignorer cette version', false],
    ]);
    assert.ok((await dialogText(program.session)).includes('La version 0.2.0 est disponible.'));
    assert.equal(sha256(binary), original);
    assert.equal(program.exitCodeNow(), undefined, 'the program keeps running');

    // Why the host refused it, asked the way the dialog asks.
    const error = await installRefusal(program.session);
    assert.equal(error, reason);
    assert.equal(sha256(binary), original);
    // Still usable: the offer can be postponed.
    await press(program.session, 'Plus tard');
    await waitFor(async () => (await dialogText(program.session)) === null, { what: 'the offer to close' });
    assert.equal(await program.close(), 0);
  });
}
