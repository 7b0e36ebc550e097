// A release download that stops arriving: the store answers the download's head and the
// first part of the file, then sends nothing more. The dialog shows the download's progress,
// then, once the stall limit has passed, the failure notice with both buttons usable again;
// "Plus tard" closes the offer and the program runs on. The test build takes a 3-second stall
// limit from BRAMBLEDOCK_UPDATE_STALL_SECONDS instead of the 30 seconds of a release build.
import assert from 'node:assert/strict';
import http from 'node:http';

import { alive, freePort, journey, waitFor } from '../lib/index.js';
import { dialogButtons, dialogText, press, waitForToast } from '../lib/interface.js';

const FAILED = 'Échec de la mise à jour — réessayez plus tard';
const SIZE = 10_000_000;
const SENT = 4_000_000;

/** Serves GET /release: the head announcing SIZE bytes and SENT of them, then silence. */
async function stallingReleaseServer() {
  const held = [];
  const server = http.createServer((_req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(SIZE) });
    res.write(Buffer.alloc(SENT, 0x7f));
    held.push(res);
  });
  const port = await freePort();
  await new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(undefined)));
  return {
    url: `http://127.0.0.1:${port}/release`,
    requests: () => held.length,
    close: () => {
      for (const res of held) res.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

/** The progress bar's figures under "Installation...", or null while there is none. */
function progressText(session) {
  return session.execute(`return document.querySelector('[data-testid=update-progress]')?.textContent ?? null;`);
}

journey(
  'a stalled release download shows its progress, then the failure notice; "Plus tard" closes the offer',
  async ({ referenceStore, standInStore, launch, defer }) => {
    const release = await stallingReleaseServer();
    defer(() => release.close());
    // The catalogue comes from the reference store; the stand-in only adds the offer.
    const reference = await referenceStore();
    const store = await standInStore({
      'GET /api/updates.php': () => ({ version: '0.2.0', notes: 'Corrections', url: release.url, signature: 'c2lnbmF0dXJl' }),
      'GET /api/games.php': async () => ({ body: await (await fetch(`${reference.url}/api/games.php`)).text() }),
    });
    const program = await launch({ storeUrl: store.url, env: { BRAMBLEDOCK_UPDATE_STALL_SECONDS: '3' } });
    await waitFor(() => dialogText(program.session), { what: 'the update offer' });

    await press(program.session, 'Mettre à jour');
    const shown = await waitFor(
      async () => {
        const text = await progressText(program.session);
        return text?.startsWith('40 %') ? text : null;
      },
      { what: 'the progress of the first 4 MB', timeout: 15000 },
    );
    assert.equal(shown.replace(/[\u202f\u00a0]/g, ' '), '40 % · 4,0 / 10,0 Mo');
    assert.deepEqual(await dialogButtons(program.session), [
      ['Plus tard', true],
      ['Installation...', true],
      ['Ignorer cette version', true],
    ]);

    const stalledAt = Date.now();
    await waitForToast(program.session, FAILED, { timeout: 20000 });
    // The notice comes after the limit, not long after it.
    assert.ok(Date.now() - stalledAt < 10000, `the notice came ${Date.now() - stalledAt} ms after the progress`);
    assert.deepEqual(await dialogButtons(program.session), [
      ['Plus tard', false],
      ['Mettre à jour', false],
      ['Ignorer cette version', false],
    ]);
    assert.equal(await progressText(program.session), null);
    assert.equal(release.requests(), 1);

    await press(program.session, 'Plus tard');
    await waitFor(async () => (await dialogText(program.session)) === null, { what: 'the offer to close' });
    assert.ok(alive(program.pid));
    assert.equal(await program.session.execute('return 1 + 1;'), 2);
  },
);
