import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { createStore, type Services } from './state/store';
import { fakeServices, noGamesHost, starForge, tick } from './test/fixtures';

const ana = { username: 'ana', email: 'ana@example.org', is_admin: false };
const offer = { version: '0.2.0', notes: 'Corrections', downloadAndInstall: async () => undefined };

async function mount(overrides: Partial<Services> = {}) {
  const store = createStore(fakeServices(overrides));
  const view = render(<App store={store} />);
  await tick(0);
  return { store, view };
}

const key = (target: Element, name: string, shiftKey = false) => fireEvent.keyDown(target, { key: name, shiftKey });
const focused = () => document.activeElement as HTMLElement;
const dialogButton = (text: string) => screen.getByText(text, { selector: '[role=dialog] button' }) as HTMLButtonElement;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('changes of screen', () => {
  it('name the screen in the title and move the focus to its heading, but not at start-up', async () => {
    const { store } = await mount();
    expect(document.title).toBe('BrambleDock — Boutique');
    expect(focused()).toBe(document.body);
    for (const [go, title, heading] of [
      [() => store.pickEntry('cart'), 'BrambleDock — Panier', 'Panier'],
      [() => store.pickEntry('library'), 'BrambleDock — Bibliothèque', 'Bibliothèque'],
      [() => store.openGame(store.catalogue.games.value[1]), 'BrambleDock — Forge Tactics', 'Forge Tactics'],
      [() => store.go('login'), 'BrambleDock — Connexion', 'Connexion'],
      [() => store.backToStore(), 'BrambleDock — Boutique', 'Boutique'],
    ] as const) {
      go();
      await tick(0);
      expect(document.title).toBe(title);
      expect(focused().tagName).toBe('H1');
      expect(focused().textContent).toBe(heading);
    }
  });

  it('marks the current side-bar entry, and none on a game page; the badge is read with its entry', async () => {
    const { store } = await mount();
    const current = () => [...document.querySelectorAll('nav [aria-current=page]')].map((e) => e.textContent);
    expect(current()).toEqual(['Boutique']);
    store.addToCart(3);
    await tick(0);
    expect(screen.getByText('Panier').closest('button')!.getAttribute('aria-label')).toBe('Panier, 1 jeu(x)');
    store.openGame(store.catalogue.games.value[0]);
    await tick(0);
    expect(current()).toEqual([]);
  });
});

it('gives the focus back to the refresh button once the catalogue has loaded', async () => {
  await mount();
  const refresh = screen.getByLabelText('Rafraîchir le catalogue depuis le serveur') as HTMLButtonElement;
  refresh.focus();
  fireEvent.click(refresh);
  refresh.blur(); // what a browser does to a control that turns disabled
  await tick(0);
  expect(refresh.disabled).toBe(false);
  expect(focused()).toBe(refresh);
});

describe('notices', () => {
  it('live in a region that is there, empty, before the first one', async () => {
    const { store } = await mount();
    const region = screen.getByRole('status');
    expect(region.textContent).toBe('');
    store.addToCart(3);
    await tick(0);
    expect(screen.getByRole('status')).toBe(region);
    expect(region.textContent).toBe('« Star Forge » ajouté au panier');
  });

  it('mark failures as alerts with their own mark, successes with the ✓', async () => {
    const { store } = await mount();
    const check = 'M20 6L9 17l-5-5';
    store.addToCart(3);
    await tick(0);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('status').querySelector('path')!.getAttribute('d')).toBe(check);
    await store.checkout(); // nobody is signed in
    await tick(0);
    expect(screen.getByRole('alert').textContent).toBe('Connectez-vous pour acheter');
    expect(screen.getByRole('status').querySelector('path')!.getAttribute('d')).not.toBe(check);
  });
});

