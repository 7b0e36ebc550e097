// Cookies and local storage live in the data folder and survive a restart. The cookie
// carries a lifetime: WebKitGTK, like browsers, keeps cookies without one for the
// session only, so a store that wants sign-ins to outlive the program sets Max-Age.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { journey, waitFor } from '../lib/index.js';

journey('local storage and the store cookie are still there after a restart', async ({ standInStore, launch }) => {
  const store = await standInStore({
    'GET /api/games.php': (request) =>
      request.headers.cookie?.includes('session=')
        ? { status: 500, body: [] }
        : { status: 500, body: [], headers: { 'Set-Cookie': 'session=e2e-7f3a; Path=/; Max-Age=86400; SameSite=None; HttpOnly' } },
  });

  const first = await launch({ storeUrl: store.url });
  await waitFor(() => store.requestsTo('/api/games.php').length >= 1, { what: 'the first catalogue request' });
  await first.session.execute("localStorage.setItem('brambledock_e2e', 'kept across restarts');");
  assert.equal(await first.close(), 0);
  // Under $XDG_DATA_HOME, in the folder named after the identifier.
  assert.ok(fs.existsSync(path.join(first.dataHome, 'com.ashgrove.tidelark', 'cookies.sqlite')));

  const second = await launch({ storeUrl: store.url, dataHome: first.dataHome });
  assert.equal(await second.session.execute("return localStorage.getItem('brambledock_e2e');"), 'kept across restarts');
  const request = await waitFor(() => store.requestsTo('/api/games.php')[1], { what: 'the catalogue request after the restart' });
  assert.match(request.headers.cookie ?? '', /session=e2e-7f3a/);
  assert.equal(await second.close(), 0);
});
