// Releases of brambledock for the self-update journeys, made the way an operator makes them:
// a minisign key pair made for this run, the program built as 0.1.1 and as 0.2.0 with that
// key's public half, signatures whose trusted comment names the version, and `publish` on
// the reference store.
//
// The two builds go through the journeys' release build tree (releaseBuilds.js), one version
// after the other, each executable copied out.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { run } from './command.js';
import { storeCommand } from './interface.js';
import { buildRelease } from './releaseBuilds.js';
import { tempDir } from './temp.js';

/** A fresh minisign key pair without a password: { pub, sec, base64 } (base64: the build setting). */
export async function signingKey() {
  const dir = tempDir('brambledock-key-');
  const pub = path.join(dir, 'release.pub');
  const sec = path.join(dir, 'release.key');
  await run('minisign', ['-G', '-W', '-p', pub, '-s', sec]);
  return { pub, sec, base64: fs.readFileSync(pub).toString('base64') };
}

/** Signs `file` with `key`; the trusted comment is what the release is signed for ("version:0.2.0"). */
export async function signRelease(file, key, trustedComment) {
  const signature = `${file}.minisig`;
  await run('minisign', ['-S', '-s', key.sec, '-m', file, '-x', signature, '-t', trustedComment]);
  return signature;
}

/** How many update checks the store has answered with `status`, from its request log. */
export function updatesAnswered(store, status) {
  return store
    .log()
    .split('\n')
    .filter((line) => line === `GET /api/updates.php ${status}`).length;
}

/**
 * `brambledock-store publish` on the store's database (for linux-x86_64 unless `platform` says otherwise).
 * @param {{ db: string }} store
 * @param {{ version: string, notes: string, file: string, signature: string, platform?: string }} release
 */
export function publishRelease(store, { version, notes, file, signature, platform }) {
  const args = ['publish', '--version', version, '--notes', notes, '--file', file, '--signature', signature];
  return storeCommand(store, platform ? [...args, '--platform', platform] : args);
}

/**
 * Publishes a stand-in release of `version` (a small text file, signed): enough for the
 * start-up check to offer it, never to be installed.
 */
export async function publishStandIn(store, version, notes = 'Nouveautés :\n- des corrections') {
  const file = `${store.db}-release-${version}`;
  fs.writeFileSync(file, `brambledock ${version}\n`);
  const signature = await signRelease(file, await signingKey(), `version:${version}`);
  await publishRelease(store, { version, notes, file, signature });
}

let builds;

/**
 * Builds brambledock 0.2.0 and 0.1.1 trusting a new key, once per test process:
 * resolves with { key, programs: { '0.1.1': path, '0.2.0': path } }.
 */
export function updateBuilds() {
  builds ??= makeBuilds();
  return builds;
}

async function makeBuilds() {
  const key = await signingKey();
  const out = tempDir('brambledock-builds-');
  const programs = {};
  for (const version of ['0.2.0', '0.1.1']) {
    const tree = await buildRelease({ version, key });
    programs[version] = path.join(out, version, 'brambledock');
    fs.mkdirSync(path.dirname(programs[version]));
    fs.copyFileSync(path.join(tree, 'bin/brambledock'), programs[version]);
  }
  return { key, programs };
}

/**
 * A copy of `program` in a new writable folder, as an installed program would be: the
 * installation replaces the copy, never the build output.
 */
export function installedCopy(program) {
  const file = path.join(tempDir('brambledock-installed-'), 'brambledock');
  fs.copyFileSync(program, file);
  fs.chmodSync(file, 0o755);
  return file;
}

export function sha256(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}
