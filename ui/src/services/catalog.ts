// The catalogue calls of the store server.
import { drawableGames, type Game } from '../model/game';
import { keepLocalCatalog, readLocalCatalog } from './localCatalog';
import { storeBaseUrl } from './storeUrl';

export { readLocalCatalog } from './localCatalog';

export interface CatalogResult {
  games: Game[];
  live: boolean;
}

/** The catalogue from the server, or the local copy (live false) when the server fails. */
export async function loadCatalog(): Promise<CatalogResult> {
  let text: string;
  let data: unknown;
  try {
    const response = await fetch(`${storeBaseUrl()}/api/games.php`, { credentials: 'include' });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    text = await response.text();
    data = JSON.parse(text);
    if (!Array.isArray(data)) throw new Error('Format inattendu (pas un tableau)');
  } catch {
    return { games: readLocalCatalog(), live: false };
  }
  keepLocalCatalog(text);
  return { games: drawableGames(data), live: true };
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
