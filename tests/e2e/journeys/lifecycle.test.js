// How the program starts and ends: the window, the process's and its threads' names, its language,
// exit code 0 on close, 101 on failed start-ups.
import assert from 'node:assert/strict';
import fs from 'node:fs';

import { journey, runDirectly, tempDir, waitFor } from '../lib/index.js';
import { waitForText } from '../lib/interface.js';

journey('the main window opens at 1250 x 700 and closing it ends the process with 0', async ({ standInStore, launch }) => {
  const store = await standInStore({ 'GET /api/games.php': () => ({ status: 500, body: [] }) });
  const program = await launch({ storeUrl: store.url });
  const rect = await program.session.windowRect();
  assert.deepEqual([rect.width, rect.height], [1250, 700]);
  assert.equal(await program.session.url(), 'bramble://localhost/');
  // The process keeps its own name (what pgrep -x and system monitors go by); its own threads
  // carry theirs.
  const pid = program.pid;
  assert.equal(fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(), 'brambledock');
  const threads = fs.readdirSync(`/proc/${pid}/task`).map((task) => {
    try {
      return fs.readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim();
    } catch {
      return '';
    }
  });
  assert.ok(threads.includes('bridge-worker'), `threads: ${threads.join(', ')}`);
  assert.ok(!threads.includes('main'), `threads: ${threads.join(', ')}`);

  // The web view speaks French, down to its own form checks (WebKit's translations).
  assert.deepEqual(
    await program.session.execute(
      "return [navigator.language, Object.assign(document.createElement('input'), { required: true }).validationMessage];",
    ),
    ['fr-FR', 'Remplir ce champ'],
  );

  // Close once the start-up calls have settled: WebKit reports loads cut short by the window
  // closing on the error output, which would hide what this journey looks for.
  await waitForText(program.session, '⟳ Réessayer');
  await waitFor(() => store.requestsTo('/api/updates.php').length === 1, { what: 'the update check' });
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await program.close(), 0);
  assert.equal(program.stderr(), '');
});

journey('a start-up without a display ends with 101 and says why', async () => {
  const { code, stderr } = await runDirectly({
    env: { DISPLAY: '', WAYLAND_DISPLAY: '', XDG_DATA_HOME: tempDir() },
  });
  assert.equal(code, 101);
  assert.match(stderr, /^error while running the application: cannot open the display/m);
});

journey('a configuration that cannot be built ends with 101 before any window', async () => {
  const { code, stderr } = await runDirectly({
    env: { BRAMBLEDOCK_STORE_URL: 'http://127.0.0.1:1/with/a/path', XDG_DATA_HOME: tempDir() },
  });
  assert.equal(code, 101);
  assert.match(stderr, /^failed to create the generated context: BRAMBLEDOCK_STORE_URL must be/m);
});

journey('a store address the updater may not use ends the start-up with 101, naming the updater', async () => {
  // Test builds take any http origin for the interface, but updates only over https or loopback.
  const { code, stderr } = await runDirectly({
    env: { BRAMBLEDOCK_STORE_URL: 'http://store.example.org', XDG_DATA_HOME: tempDir() },
  });
  assert.equal(code, 101);
  assert.match(
    stderr,
    /^failed to create the generated context: invalid configuration of plugin `updater` \(plugins > updater\): The configured updater endpoint must use a secure protocol like `https`\.$/m,
  );
});
