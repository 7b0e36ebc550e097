// The catalogue calls of the store server.
import { drawableGames, type Game } from '../model/game';
import { keepLocalCatalog, readLocalCatalog } from './localCatalog';
import { STORE_TIME_LIMIT_MS, StatusError, storeRequest, type StoreAnswer } from './request';

export { readLocalCatalog } from './localCatalog';

export interface CatalogResult {
  games: Game[];
  live: boolean;
}

/**
 * The catalogue from the server, or the local copy (live false) when the server fails,
 * including when it gives no answer within the time limit.
 */
export async function loadCatalog(): Promise<CatalogResult> {
  let answer: StoreAnswer;
  try {
    answer = await storeRequest('/api/games.php', { timeLimitMs: STORE_TIME_LIMIT_MS });
  } catch {
    return { games: readLocalCatalog(), live: false };
  }
  // A refusal, a body that is not JSON, or anything but a list: the server failed.
  if (!answer.ok || !Array.isArray(answer.data)) return { games: readLocalCatalog(), live: false };
  keepLocalCatalog(answer.text);
  return { games: drawableGames(answer.data), live: true };
}

/** The common request of the writes: labelled JSON, with the record (if any) as its body. */
export function catalogRequest(method: 'POST' | 'PUT' | 'DELETE', game?: Game, id?: number): Promise<StoreAnswer> {
  const path = id === undefined ? '/api/games.php' : `/api/games.php/${id}`;
  // A deletion's answer is not read: its status says it all.
  return storeRequest(path, { method, body: game, jsonType: true, readBody: method !== 'DELETE', timeLimitMs: STORE_TIME_LIMIT_MS });
}

/**
 * Creates the record when its id is 0, updates it otherwise; resolves with the server's JSON
 * answer. A refusal rejects with a StatusError ("Erreur <status>"); a transport failure with
 * the transport's own error, no answer in time with a TimeLimitError, and a success whose
 * body is not JSON with a SyntaxError.
 */
export async function saveGame(game: Game): Promise<unknown> {
  const answer = game.id !== 0 ? await catalogRequest('PUT', game, game.id) : await catalogRequest('POST', game);
  if (!answer.ok) throw new StatusError(answer.status);
  if (answer.data === undefined) throw new SyntaxError('the answer to a save is not JSON');
  return answer.data;
}

/** Rejects as saveGame does. */
export async function deleteGame(id: number): Promise<void> {
  const answer = await catalogRequest('DELETE', undefined, id);
  if (!answer.ok) throw new StatusError(answer.status);
}
