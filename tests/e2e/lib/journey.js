// journey(name, body): one end-to-end test. `body` gets helpers that clean up after
// themselves; when it fails, every window still open is screenshotted into
// tests/e2e/artifacts/ together with the program's error output.
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { paths } from './paths.js';
import { launch, live } from './program.js';
import { startReferenceStore, startStandInStore } from './store.js';

/**
 * What a journey's body gets: everything started through it is stopped when the journey ends,
 * in the reverse order, whether it passed or not.
 * @typedef {object} JourneyHelpers
 * @property {typeof launch} launch
 * @property {typeof startStandInStore} standInStore
 * @property {typeof startReferenceStore} referenceStore
 * @property {(cleanup: () => Promise<unknown>) => void} defer
 */

/**
 * @param {string} name
 * @param {(helpers: JourneyHelpers) => Promise<void>} body
 * @param {{ timeout?: number, skip?: boolean | string }} [options] `skip` true or a reason leaves the journey out
 */
export function journey(name, body, { timeout = 120000, skip } = {}) {
  test(name, { timeout, skip }, async () => {
    /** @type {(() => Promise<unknown>)[]} */
    const cleanups = [];
    /** @type {JourneyHelpers} */
    const helpers = {
      launch: async (options) => {
        const program = await launch(options);
        cleanups.push(() => program.dispose());
        return program;
      },
      standInStore: async (routes) => {
        const store = await startStandInStore(routes);
        cleanups.push(() => store.close());
        return store;
      },
      referenceStore: async (options) => {
        const store = await startReferenceStore(options);
        cleanups.push(() => store.close());
        return store;
      },
      defer: (cleanup) => {
        cleanups.push(cleanup);
      },
    };
    try {
      await body(helpers);
    } catch (error) {
      await keepArtifacts(name).catch((e) => console.error(`cannot keep artifacts: ${e.message}`));
      throw error;
    } finally {
      for (const cleanup of cleanups.reverse()) await cleanup().catch(() => {});
    }
  });
}

async function keepArtifacts(name) {
  const slug = name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-|-$/g, '');
  fs.mkdirSync(paths.artifacts, { recursive: true });
  let n = 0;
  for (const program of live) {
    const base = path.join(paths.artifacts, `${slug}-${++n}`);
    fs.writeFileSync(`${base}.stderr.txt`, program.stderr());
    const png = await program.session.screenshot().catch(() => null);
    if (png) fs.writeFileSync(`${base}.png`, png);
    console.error(`kept ${base}.png`);
  }
}
