// Accounts against the reference store: registration, sign-out, a sign-in that outlives the
// program, and the countdown after too many refused sign-ins.
import assert from 'node:assert/strict';

import { journey, waitFor } from '../lib/index.js';
import { keepScreenshot, launchWithAccount, openUserMenu, press, signIn, type, waitForText } from '../lib/interface.js';

const topBarText = (session) => session.execute("return document.querySelector('header').innerText;");

journey('registration signs in, sign-out remembers the e-mail, and the sign-in survives a restart', async ({ referenceStore, launch }) => {
  const store = await referenceStore();
  const first = await launch({ storeUrl: store.url });
  const { session } = first;

  await waitForText(session, '(14 jeux)');
  await press(session, 'Se connecter');
  await waitForText(session, 'Se souvenir de mon email');
  await keepScreenshot(session, 'sign-in.png');

  await press(session, 'Inscription');
  await waitForText(session, 'Créer un compte');
  await type(session, 'input[name=email]', 'lea@example.org');
  await type(session, 'input[name=username]', 'Léa');
  await type(session, 'input[name=password]', 'correct horse');
  await session.click(await session.find('input[name=remember]'));
  await press(session, "S'inscrire", 'form button');
  await waitFor(async () => (await topBarText(session)).includes('Léa'), { what: 'the name in the top bar' });
  await waitForText(session, '(14 jeux)');

  // The sign-in lives in the web view's cookie: a new run of the program is still signed in.
  assert.equal(await first.close(), 0);
  const second = await launch({ storeUrl: store.url, dataHome: first.dataHome });
  await waitForText(second.session, '(14 jeux)');
  await waitFor(async () => (await topBarText(second.session)).includes('Léa'), { what: 'the name after the restart' });

  await openUserMenu(second.session, 'Léa');
  await press(second.session, 'Se déconnecter');
  await waitForText(second.session, 'Se souvenir de mon email');
  assert.equal(await second.session.execute('return document.querySelector("input[name=email]").value;'), 'lea@example.org');
  assert.equal(await second.session.execute('return document.querySelector("input[name=remember]").checked;'), true);
  assert.match(await topBarText(second.session), /Se connecter/);
});

journey('too many refused sign-ins block the form with a countdown', async ({ referenceStore, launch }) => {
  const { session } = await launchWithAccount(referenceStore, launch, {
    email: 'max@example.org',
    username: 'Max',
    password: 'right password',
  });
  await press(session, 'Se connecter');

  const submit = () => session.execute('return document.querySelector("form button[type=submit]").innerText;');
  for (let attempt = 1; attempt <= 5; attempt++) {
    await signIn(session, 'max@example.org', 'wrong password');
    // The label reads "..." from the press until the answer has been handled.
    await waitFor(async () => !(await submit()).startsWith('...'), { what: `the refusal of attempt ${attempt}` });
  }
  const label = await waitFor(async () => /^Réessayez dans \d+:\d\d$/.test(await submit()) && (await submit()), { what: 'the countdown' });
  assert.match(label, /^Réessayez dans [45]:\d\d$/);
  assert.equal(await session.execute('return document.querySelector("form button[type=submit]").disabled;'), true);
  assert.equal(
    await session.execute('return document.querySelector("[role=alert]").innerText;'),
    'Trop de tentatives de connexion — réessayez plus tard',
  );
  await waitFor(async () => (await submit()) !== label, { timeout: 3000, what: 'the countdown to tick' });
});
