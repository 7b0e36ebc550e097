import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore, type Services } from './store';
import type { User } from '../model/user';
import { catalogue, fakeServices } from '../test/fixtures';

const ana: User = { username: 'ana', email: 'ana@example.org', is_admin: true };

/** A promise the test settles by hand, to order answers as it likes. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

async function started(overrides: Partial<Services> = {}) {
  const services = fakeServices(overrides);
  const store = createStore(services);
  store.start();
  await vi.advanceTimersByTimeAsync(0);
  return { store, services };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('start-up', () => {
  it('asks for the update, the owned games, the user and the catalogue, in that order', async () => {
    const calls: string[] = [];
    const services = fakeServices({
      checkForUpdate: vi.fn(async () => (calls.push('update'), null)),
      fetchCurrentUser: vi.fn(async () => (calls.push('me'), { ok: true, data: { user: ana } })),
      loadCatalog: vi.fn(async () => (calls.push('catalog'), { games: catalogue, live: true })),
      listOwned: vi.fn(async () => (calls.push('owned'), [3])),
    });
    const store = createStore(services);
    store.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['update', 'me', 'catalog', 'owned']);
    expect(store.session.user.value).toBe(ana);
    expect(store.session.owned.value).toEqual([3]);
    expect(store.catalogue.games.value).toBe(catalogue);
  });

  it.each([
    ['a refusal', { ok: false, data: { error: 'x' } }],
    ['a 2xx without a user', { ok: true, data: {} }],
    ['an unreachable server', { ok: false, data: { error: 'Serveur injoignable' } }],
  ])('leaves nobody signed in and says nothing on %s', async (_, answer) => {
    const { store } = await started({ fetchCurrentUser: vi.fn(async () => answer) });
    expect(store.session.user.value).toBeNull();
    expect(store.toasts.text.value).toBeNull();
  });

  it('keeps an offered update for the prompt', async () => {
    const info = { version: '0.2.0', notes: '', downloadAndInstall: async () => undefined };
    const { store } = await started({ checkForUpdate: vi.fn(async () => info) });
    expect(store.update.offer.value).toBe(info);
  });
});

describe('the update offer', () => {
  const offer = { version: '0.2.0', notes: '', downloadAndInstall: async () => undefined };

  it('disables the offer while it installs and keeps it with a notice when that fails', async () => {
    const install = deferred<boolean>();
    let report: (progress: { received: number; total: number | null }) => void = () => {};
    const installUpdate = vi.fn((_info: unknown, onProgress?: typeof report) => {
      report = onProgress ?? report;
      return install.promise;
    });
    const { store } = await started({ checkForUpdate: vi.fn(async () => offer), installUpdate });
    void store.update.installOffer();
    expect(store.update.installing.value).toBe(true);
    // A second press while it runs starts nothing.
    void store.update.installOffer();
    expect(installUpdate).toHaveBeenCalledTimes(1);
    expect(installUpdate).toHaveBeenCalledWith(offer, expect.any(Function));
    report({ received: 5, total: 10 });
    expect(store.update.progress.value).toEqual({ received: 5, total: 10 });

    install.resolve(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.update.installing.value).toBe(false);
    expect(store.update.progress.value).toBeNull();
    expect(store.update.offer.value).toBe(offer);
    expect(store.toasts.text.value).toBe('Échec de la mise à jour — réessayez plus tard');
  });

  it.each([
    ['a completed installation', async () => true, null],
    ['a service that rejects after all', async () => Promise.reject(new Error('x')), 'Échec de la mise à jour — réessayez plus tard'],
  ])('clears the installing flag after %s', async (_, installUpdate, notice) => {
    const { store } = await started({ checkForUpdate: vi.fn(async () => offer), installUpdate: vi.fn(installUpdate) });
    await store.update.installOffer();
    expect(store.update.installing.value).toBe(false);
    expect(store.toasts.text.value).toBe(notice);
  });

  it('never offers again in this run once postponed', async () => {
    const checkForUpdate = vi.fn(async () => offer);
    const { store } = await started({ checkForUpdate });
    store.update.dismiss();
    store.go('library');
    store.go('store');
    await store.refresh();
    expect(checkForUpdate).toHaveBeenCalledTimes(1);
    expect(store.update.offer.value).toBeNull();
  });

  it('"Ignorer cette version" has the host keep the version and lets the offer go; a critical one stays', async () => {
    const skip = vi.fn(async () => undefined);
    const release = vi.fn(async () => undefined);
    const skippable = { ...offer, skip, release };
    const { store } = await started({ checkForUpdate: vi.fn(async () => skippable) });
    await store.update.skipOffer();
    expect(skip).toHaveBeenCalledTimes(1);
    expect(release).toHaveBeenCalledTimes(1);
    expect(store.update.offer.value).toBeNull();

    const critical = { ...offer, critical: true, skip };
    const again = await started({ checkForUpdate: vi.fn(async () => critical) });
    await again.store.update.skipOffer();
    expect(skip).toHaveBeenCalledTimes(1);
    expect(again.store.update.offer.value).toBe(critical);
  });

  it('lets the offer go even when the host refuses to keep the skipped version', async () => {
    const refusing = { ...offer, skip: vi.fn(async () => Promise.reject('cannot keep the skipped version')) };
    const { store } = await started({ checkForUpdate: vi.fn(async () => refusing) });
    await store.update.skipOffer();
    expect(store.update.offer.value).toBeNull();
  });
});

describe('notify', () => {
  it('replaces the text at once and hides it 2500 ms after the newest call', async () => {
    const { store } = await started();
    store.toasts.notify('first');
    vi.advanceTimersByTime(1000);
    store.toasts.notify('second');
    expect(store.toasts.text.value).toBe('second');
    vi.advanceTimersByTime(2499);
    expect(store.toasts.text.value).toBe('second');
    vi.advanceTimersByTime(1);
    expect(store.toasts.text.value).toBeNull();
  });
});

describe('addToCart', () => {
  it.each([
    ['a new game', [], [], [9], '« Tide Runner » ajouté au panier'],
    ['a game already carted', [9], [], [9], '« Tide Runner » ajouté au panier'],
    ['an owned game', [], [9], [], 'Ce jeu est déjà dans votre bibliothèque'],
  ])('of %s', async (_, cart, owned, expectedCart, text) => {
    const { store } = await started();
    store.cart.items.value = cart;
    store.session.owned.value = owned;
    store.addToCart(9);
    expect(store.cart.items.value).toEqual(expectedCart);
    expect(store.cart.count.value).toBe(expectedCart.length);
    expect(store.toasts.text.value).toBe(text);
  });

  it('refuses a game the catalogue no longer has, so the cart holds only visible lines', async () => {
    const { store } = await started();
    store.addToCart(42);
    expect(store.cart.items.value).toEqual([]);
    expect(store.toasts.text.value).toBe("Ce jeu n'est plus au catalogue");
  });
});

describe('refresh', () => {
  it('reloads on a return to the store only', async () => {
    const { store, services } = await started();
    expect(services.loadCatalog).toHaveBeenCalledTimes(1);
    store.pickEntry('store');
    store.openGame(catalogue[0]);
    store.pickEntry('cart');
    expect(services.loadCatalog).toHaveBeenCalledTimes(1);
    store.pickEntry('store');
    expect(services.loadCatalog).toHaveBeenCalledTimes(2);
    store.openGame(catalogue[1]);
    store.backToStore();
    expect(services.loadCatalog).toHaveBeenCalledTimes(3);
    expect(store.screens.selectedGame.value).toBeNull();
  });

  it('says so when the catalogue comes from the local copy, and clears loading', async () => {
    const { store } = await started({ loadCatalog: vi.fn(async () => ({ games: catalogue, live: false })) });
    expect(store.catalogue.live.value).toBe(false);
    expect(store.catalogue.loading.value).toBe(false);
    expect(store.toasts.text.value).toBe('Serveur injoignable — catalogue local affiché');
  });

  it('drops cart ids the new catalogue lacks, but keeps the cart over an empty catalogue', async () => {
    const load = vi.fn(async () => ({ games: catalogue, live: true }));
    const { store } = await started({ loadCatalog: load });
    store.cart.items.value = [3, 9];
    load.mockResolvedValueOnce({ games: [], live: false });
    await store.refresh();
    expect(store.cart.items.value).toEqual([3, 9]);
    load.mockResolvedValueOnce({ games: [catalogue[0], catalogue[1]], live: true });
    await store.refresh();
    expect(store.cart.items.value).toEqual([3]);
  });
});

describe('signed-in state', () => {
  it('removes owned games from the cart once the owned list arrives', async () => {
    const { store } = await started({ listOwned: vi.fn(async () => [3, 7]) });
    store.cart.items.value = [7, 9];
    store.onLogin(ana);
    expect(store.screens.view.value).toBe('store');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.cart.items.value).toEqual([9]);
    expect(store.session.owned.value).toEqual([3, 7]);
  });

  it('applies only the owned list of the current user', async () => {
    const slow = deferred<number[]>();
    const listOwned = vi.fn(() => slow.promise);
    const { store } = await started({ listOwned });
    store.onLogin(ana);
    await store.signOut();
    slow.resolve([3]);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.session.owned.value).toEqual([]);
  });

  it('signs out whatever the server says, keeping the cart', async () => {
    const { store } = await started({
      listOwned: vi.fn(async () => [3]),
      signOut: vi.fn(async () => ({ ok: false, data: { error: 'Serveur injoignable' } })),
    });
    store.onLogin(ana);
    await vi.advanceTimersByTimeAsync(0);
    store.cart.items.value = [9];
    store.openGame(catalogue[2]);
    store.screens.toggleMenu();
    await store.signOut();
    expect(store.screens.menuOpen.value).toBe(false);
    expect(store.session.user.value).toBeNull();
    expect(store.session.owned.value).toEqual([]);
    expect(store.cart.items.value).toEqual([9]);
    expect(store.screens.view.value).toBe('login');
    expect(store.screens.selectedGame.value).toBeNull();
  });

  it.each([
    ['a user without the right', { ok: true, data: { user: { ...ana, is_admin: false } } }, false, true],
    ['nobody', { ok: false, data: { error: 'Non connecté' } }, false, false],
  ])('onRevoked brings back %s, shows the store and says so', async (_, answer, admin, signedIn) => {
    const fetchCurrentUser = vi.fn(async () => ({ ok: false, data: {} }) as { ok: boolean; data: unknown });
    const { store, services } = await started({ fetchCurrentUser });
    store.onLogin(ana);
    store.go('admin');
    expect(store.session.admin.value).toBe(true);
    fetchCurrentUser.mockResolvedValueOnce(answer);
    const loads = vi.mocked(services.loadCatalog).mock.calls.length;
    store.onRevoked();
    expect(store.screens.view.value).toBe('store');
    expect(services.loadCatalog).toHaveBeenCalledTimes(loads + 1);
    expect(store.toasts.text.value).toBe('Vos droits administrateur ont été révoqués');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.session.admin.value).toBe(admin);
    expect(store.session.user.value !== null).toBe(signedIn);
  });

  it('closes the menu with a notice from "Profil"', async () => {
    const { store } = await started();
    store.screens.toggleMenu();
    store.openProfile();
    expect(store.screens.menuOpen.value).toBe(false);
    expect(store.toasts.text.value).toBe('Page profil — bientôt disponible 🙂');
  });
});

describe('checkout', () => {
  async function withCart(cart: number[], added: number | null) {
    const buyGames = vi.fn(async () => added);
    const { store } = await started({ buyGames, listOwned: vi.fn(async () => [5]) });
    store.onLogin(ana);
    await vi.advanceTimersByTimeAsync(0);
    store.cart.items.value = cart;
    store.go('cart');
    await store.checkout();
    return { store, buyGames };
  }

  it('sends a signed-out user to the sign-in screen with the cart kept', async () => {
    const { store, services } = await started();
    store.cart.items.value = [3];
    store.go('cart');
    await store.checkout();
    expect(services.buyGames).not.toHaveBeenCalled();
    expect(store.toasts.text.value).toBe('Connectez-vous pour acheter');
    expect(store.screens.view.value).toBe('login');
    expect(store.cart.items.value).toEqual([3]);
  });

  it.each([
    ['no answer', null, [3, 7, 9], [5], 'Erreur serveur — réessayez'],
    ['0 added', 0, [], [5], 'Aucun nouveau jeu — vous possédez déjà tout le panier'],
    ['2 added of 3', 2, [], [5, 3, 7, 9], 'Paiement accepté · 2 jeu(x) ajouté(s) à votre bibliothèque'],
  ])('after %s', async (_, added, cart, owned, text) => {
    const { store, buyGames } = await withCart([3, 7, 9], added);
    expect(buyGames).toHaveBeenCalledWith([3, 7, 9]);
    expect(store.cart.items.value).toEqual(cart);
    expect(store.session.owned.value).toEqual(owned);
    expect(store.toasts.text.value).toBe(text);
    expect(store.screens.view.value).toBe('cart');
  });

  it('adds an id to owned only once', async () => {
    const { store } = await withCart([5, 3], 1);
    expect(store.session.owned.value).toEqual([5, 3]);
  });

  it('keeps a game carted while the purchase ran', async () => {
    const purchase = deferred<number | null>();
    const { store } = await started({ buyGames: vi.fn(() => purchase.promise) });
    store.onLogin(ana);
    store.cart.items.value = [3];
    const done = store.checkout();
    store.addToCart(9);
    purchase.resolve(1);
    await done;
    expect(store.cart.items.value).toEqual([9]);
    expect(store.session.owned.value).toEqual([3]);
  });
});

describe('installing', () => {
  it('adds and removes ids without duplicates', async () => {
    const { store } = await started();
    store.session.setInstalling(3, true);
    store.session.setInstalling(3, true);
    store.session.setInstalling(7, true);
    store.session.setInstalling(3, false);
    expect(store.session.installing.value).toEqual([7]);
  });
});
