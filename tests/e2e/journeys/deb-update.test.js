// The self-update of a Debian-packaged install, in the real program against the reference
// store: brambledock 0.1.1 installed with dpkg in /usr/bin finds 0.2.0 published as a package
// for linux-x86_64-deb (beside a plain executable for linux-x86_64, which it must not take),
// has the package tool install it and comes back as 0.2.0; a release that fails verification
// or that the package tool refuses leaves 0.1.1 installed and the program running.
//
// It installs packages system-wide, so it runs only as root (as the CI does) and removes the
// package at its end.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { before } from 'node:test';

import { commandLine, endProcess, executableOf, journey, processesWith, tempDir, waitFor } from '../lib/index.js';
import { dialogText, installRefusal, waitForToast } from '../lib/interface.js';
import { run } from '../lib/command.js';
import { debPackages, installedVersion, purge } from '../lib/packages.js';
import { publishRelease, signRelease } from '../lib/releases.js';

const NOTES = 'Nouveautés de la 0.2.0 :\n- le paquet Debian';
const FAILED = 'Échec de la mise à jour — réessayez plus tard';
const INSTALLED = '/usr/bin/brambledock';

const skip =
  process.getuid?.() !== 0
    ? 'installs Debian packages system-wide: run as root (the CI does)'
    : installedVersion('brambledock') !== null
      ? 'brambledock is already installed on this machine; remove it first'
      : undefined;

let built; // { key, packages, programs }

before(
  async () => {
    if (!skip) built = await debPackages();
  },
  // Two builds of the program; a first run on a fresh tree compiles it all.
  { timeout: 60 * 60 * 1000 },
);

/** A copy of `file`, changed by `change`, signed for `version` with the key the builds trust. */
async function signedCopy(file, name, change = (bytes) => bytes, version = '0.2.0') {
  const copy = path.join(tempDir('brambledock-release-'), name);
  fs.writeFileSync(copy, change(fs.readFileSync(file)));
  return { file: copy, signature: await signRelease(copy, built.key, `version:${version}`) };
}

/** 0.1.1 installed from its package; removed again when the journey ends. */
async function install011(defer) {
  defer(() => purge('brambledock'));
  await run('dpkg', ['--install', built.packages['0.1.1']]);
  assert.equal(installedVersion('brambledock'), '0.1.1');
}

/** A store offering `release` for linux-x86_64-deb and the plain 0.2.0 program for linux-x86_64. */
async function storeOffering(referenceStore, release) {
  const store = await referenceStore();
  const decoy = await signedCopy(built.programs['0.2.0'], 'brambledock');
  await publishRelease(store, { version: '0.2.0', notes: NOTES, ...decoy });
  await publishRelease(store, { version: '0.2.0', notes: NOTES, platform: 'linux-x86_64-deb', ...release });
  return store;
}

function pressInstall(session) {
  return session.execute(`
    [...document.querySelectorAll('[role=dialog] button')].find((b) => b.innerText.trim() === 'Mettre à jour').click();
  `);
}

function versionOf(session) {
  return session.executeAsync(
    `const done = arguments[0]; window.__BRAMBLE_INTERNALS__.invoke('plugin:app|version').then(done, (e) => done('failed: ' + e));`,
  );
}

journey(
  'an installed 0.1.1 package updates to the 0.2.0 package and comes back as 0.2.0 with the same arguments',
  async ({ referenceStore, launch, defer }) => {
    await install011(defer);
    const store = await storeOffering(referenceStore, await signedCopy(built.packages['0.2.0'], 'brambledock_0.2.0_amd64.deb'));
    const marker = `--e2e-deb-update=${crypto.randomUUID()}`;
    const program = await launch({ storeUrl: store.url, binary: INSTALLED, args: [marker] });
    assert.equal(await versionOf(program.session), '0.1.1');
    await waitFor(() => dialogText(program.session), { what: 'the update offer' });
    const oldPid = program.pid;
    const oldArgs = commandLine(oldPid).slice(1);

    await pressInstall(program.session);
    assert.equal(await program.exitCode({ timeout: 120000 }), 0, program.stderr());
    assert.equal(installedVersion('brambledock'), '0.2.0');
    // Every file of the package is as the 0.2.0 package has it (dpkg -V says nothing).
    assert.equal(await run('dpkg', ['--verify', 'brambledock']), '');

    // The successor: the installed program again, with the same arguments. Started for
    // automation like its predecessor, it waits for a driver; it is read from /proc.
    const newPid = await waitFor(() => processesWith(marker).find((pid) => pid !== oldPid), { what: 'the new instance' });
    defer(() => endProcess(newPid));
    assert.equal(executableOf(newPid), INSTALLED);
    assert.deepEqual(commandLine(newPid).slice(1), oldArgs);
    await endProcess(newPid);

    const updated = await launch({ storeUrl: store.url, binary: INSTALLED, dataHome: program.dataHome });
    assert.equal(await versionOf(updated.session), '0.2.0');
    assert.equal(await updated.close(), 0);
  },
  { timeout: 10 * 60 * 1000, skip },
);

// Releases that must not be installed, and the host's reason for refusing each.
const refused = [
  {
    name: 'a package changed after signing',
    release: () =>
      signedCopy(built.packages['0.2.0'], 'brambledock_0.2.0_amd64.deb').then((signed) => {
        const bytes = fs.readFileSync(signed.file);
        bytes[bytes.length >> 1] ^= 0xff;
        fs.writeFileSync(signed.file, bytes);
        return signed;
      }),
    reason: (error) => error === 'The signature verification failed',
  },
  {
    // Signed honestly, but no package the tool can read: its own message comes back.
    name: 'a signed package that dpkg cannot read',
    release: () => signedCopy(built.packages['0.2.0'], 'brambledock_0.2.0_amd64.deb', (bytes) => bytes.subarray(0, bytes.length >> 1)),
    reason: (error) => /^(apt-get|dpkg) could not install the update \(exit code \d+\): \S/.test(error),
  },
];

for (const { name, release, reason } of refused) {
  journey(
    `${name} is refused: 0.1.1 stays installed and the program keeps running`,
    async ({ referenceStore, launch, defer }) => {
      await install011(defer);
      const store = await storeOffering(referenceStore, await release());
      const program = await launch({ storeUrl: store.url, binary: INSTALLED });
      await waitFor(() => dialogText(program.session), { what: 'the update offer' });

      await pressInstall(program.session);
      await waitForToast(program.session, FAILED, { timeout: 120000 });
      assert.equal(installedVersion('brambledock'), '0.1.1');
      assert.equal(program.exitCodeNow(), undefined, 'the program keeps running');

      const error = await installRefusal(program.session);
      assert.ok(reason(error), error);
      assert.equal(installedVersion('brambledock'), '0.1.1');
      assert.equal(await versionOf(program.session), '0.1.1');
      assert.equal(await program.close(), 0);
    },
    { timeout: 10 * 60 * 1000, skip },
  );
}
