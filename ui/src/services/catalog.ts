import { storeBaseUrl } from './storeUrl';
import type { Game } from './types';

export type { Game } from './types';

const LOCAL_KEY = 'brambledock_catalog';

/** The eight backdrops a game can be drawn on; the first is the default. */
export const gameGradients = [
  'from-indigo-900 via-purple-900 to-black',
  'from-amber-900 via-stone-800 to-black',
  'from-cyan-800 via-blue-900 to-black',
  'from-teal-900 via-slate-900 to-black',
  'from-lime-800 via-green-900 to-black',
  'from-rose-900 via-red-900 to-black',
  'from-fuchsia-900 via-pink-900 to-black',
  'from-sky-800 via-slate-900 to-black',
] as const;

/** The pictures offered for a game; several carry the variation selector U+FE0F. */
export const gameEmojis = [
  '🎮', '🚀', '⚔️', '🏎️', '🌊', '🌾', '♟️', '🧙', '🐉', '🔫', '🧩', '🏗️', '🛸', '👹', '⛰️', '🎯',
] as const;

export function blankGame(): Game {
  return {
    id: 0,
    title: '',
    genre: '',
    tags: [],
    price: 0,
    discount: 0,
    rating: 70,
    size: 1,
    color: gameGradients[0],
    emoji: '🎮',
    description: '',
  };
}

export function effectivePrice(game: Pick<Game, 'price' | 'discount'>): number {
  return game.price * (1 - game.discount);
}

/**
 * Two decimals with a decimal comma. toFixed rounds the exact binary value and takes
 * the larger of two equally near candidates, which is "away from zero" once the sign
 * is handled apart.
 */
export function formatPrice(value: number): string {
  const digits = Math.abs(value).toFixed(2);
  const sign = value < 0 && digits !== '0.00' ? '-' : '';
  return sign + digits.replace('.', ',');
}

/**
 * The records as the screens can draw them: an element without a numeric id is left
 * out, and a member missing or of another type takes the blank game's value, so one
 * odd record cannot blank the whole window. Further members are kept as they came.
 */
export function drawableGames(list: unknown[]): Game[] {
  const blank = blankGame();
  return list.flatMap((element) => {
    if (typeof element !== 'object' || element === null) return [];
    const record = element as Record<string, unknown>;
    if (typeof record.id !== 'number') return [];
    const game = { ...blank, ...record } as Game;
    for (const member of Object.keys(blank) as (keyof Game)[]) {
      const expected = blank[member];
      const value = record[member as string];
      const fits = Array.isArray(expected)
        ? Array.isArray(value) && value.every((tag) => typeof tag === 'string')
        : typeof value === typeof expected && (typeof value !== 'number' || Number.isFinite(value));
      if (!fits) (game as Record<string, unknown>)[member as string] = expected;
    }
    return [game];
  });
}

export interface CatalogResult {
  games: Game[];
  live: boolean;
}

/** The catalogue from the server, or the local copy (live false) when anything goes wrong. */
export async function loadCatalog(): Promise<CatalogResult> {
  try {
    const response = await fetch(`${storeBaseUrl()}/api/games.php`, { credentials: 'include' });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const data: unknown = await response.json();
    if (!Array.isArray(data)) throw new Error('Format inattendu (pas un tableau)');
    localStorage.setItem(LOCAL_KEY, JSON.stringify(data));
    return { games: drawableGames(data), live: true };
  } catch {
    return { games: readLocalCatalog(), live: false };
  }
}

export function readLocalCatalog(): Game[] {
  try {
    const text = localStorage.getItem(LOCAL_KEY);
    if (!text) return [];
    const value: unknown = JSON.parse(text);
    // Anything but a list would break every screen; treat it like an unreadable copy.
    return Array.isArray(value) ? drawableGames(value) : [];
  } catch {
    return [];
  }
}

export async function catalogRequest(method: string, game?: Game, id?: number): Promise<Response> {
  const path = id === undefined ? '/api/games.php' : `/api/games.php/${id}`;
  return fetch(`${storeBaseUrl()}${path}`, {
    method,
    credentials: 'include',
    headers: { 'Content-Type': 'application/json' },
    body: game === undefined ? undefined : JSON.stringify(game),
  });
}

/** Creates the record when its id is 0, updates it otherwise. Fails with "Erreur <status>". */
export async function saveGame(game: Game): Promise<unknown> {
  const response =
    game.id !== 0 ? await catalogRequest('PUT', game, game.id) : await catalogRequest('POST', game);
  if (!response.ok) throw new Error(`Erreur ${response.status}`);
  return response.json();
}

export async function deleteGame(id: number): Promise<void> {
  const response = await catalogRequest('DELETE', undefined, id);
  if (!response.ok) throw new Error(`Erreur ${response.status}`);
}
