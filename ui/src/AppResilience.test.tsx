import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { options, type VNode } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { FeaturedBanner, GameCard } from './components/store/StoreSections';
import { drawableGames } from './model/game';
import { createStore, type Services } from './state/store';
import { loadCatalog } from './services/catalog';
import { STORE_TIME_LIMIT_MS } from './services/request';
import { hangingFetch, installFetch, reply, useFakeStore } from './test/fakeFetch';
import { catalogue, fakeServices, game, tick } from './test/fixtures';

const BROKEN = "Cet écran n'a pas pu s'afficher.";
const rose = { username: 'rose', email: 'rose@example.org', is_admin: true };

async function mount(overrides: Partial<Services> = {}) {
  const services = fakeServices({ fetchCurrentUser: vi.fn(async () => ({ ok: true, data: { user: rose } })), ...overrides });
  const store = createStore(services);
  const view = render(<App store={store} />);
  await tick(0);
  return { store, services, view };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('records whose texts name built-in members', () => {
  // As the server could send them: parsed from JSON, "__proto__" as an own member too.
  const odd = drawableGames(
    JSON.parse(`[
      {"id": 1, "title": "constructor", "color": "constructor", "emoji": "toString", "genre": "__proto__", "tags": ["constructor"]},
      {"id": 2, "title": "toString", "color": "__proto__", "emoji": "__proto__", "__proto__": {"price": 1}},
      {"id": 3, "title": "hasOwnProperty", "color": "toString", "emoji": "constructor"}
    ]`),
  );
  const services = {
    loadCatalog: vi.fn(async () => ({ games: odd, live: true })),
    listOwned: vi.fn(async () => [1, 2, 3]),
  };

  it.each([
    ['the store', () => undefined],
    ['a game page', (store: ReturnType<typeof createStore>) => store.openGame(odd[1])],
    ['the library', (store: ReturnType<typeof createStore>) => store.pickEntry('library')],
    ['the admin list', (store: ReturnType<typeof createStore>) => store.pickEntry('admin')],
  ])('draw on %s', async (_, open) => {
    const { store, view } = await mount(services);
    await act(() => open(store));
    const text = view.container.textContent!;
    expect(text).not.toContain(BROKEN);
    expect(text).toContain('toString');
  });

  it('draw in the cart', async () => {
    const { store, view } = await mount({ ...services, listOwned: vi.fn(async () => []) });
    await act(() => {
      store.addToCart(1);
      store.addToCart(2);
      store.pickEntry('cart');
    });
    expect(view.container.textContent).not.toContain(BROKEN);
    expect(view.container.textContent).toContain('constructor');
  });
});

describe('a store that accepts and never answers', () => {
  useFakeStore();

  it('gives up the refresh at the time limit and shows the local copy as offline', async () => {
    localStorage.clear();
    installFetch(() => reply(200, catalogue));
    const { view } = await mount({ loadCatalog });
    expect(screen.getByText('En ligne')).toBeTruthy();
    hangingFetch(false);
    const refresh = screen.getByLabelText('Rafraîchir le catalogue depuis le serveur') as HTMLButtonElement;
    fireEvent.click(refresh);
    await tick(STORE_TIME_LIMIT_MS - 1);
    expect(refresh.disabled).toBe(true);
    expect(screen.getByText('En ligne')).toBeTruthy();
    await tick(1);
    expect(refresh.disabled).toBe(false);
    expect(screen.getByText('Hors-ligne · catalogue local')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('Serveur injoignable — catalogue local affiché');
    expect(view.container.textContent).toContain(catalogue[0].title);
  });
});

describe('a screen that fails to draw', () => {
  // tags null gets past no loader; it stands for any fault of a screen.
  const faulty = [game(1, 'Star Forge', { tags: null as unknown as string[] })];

  it('shows a notice inside the frame, the other screens still work, and back redraws the store', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const loadCatalog = vi.fn(async () => ({ games: faulty, live: true }));
    const { store, view } = await mount({ loadCatalog });
    expect(screen.getByText(BROKEN)).toBeTruthy();
    expect(view.container.querySelector('nav')!.textContent).toContain('Bibliothèque');
    expect(error).toHaveBeenCalled();

    await act(() => store.pickEntry('library'));
    expect(screen.queryByText(BROKEN)).toBeNull();

    await act(() => store.pickEntry('store'));
    await tick(0);
    expect(screen.getByText(BROKEN)).toBeTruthy();
    loadCatalog.mockImplementation(async () => ({ games: catalogue, live: true }));
    fireEvent.click(screen.getByText('Retour à la boutique'));
    await tick(0);
    expect(screen.queryByText(BROKEN)).toBeNull();
    expect(screen.getByText('(3 jeux)')).toBeTruthy();
  });
});

describe('what a change redraws', () => {
  const drawn = new Map<unknown, number>();
  let previous: typeof options.diffed;
  beforeEach(() => {
    previous = options.diffed;
    options.diffed = (vnode: VNode) => {
      drawn.set(vnode.type, (drawn.get(vnode.type) ?? 0) + 1);
      previous?.(vnode);
    };
  });
  afterEach(() => {
    options.diffed = previous;
  });
  const count = (type: unknown) => drawn.get(type) ?? 0;

  it('redraws no card for a toast or the menu, and no banner for a keystroke', async () => {
    const { store } = await mount();
    drawn.clear();
    await act(() => store.toasts.notify('Bonjour'));
    await act(() => store.screens.toggleMenu());
    expect(count(GameCard)).toBe(0);
    expect(count(FeaturedBanner)).toBe(0);

    const search = screen.getByPlaceholderText('Rechercher dans le catalogue...');
    await act(() => {
      fireEvent.input(search, { target: { value: 'forge' } });
    });
    expect(screen.getByText('(2 jeux)')).toBeTruthy();
    // The two cards still shown keep their state: neither is drawn again.
    expect(count(GameCard)).toBe(0);
    expect(count(FeaturedBanner)).toBe(0);

    await act(() => store.addToCart(7));
    expect(count(GameCard)).toBe(1);
  });
});

describe('a large catalogue', () => {
  const many = Array.from({ length: 5000 }, (_, i) => game(i + 1, `Jeu ${i + 1}`));
  const services = {
    loadCatalog: vi.fn(async () => ({ games: many, live: true })),
    listOwned: vi.fn(async () => many.map((g) => g.id)),
  };

  it.each([
    ['the store', 'store', '(5000 jeux)', 'article'],
    ['the library', 'library', 'Bibliothèque (5000)', 'main button.rounded.border'],
    ['the admin list', 'admin', '5000 jeux · écrit directement dans la base serveur', 'main li'],
  ] as const)('draws only the first rows of %s, under the full count', async (_, entry, count, rows) => {
    const { store, view } = await mount(services);
    await act(() => store.pickEntry(entry));
    expect(screen.getByText(count)).toBeTruthy();
    const drawn = view.container.querySelectorAll(rows).length;
    expect(drawn).toBeGreaterThan(10);
    expect(drawn).toBeLessThan(150);
  });
});
