import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
const buildDir = process.env.BRAMBLEDOCK_BUILD_DIR ?? path.join(repoRoot, 'build/test');

export const paths = {
  binary: process.env.BRAMBLEDOCK_BIN ?? path.join(buildDir, 'bin/brambledock'),
  storeBinary: process.env.BRAMBLEDOCK_STORE_BIN ?? path.join(buildDir, 'bin/brambledock-store'),
  // The program the demo packages carry (tools/demo-game).
  demoGame: path.join(buildDir, 'bin/demo-game'),
  // The interface exactly as the build packed it.
  uiDist: path.join(buildDir, 'ui-dist'),
  recordExit: path.join(here, '../bin/record-exit'),
  artifacts: process.env.BRAMBLEDOCK_E2E_ARTIFACTS ?? path.resolve(here, '../artifacts'),
};
