// Debian packages of brambledock for the packaged-update journey, made the way a release is:
// a build of the "deb" installer kind trusting a minisign key made for this run, packed by
// packaging/build-deb.sh, once as 0.1.1 and once as 0.2.0.
//
// Both share one build tree (build/e2e-deb, or BRAMBLEDOCK_E2E_DEB_BUILD_DIR) configured from
// the test preset (the journey drives the window), only the target brambledock: the second
// version recompiles only what the version and the key reach.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { run } from './command.js';
import { repoRoot } from './paths.js';
import { signingKey } from './releases.js';
import { tempDir } from './temp.js';

export const debBuildDir = process.env.BRAMBLEDOCK_E2E_DEB_BUILD_DIR ?? path.join(repoRoot, 'build/e2e-deb');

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
  fs.mkdirSync(debBuildDir, { recursive: true });
  for (const version of ['0.2.0', '0.1.1']) {
    const log = path.join(debBuildDir, `build-${version}.log`);
    fs.writeFileSync(log, '');
    await run(
      'cmake',
      [
        '--preset', 'test', '-B', debBuildDir,
        `-DBRAMBLEDOCK_VERSION=${version}`,
        `-DBRAMBLEDOCK_UPDATE_PUBKEY=${key.base64}`,
        '-DBRAMBLEDOCK_INSTALLER_KIND=deb',
        '-DBRAMBLEDOCK_BUILD_TESTS=OFF',
        '-DBRAMBLEDOCK_BUILD_BENCH=OFF',
      ],
      { log },
    );
    await run('cmake', ['--build', debBuildDir, '--target', 'brambledock', '-j', '2'], { log });
    const made = await run(path.join(repoRoot, 'packaging/build-deb.sh'), ['brambledock', debBuildDir, path.join(out, version)], { log });
    result.packages[version] = made.trim().split('\n').pop();
    result.programs[version] = path.join(out, version, 'brambledock');
    fs.copyFileSync(path.join(debBuildDir, 'bin/brambledock'), result.programs[version]);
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
