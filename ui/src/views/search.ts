import type { Game } from '../services/types';

/**
 * The games whose title contains the query, both lower-cased without regard to the
 * locale (toLowerCase, not toLocaleLowerCase), in catalogue order.
 */
export function matchingGames(games: Game[], query: string): Game[] {
  const wanted = query.toLowerCase();
  return games.filter((game) => game.title.toLowerCase().includes(wanted));
}
