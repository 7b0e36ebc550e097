import { STORE_TIME_LIMIT_MS, storeRequest } from './request';
import { authResult, member, unreachable, type AuthResult } from './types';

/**
 * Never throws: a request that fails, gets no answer in time or answers something other
 * than JSON gives "Serveur injoignable".
 */
export async function libraryRequest(action: string, body?: unknown): Promise<AuthResult> {
  try {
    const answer = await storeRequest(`/api/library.php?action=${action}`, {
      method: body === undefined ? 'GET' : 'POST',
      body,
      jsonType: body !== undefined,
      timeLimitMs: STORE_TIME_LIMIT_MS,
    });
    return authResult(answer);
  } catch {
    return unreachable();
  }
}

/** The ids the signed-in user owns; an empty list on any failure. */
export async function listOwned(): Promise<number[]> {
  const { ok, data } = await libraryRequest('list');
  const owned = ok ? member(data, 'owned') : undefined;
  return Array.isArray(owned) ? owned : [];
}

/** The number of games newly added, or null when the purchase failed. */
export async function buyGames(ids: number[]): Promise<number | null> {
  const { ok, data } = await libraryRequest('buy', { game_ids: ids });
  if (!ok) return null;
  const added = member(data, 'added');
  return typeof added === 'number' ? added : 0;
}
