// Builds of brambledock for the update journeys: the program as a given version, trusting a
// given key, for a given installer kind, as a release is built.
//
// Every such build goes through one build tree (build/e2e-releases, or
// BRAMBLEDOCK_E2E_BUILD_DIR), configured from the test preset (the journeys drive the
// window) as a unity build, only the target brambledock. The first build compiles the
// program once for all the journeys; each later one recompiles only what the version, the
// key and the installer kind reach. Journeys run one at a time, so the tree is never shared.
import fs from 'node:fs';
import path from 'node:path';

import { run } from './command.js';
import { repoRoot } from './paths.js';

export const releaseBuildDir = process.env.BRAMBLEDOCK_E2E_BUILD_DIR ?? path.join(repoRoot, 'build/e2e-releases');

/**
 * Builds brambledock `version` trusting `key` (from signingKey()) for `installerKind` ('' for
 * none), holding its update checks to the store's signed feed when `signedFeed`; resolves with
 * the build tree, its bin/brambledock being that build until the next call. The output goes to
 * build-<version>.log in the tree.
 */
export async function buildRelease({ version, key, installerKind = '', signedFeed = false }) {
  fs.mkdirSync(releaseBuildDir, { recursive: true });
  const log = path.join(releaseBuildDir, `build-${version}.log`);
  fs.writeFileSync(log, '');
  await run(
    'cmake',
    [
      '--preset',
      'test',
      '-B',
      releaseBuildDir,
      '-DCMAKE_UNITY_BUILD=ON',
      `-DBRAMBLEDOCK_VERSION=${version}`,
      `-DBRAMBLEDOCK_UPDATE_PUBKEY=${key.base64}`,
      `-DBRAMBLEDOCK_INSTALLER_KIND=${installerKind}`,
      // Always given: the tree's cache would keep the last build's choice.
      `-DBRAMBLEDOCK_REQUIRE_SIGNED_FEED=${signedFeed ? 'ON' : 'OFF'}`,
      '-DBRAMBLEDOCK_BUILD_TESTS=OFF',
      '-DBRAMBLEDOCK_BUILD_BENCH=OFF',
    ],
    { log },
  );
  await run('cmake', ['--build', releaseBuildDir, '--target', 'brambledock', '-j', '2'], { log });
  return releaseBuildDir;
}
