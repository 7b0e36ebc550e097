import type { Game } from './game';

/**
 * The titles lower-cased without regard to the locale (toLowerCase, not
 * toLocaleLowerCase), in catalogue order: built once per catalogue, read per keystroke.
 */
export function titleIndex(games: Game[]): string[] {
  return games.map((game) => game.title.toLowerCase());
}

/** The games whose title contains the query, case aside, in catalogue order. */
export function matchingGames(games: Game[], query: string, titles: string[] = titleIndex(games)): Game[] {
  if (query === '') return games;
  const wanted = query.toLowerCase();
  return games.filter((_, index) => titles[index].includes(wanted));
}
