// The full-window screens while the catalogue is empty: loading, then failure, then retry.
import assert from 'node:assert/strict';

import { journey, waitFor } from '../lib/index.js';

const LOADING = 'Chargement du catalogue...';
const FAILED = 'Impossible de charger le catalogue.';
const HINT = 'Vérifiez votre connexion internet, puis réessayez.';
const RETRY = '⟳ Réessayer';

const oneGame = [
  {
    id: 1,
    title: 'Nebula Drift',
    genre: 'Action',
    tags: ['Espace'],
    price: 19.99,
    discount: 0,
    rating: 4.5,
    size: '12 Go',
    color: 'from-sky-500 to-indigo-600',
    emoji: '🚀',
    description: 'Un jeu.',
  },
];

journey('the loading screen gives way to the failure screen when the store answers 500', async ({ standInStore, launch }) => {
  const store = await standInStore({
    'GET /api/games.php': () => ({ status: 500, body: { error: 'boom' }, delayMs: 1500 }),
  });
  const { session } = await launch({ storeUrl: store.url });

  await waitFor(async () => (await session.bodyText()).includes(LOADING), { what: 'the loading screen' });
  await waitFor(() => store.requestsTo('/api/games.php').length === 1, { what: 'the catalogue request' });
  const failure = await waitFor(
    async () => {
      const text = await session.bodyText();
      return text.includes(FAILED) && text;
    },
    { what: 'the failure screen' },
  );
  assert.ok(failure.includes(HINT), failure);
  assert.ok(!failure.includes(LOADING), failure);
  await session.findByText(RETRY, 'button');
  assert.equal(store.requestsTo('/api/games.php').length, 1);
});

journey('the retry button reaches the store again and leaves the failure screen once it answers', async ({ standInStore, launch }) => {
  let answers = 0;
  const store = await standInStore({
    'GET /api/games.php': () => (++answers === 1 ? { status: 500, body: { error: 'down' } } : oneGame),
  });
  const { session } = await launch({ storeUrl: store.url });

  // The screen may read "failed" for a frame before the first load starts; wait for the answer.
  await waitFor(() => store.requestsTo('/api/games.php').length === 1, { what: 'the first catalogue request' });
  await waitFor(async () => (await session.bodyText()).includes(FAILED), { what: 'the failure screen' });
  await session.click(await session.findByText(RETRY, 'button'));

  await waitFor(() => store.requestsTo('/api/games.php').length === 2, { what: 'a second catalogue request' });
  await waitFor(async () => !(await session.bodyText()).includes(FAILED), { what: 'the failure screen to go' });
  // The store saw the call from the interface's origin, as a cross-origin request.
  assert.equal(store.requestsTo('/api/games.php')[1].headers.origin, 'bramble://localhost');
});