describe('the update dialog as a modal', () => {
  it('takes the focus, keeps Tab inside, ignores Escape, and leaves the frame out of reach', async () => {
    const { view } = await mount({ checkForUpdate: vi.fn(async () => offer) });
    const dialog = screen.getByRole('dialog');
    expect(view.container.querySelector('main')!.closest('[inert]')).not.toBeNull();
    expect(focused()).toBe(dialogButton('Plus tard'));
    key(dialog, 'Tab');
    expect(focused()).toBe(dialogButton('Mettre à jour'));
    key(dialog, 'Tab');
    expect(focused()).toBe(dialogButton('Ignorer cette version'));
    key(dialog, 'Tab');
    expect(focused().getAttribute('aria-label')).toBe('Notes de version');
    key(dialog, 'Tab', true);
    expect(focused()).toBe(dialogButton('Ignorer cette version'));
    key(dialog, 'Escape');
    await tick(0);
    expect(screen.getByRole('dialog')).toBe(dialog);
    fireEvent.click(dialogButton('Plus tard'));
    await tick(0);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(view.container.querySelector('[inert]')).toBeNull();
    expect(focused().textContent).toBe('Boutique');
  });

  it('holds the focus on the dialog while installing, and gives it back to the install button after a failure', async () => {
    let finish!: (installed: boolean) => void;
    await mount({ checkForUpdate: vi.fn(async () => offer), installUpdate: vi.fn(() => new Promise<boolean>((r) => (finish = r))) });
    fireEvent.click(dialogButton('Mettre à jour'));
    await tick(0);
    const dialog = screen.getByRole('dialog');
    expect(focused()).toBe(dialog);
    expect(dialog.getAttribute('aria-busy')).toBe('true');
    key(dialog, 'Tab');
    expect([dialog, screen.getByLabelText('Notes de version')]).toContain(focused());
    finish(false);
    await tick(0);
    expect(focused()).toBe(dialogButton('Mettre à jour'));
  });
});

describe('the uninstall question as a modal', () => {
  async function libraryWithInstalledGame() {
    const uninstall = vi.fn(async () => null);
    const gamesHost = {
      ...noGamesHost,
      status: vi.fn(async () => ({ installed: [{ id: starForge.id, version: '1.0.0', size: 9_000_000, launch: 'x' }], downloads: [] })),
      uninstall,
    };
    const mounted = await mount({ gamesHost });
    await act(() => mounted.store.pickEntry('library'));
    await tick(0);
    return { ...mounted, uninstall };
  }

  const askFromMenu = async () => {
    const manage = screen.getByText('Gérer').closest('button')!;
    manage.focus();
    fireEvent.click(manage);
    fireEvent.click(screen.getByText('Désinstaller', { selector: '[role=menuitem]' }));
    await tick(0);
    return manage;
  };

  it('takes the focus on "Annuler", keeps Tab inside, and Escape cancels with the focus back on "Gérer"', async () => {
    const { view, uninstall } = await libraryWithInstalledGame();
    const manage = await askFromMenu();
    const dialog = screen.getByRole('dialog', { name: 'Désinstaller « Star Forge » ?' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(screen.getByText('Le dossier du jeu sera supprimé.').id).toBe(dialog.getAttribute('aria-describedby'));
    expect(view.container.querySelector('main')!.closest('[inert]')).not.toBeNull();
    expect(focused()).toBe(dialogButton('Annuler'));
    key(dialog, 'Tab');
    expect(focused()).toBe(dialogButton('Désinstaller'));
    key(dialog, 'Tab');
    expect(focused()).toBe(dialogButton('Annuler'));
    key(dialog, 'Tab', true);
    expect(focused()).toBe(dialogButton('Désinstaller'));
    key(dialog, 'Escape');
    await tick(0);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(view.container.querySelector('[inert]')).toBeNull();
    expect(focused()).toBe(manage);
    expect(uninstall).not.toHaveBeenCalled();
  });

  it('uninstalls on "Désinstaller" only, and says so', async () => {
    const { uninstall } = await libraryWithInstalledGame();
    await askFromMenu();
    fireEvent.click(dialogButton('Annuler'));
    await tick(0);
    expect(uninstall).not.toHaveBeenCalled();
    await askFromMenu();
    fireEvent.click(dialogButton('Désinstaller'));
    await tick(0);
    expect(uninstall).toHaveBeenCalledWith(starForge.id);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('« Star Forge » a été désinstallé');
  });
});

describe('the user menu', () => {
  it('is a disclosure: focus to its first item, arrows through the items, Escape back to the name', async () => {
    await mount({ fetchCurrentUser: vi.fn(async () => ({ ok: true, data: { user: ana } })) });
    const toggle = screen.getByText('ana').closest('button')!;
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    toggle.focus();
    fireEvent.click(toggle);
    await tick(0);
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    expect(focused().textContent).toBe(' Profil');
    key(focused(), 'ArrowDown');
    expect(focused().textContent).toBe(' Paramètres');
    key(focused(), 'ArrowDown');
    expect(focused().textContent).toBe('Se déconnecter');
    key(focused(), 'ArrowDown');
    expect(focused().textContent).toBe(' Profil');
    key(focused(), 'ArrowUp');
    expect(focused().textContent).toBe('Se déconnecter');
    key(focused(), 'Escape');
    await tick(0);
    expect(screen.queryByText('Se déconnecter')).toBeNull();
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(focused()).toBe(toggle);
  });
});
