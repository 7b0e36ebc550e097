import { signal } from '@preact/signals';
import type { Game } from '../model/game';

export type ViewId = 'store' | 'game' | 'library' | 'cart' | 'admin' | 'login' | 'settings';

/** Which screen is shown, the game whose page is open, and the user menu. */
export function createViewStore() {
  const view = signal<ViewId>('store');
  const selectedGame = signal<Game | null>(null);
  const menuOpen = signal(false);

  function toggleMenu() {
    menuOpen.value = !menuOpen.value;
  }

  function closeMenu() {
    menuOpen.value = false;
  }

  return { view, selectedGame, menuOpen, toggleMenu, closeMenu };
}

export type ViewStore = ReturnType<typeof createViewStore>;
