import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createStore, type Services, type ToastKind } from './store';
import { handleAdminFailure, SAVE_FALLBACK } from '../views/admin';
import { catalogue, fakeServices } from '../test/fixtures';
import { StatusError } from '../services/request';

const ana = { username: 'ana', email: 'ana@example.org', is_admin: false };
const offer = { version: '0.2.0', notes: '', downloadAndInstall: async () => undefined };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

type Store = ReturnType<typeof createStore>;

// A notice that reports a failure must not wear the success mark.
it.each<[string, Partial<Services>, (store: Store) => unknown, string, ToastKind]>([
  ['a game put into the cart', {}, (s) => s.addToCart(3), '« Star Forge » ajouté au panier', 'success'],
  [
    'an owned game put into the cart',
    { fetchCurrentUser: vi.fn(async () => ({ ok: true, data: { user: ana } })), listOwned: vi.fn(async () => [3]) },
    (s) => s.addToCart(3),
    'Ce jeu est déjà dans votre bibliothèque',
    'error',
  ],
  ['a checkout signed out', {}, (s) => s.checkout(), 'Connectez-vous pour acheter', 'error'],
  [
    'a purchase without answer',
    { fetchCurrentUser: vi.fn(async () => ({ ok: true, data: { user: ana } })), buyGames: vi.fn(async () => null) },
    (s) => (s.addToCart(3), s.checkout()),
    'Erreur serveur — réessayez',
    'error',
  ],
  [
    'a purchase',
    { fetchCurrentUser: vi.fn(async () => ({ ok: true, data: { user: ana } })) },
    (s) => (s.addToCart(3), s.checkout()),
    'Paiement accepté · 1 jeu(x) ajouté(s) à votre bibliothèque',
    'success',
  ],
  [
    'a catalogue from the local copy',
    { loadCatalog: vi.fn(async () => ({ games: catalogue, live: false })) },
    () => undefined,
    'Serveur injoignable — catalogue local affiché',
    'error',
  ],
  [
    'a failed update',
    { checkForUpdate: vi.fn(async () => offer) },
    (s) => s.update.installOffer(),
    'Échec de la mise à jour — réessayez plus tard',
    'error',
  ],
])('%s', async (_, overrides, act, text, kind) => {
  const store = createStore(fakeServices(overrides));
  store.start();
  await vi.advanceTimersByTimeAsync(0);
  await act(store);
  await vi.advanceTimersByTimeAsync(0);
  expect([store.toasts.text.value, store.toasts.kind.value]).toEqual([text, kind]);
});

it('sends the administration failures to the error notices when there are some', () => {
  const notify = vi.fn();
  const notifyError = vi.fn();
  handleAdminFailure(new StatusError(500), SAVE_FALLBACK, { onRevoked: vi.fn(), notify, notifyError });
  handleAdminFailure(new StatusError(401), SAVE_FALLBACK, { onRevoked: vi.fn(), notify, notifyError });
  expect(notifyError.mock.calls).toEqual([[SAVE_FALLBACK], ['Session expirée — reconnectez-vous']]);
  expect(notify).not.toHaveBeenCalled();
});
