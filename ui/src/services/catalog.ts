import { storeBaseUrl } from './storeUrl';

// Minimal catalogue load; the full service (local copy, writes) replaces it.
export type Game = Record<string, unknown> & { id: number; title: string };

export interface CatalogResult {
  games: Game[];
  live: boolean;
}

export async function loadCatalog(): Promise<CatalogResult> {
  try {
    const response = await fetch(`${storeBaseUrl()}/api/games.php`, { credentials: 'include' });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const data: unknown = await response.json();
    if (!Array.isArray(data)) throw new Error('Format inattendu (pas un tableau)');
    return { games: data as Game[], live: true };
  } catch {
    return { games: [], live: false };
  }
}
