import { vi } from 'vitest';
import type { Services, UpdateInfo } from '../state/store';
import type { Game } from '../model/game';
import { gameGradients } from '../model/gradients';

export function game(id: number, title: string, extra: Partial<Game> = {}): Game {
  return {
    id, title, genre: 'Genre', tags: [], price: 10, discount: 0, rating: 70, size: 1,
    color: gameGradients[0], emoji: '🎮', description: '', ...extra,
  };
}

export const starForge = game(3, 'Star Forge', { price: 29.99, discount: 0.5, tags: ['Espace', 'Solo'] });
export const forgeTactics = game(7, 'Forge Tactics', { price: 19.99 });
export const tideRunner = game(9, 'Tide Runner');
export const catalogue = [starForge, forgeTactics, tideRunner];

/** Services that answer at once: the catalogue above, nobody signed in, nothing owned, no update. */
export function fakeServices(overrides: Partial<Services> = {}) {
  return {
    loadCatalog: vi.fn(async () => ({ games: catalogue, live: true })),
    fetchCurrentUser: vi.fn(async () => ({ ok: false, data: {} }) as { ok: boolean; data: any }),
    signOut: vi.fn(async () => ({ ok: true, data: {} })),
    listOwned: vi.fn(async () => [] as number[]),
    buyGames: vi.fn(async (ids: number[]) => ids.length as number | null),
    checkForUpdate: vi.fn(async () => null as UpdateInfo | null),
    installUpdate: vi.fn(async (_info: UpdateInfo) => false),
    ...overrides,
  };
}

/** Lets fake time pass and the screen follow. */
export async function tick(ms = 0) {
  const { act } = await import('@testing-library/preact');
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
