// Debian packages of brambledock for the packaged-update journey, made the way a release is:
// a build of the "deb" installer kind trusting a minisign key made for this run, packed by
// packaging/build-deb.sh, once as 0.1.1 and once as 0.2.0.
//
// Both go through the journeys' release build tree (releaseBuilds.js).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { run } from './command.js';
import { repoRoot } from './paths.js';
import { buildRelease } from './releaseBuilds.js';
import { signingKey } from './releases.js';
import { tempDir } from './temp.js';

let packages;

/**
 * Builds the packages once per test process: resolves with
 * { key, packages: { '0.1.1': path, '0.2.0': path }, programs: { '0.2.0': path } }
 * (programs: the plain executable of a build, as a decoy release).
 */
export function debPackages() {
  packages ??= makePackages();
  return packages;
}

async function makePackages() {
  const key = await signingKey();
  const out = tempDir('brambledock-debs-');
  const result = { key, packages: {}, programs: {} };
  for (const version of ['0.2.0', '0.1.1']) {
    const tree = await buildRelease({ version, key, installerKind: 'deb' });
    const log = path.join(tree, `build-${version}.log`);
    const made = await run(path.join(repoRoot, 'packaging/build-deb.sh'), ['brambledock', tree, path.join(out, version)], { log });
    result.packages[version] = made.trim().split('\n').pop();
    result.programs[version] = path.join(out, version, 'brambledock');
    fs.copyFileSync(path.join(tree, 'bin/brambledock'), result.programs[version]);
  }
  return result;
}

/** The installed version of the package `name`, or null when it is not installed. */
export function installedVersion(name) {
  try {
    const status = execFileSync('dpkg-query', ['-W', '-f=${db:Status-Status} ${Version}', name], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const [state, version] = status.split(' ');
    return state === 'installed' ? version : null;
  } catch {
    return null;
  }
}

/** Removes the package `name` and its configuration, whatever state it is in. */
export function purge(name) {
  return run('dpkg', ['--purge', name]).catch(() => {});
}
