import { storeBaseUrl } from './storeUrl';
import { unreachable, type AuthResult } from './types';

/** Never throws: a request that fails or answers something other than JSON gives "Serveur injoignable". */
export async function libraryRequest(action: string, body?: unknown): Promise<AuthResult> {
  try {
    const response = await fetch(`${storeBaseUrl()}/api/library.php?action=${action}`, {
      method: body === undefined ? 'GET' : 'POST',
      credentials: 'include',
      ...(body === undefined
        ? {}
        : { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }),
    });
    const data: unknown = JSON.parse(await response.text());
    return { ok: response.ok, data };
  } catch {
    return unreachable();
  }
}

/** The ids the signed-in user owns; an empty list on any failure. */
export async function listOwned(): Promise<number[]> {
  const { ok, data } = await libraryRequest('list');
  const owned: unknown = ok ? data?.owned : undefined;
  return Array.isArray(owned) ? owned : [];
}

/** The number of games newly added, or null when the purchase failed. */
export async function buyGames(ids: number[]): Promise<number | null> {
  const { ok, data } = await libraryRequest('buy', { game_ids: ids });
  if (!ok) return null;
  const added: unknown = data?.added;
  return typeof added === 'number' ? added : 0;
}
