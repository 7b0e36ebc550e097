// Records whose texts name built-in members of every object ("__proto__", "constructor",
// "toString") must draw like any other: in the store, in the admin list that can repair
// them, and from the local copy on an offline start.
import assert from 'node:assert/strict';

import { journey, waitFor } from '../lib/index.js';
import { addUser, openEntry, press, pressFound, sideEntries, signIn, waitForText, waitForToast } from '../lib/interface.js';

const ADMIN = { email: 'rose@example.org', username: 'Rose', password: 'rose password', admin: true };
const BROKEN = "Cet écran n'a pas pu s'afficher.";

/** Another client writes records the interface's own editor could not make. */
function writeOddRecords(session) {
  return session.executeAsync(
    `
    const done = arguments[0];
    const base = window.__BRAMBLEDOCK__.storeUrl + '/api/games.php';
    const send = (method, path, record) =>
      fetch(base + path, { method, credentials: 'include', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(record) })
        .then((r) => r.status);
    (async () => {
      const [first] = await (await fetch(base, { credentials: 'include' })).json();
      const put = await send('PUT', '/' + first.id, { ...first, color: '__proto__', emoji: 'toString' });
      const post = await send('POST', '', { ...first, id: 0, title: 'constructor', color: 'constructor', emoji: '__proto__' });
      done([put, post]);
    })().catch((e) => done(String(e)));
    `,
  );
}

const adminRow = (session, title) =>
  session.execute(
    "return [...document.querySelectorAll('main li')].find((li) => li.querySelector('p').innerText === arguments[0])?.innerText ?? null;",
    title,
  );

journey('records named after built-in members draw everywhere and can be deleted', async ({ referenceStore, launch }) => {
  const store = await referenceStore();
  await addUser(store, ADMIN);
  const first = await launch({ storeUrl: store.url });
  const { session } = first;
  await waitForText(session, '(14 jeux)');
  await press(session, 'Se connecter');
  await signIn(session, ADMIN.email, ADMIN.password);
  await waitFor(async () => (await sideEntries(session)).includes('Admin'), { what: 'the Admin entry' });
  const statuses = await writeOddRecords(session);
  assert.ok(Array.isArray(statuses) && statuses.every((s) => s >= 200 && s < 300), `writes answered ${statuses}`);

  await openEntry(session, 'Bibliothèque');
  await openEntry(session, 'Boutique');
  const page = await waitForText(session, '(15 jeux)');
  assert.ok(!page.includes(BROKEN), page);
  assert.ok(await session.find('article button[aria-label="constructor"]'));

  await openEntry(session, 'Admin');
  await waitForText(session, '15 jeux · écrit directement dans la base serveur');
  assert.match(await adminRow(session, 'constructor'), /constructor/);
  await pressFound(
    session,
    'the delete button of "constructor"',
    "return [...document.querySelectorAll('main li')].find((li) => li.querySelector('p').innerText === 'constructor')?.querySelector('[title=Supprimer]') ?? null;",
  );
  await waitFor(() => session.command('GET', '/alert/text'), { what: 'the confirmation' });
  await session.command('POST', '/alert/accept', {});
  await waitForToast(session, '« constructor » supprimé du serveur');
  await waitForText(session, '14 jeux · écrit directement dans la base serveur');

  // The record with the odd colour is in the local copy now; an offline start draws it.
  await openEntry(session, 'Boutique');
  await waitForText(session, '(14 jeux)');
  const code = await first.close();
  assert.equal(code, 0);
  await store.close();
  const offline = await launch({ storeUrl: store.url, dataHome: first.dataHome });
  const shown = await waitForText(offline.session, 'Hors-ligne · catalogue local');
  assert.ok(shown.includes('(14 jeux)'), shown);
  assert.ok(!shown.includes(BROKEN), shown);
});
