import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { createStore, type Services } from './state/store';
import { catalogue, fakeServices, tick } from './test/fixtures';

const ana = { username: 'ana', email: 'ana@example.org', is_admin: false };

async function mount(overrides: Partial<Services> = {}) {
  const services = fakeServices(overrides);
  const store = createStore(services);
  const view = render(<App store={store} />);
  await tick(0);
  return { store, services, view };
}

const press = (text: string) => fireEvent.click(screen.getByText(text));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('full-window screens', () => {
  it('shows loading, then the failure screen for an empty catalogue, and retries', async () => {
    let answer!: (value: { games: typeof catalogue; live: boolean }) => void;
    const loadCatalog = vi.fn(() => new Promise<{ games: typeof catalogue; live: boolean }>((r) => (answer = r)));
    const { view } = await mount({ loadCatalog });
    expect(view.container.textContent).toBe('Chargement du catalogue...');
    await act(async () => answer({ games: [], live: true }));
    expect(screen.getByText('Impossible de charger le catalogue.')).toBeTruthy();
    press('⟳ Réessayer');
    expect(loadCatalog).toHaveBeenCalledTimes(2);
    await act(async () => answer({ games: catalogue, live: false }));
    expect(screen.getByText('Hors-ligne · catalogue local')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('Serveur injoignable — catalogue local affiché');
  });
});

describe('the frame', () => {
  it('counts the cart on the badge and marks the card', async () => {
    const { view } = await mount();
    expect(screen.getByText('(3 jeux)')).toBeTruthy();
    fireEvent.click(screen.getAllByTitle('Ajouter au panier')[0]);
    expect(screen.getByRole('status').textContent).toBe('« Star Forge » ajouté au panier');
    const cartEntry = screen.getByText('Panier').closest('button')!;
    expect(cartEntry.textContent).toBe('Panier1');
    expect(screen.getAllByTitle('Déjà dans le panier')).toHaveLength(1);
    expect(view.container.querySelector('nav')!.textContent).not.toContain('Admin');
  });

  it('narrows the grid as one types and forgets the query on return', async () => {
    await mount();
    const search = screen.getByPlaceholderText('Rechercher dans le catalogue...') as HTMLInputElement;
    fireEvent.input(search, { target: { value: 'forge ' } });
    expect(screen.getByText('(1 jeux)')).toBeTruthy();
    expect(screen.getByText('Nouveauté vedette').nextSibling!.textContent).toBe('Star Forge');
    fireEvent.click(screen.getByLabelText('Forge Tactics'));
    press('← Retour au catalogue');
    expect((screen.getByPlaceholderText('Rechercher dans le catalogue...') as HTMLInputElement).value).toBe('');
    expect(screen.getByText('(3 jeux)')).toBeTruthy();
  });

  it('offers "Admin" only to an administrator', async () => {
    const { view } = await mount({ fetchCurrentUser: vi.fn(async () => ({ ok: true, data: { user: { ...ana, is_admin: 1 } } })) });
    expect(view.container.querySelector('nav')!.textContent).toContain('Admin');
  });

  it('closes the user menu on a press outside it, and nothing else happens', async () => {
    const { store, view } = await mount({ fetchCurrentUser: vi.fn(async () => ({ ok: true, data: { user: ana } })) });
    press('ana');
    expect(screen.getByText('Se déconnecter')).toBeTruthy();
    const layer = view.container.querySelector('.fixed.inset-0') as HTMLElement;
    fireEvent.click(layer);
    expect(screen.queryByText('Se déconnecter')).toBeNull();
    expect(store.screens.view.value).toBe('store');
    expect(store.toasts.text.value).toBeNull();
  });

  it('signs out to the sign-in screen', async () => {
    localStorage.setItem('brambledock_remember_email', 'ana@example.org');
    await mount({ fetchCurrentUser: vi.fn(async () => ({ ok: true, data: { user: ana } })) });
    press('ana');
    press('Se déconnecter');
    await tick(0);
    expect(screen.getByRole('heading', { name: 'Connexion' })).toBeTruthy();
    expect((screen.getByPlaceholderText('Email') as HTMLInputElement).value).toBe('ana@example.org');
    expect(screen.getByText('Se connecter', { selector: 'span' })).toBeTruthy();
  });
});

describe('the update offer', () => {
  const offer = { version: '0.2.0', notes: 'Corrections', downloadAndInstall: async () => undefined };
  const dialog = () => screen.queryByRole('dialog');

  it('waits for the catalogue: not over the loading or failure screen, shown once a game is there', async () => {
    let answer!: (value: { games: typeof catalogue; live: boolean }) => void;
    const loadCatalog = vi.fn(() => new Promise<{ games: typeof catalogue; live: boolean }>((r) => (answer = r)));
    await mount({ loadCatalog, checkForUpdate: vi.fn(async () => offer) });
    expect(screen.getByText('Chargement du catalogue...')).toBeTruthy();
    expect(dialog()).toBeNull();
    await act(async () => answer({ games: [], live: true }));
    expect(screen.getByText('Impossible de charger le catalogue.')).toBeTruthy();
    expect(dialog()).toBeNull();
    press('⟳ Réessayer');
    await act(async () => answer({ games: catalogue, live: true }));
    expect(dialog()!.textContent).toContain('La version 0.2.0 est disponible.');
  });

  it('on a failed installation shows the notice under the dialog, which comes back usable', async () => {
    let finish!: (installed: boolean) => void;
    const installUpdate = vi.fn(() => new Promise<boolean>((r) => (finish = r)));
    await mount({ checkForUpdate: vi.fn(async () => offer), installUpdate });
    press('Mettre à jour');
    await tick(0);
    const buttons = () => [...dialog()!.querySelectorAll('button')].map((b) => [b.textContent, b.disabled]);
    expect(buttons()).toEqual([
      ['Plus tard', true],
      ['Installation...', true],
      ['Ignorer cette version', true],
    ]);
    finish(false);
    await tick(0);
    expect(buttons()).toEqual([
      ['Plus tard', false],
      ['Mettre à jour', false],
      ['Ignorer cette version', false],
    ]);
    expect(screen.getByRole('status').textContent).toBe('Échec de la mise à jour — réessayez plus tard');
    press('Plus tard');
    expect(dialog()).toBeNull();
  });

  it('"Ignorer cette version" closes the offer after the host kept the version', async () => {
    const skip = vi.fn(async () => undefined);
    await mount({ checkForUpdate: vi.fn(async () => ({ ...offer, skip })) });
    press('Ignorer cette version');
    await tick(0);
    expect(skip).toHaveBeenCalledTimes(1);
    expect(dialog()).toBeNull();
  });
});
