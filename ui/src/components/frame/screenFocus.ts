import { useLayoutEffect, useRef } from 'preact/hooks';
import type { Game } from '../../model/game';
import type { ViewId } from '../../state/store';

const names: Record<ViewId, string> = {
  store: 'Boutique',
  game: 'Fiche du jeu',
  library: 'Bibliothèque',
  cart: 'Panier',
  admin: 'Admin',
  login: 'Connexion',
  settings: 'Paramètres',
};

/** What the window title and the main region call the screen: a game's page is named after the game. */
export function screenName(view: ViewId, game: Game | null): string {
  return view === 'game' && game ? game.title : names[view];
}

export function windowTitle(screen: string | null): string {
  return screen ? `BrambleDock — ${screen}` : 'BrambleDock';
}

/**
 * Moves the focus to the shown screen's heading, or to the main region when the screen has
 * none: the control that led there is usually gone, and the focus would fall to the page.
 */
export function focusScreen(root: ParentNode = document) {
  const main = root.querySelector('main');
  if (!main) return;
  const target = main.querySelector<HTMLElement>('h1') ?? main;
  if (!target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
  target.focus();
}

/** Runs `focusScreen` after each change of `key`, but not on the first showing. */
export function useScreenFocus(key: string) {
  const shown = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (shown.current !== null && shown.current !== key) focusScreen();
    shown.current = key;
  }, [key]);
}
