import { vi } from 'vitest';
import type { AuthResult, Services, UpdateInfo } from '../state/store';
import { readRememberedEmail, writeRememberedEmail } from '../services/rememberedEmail';
import { blankGame, type Game } from '../model/game';
import type { FeedStatus, GamePackageOffer, GameUpdateOffer } from '../bridge/commands';
import type { GamesHost } from '../bridge/games';
import type { DownloadsHost } from '../bridge/downloads';
import type { PlayHost } from '../bridge/play';

const noHost = () => Promise.reject(new Error('no host'));
/** A page outside the desktop host: no installed games, every games command refused. */
export const noGamesHost: GamesHost = {
  status: noHost,
  install: noHost,
  resume: noHost,
  update: noHost,
  verify: noHost,
  pause: noHost,
  cancel: noHost,
  launch: noHost,
  uninstall: noHost,
  openFolder: noHost,
};
/** The same page's download queue and settings: every call refused. */
export const noDownloadsHost: DownloadsHost = {
  queue: noHost,
  move: noHost,
  settings: noHost,
  setSettings: noHost,
  addFolder: noHost,
  removeFolder: noHost,
  moveGame: noHost,
};
/** And the games it started: none, every call refused. */
export const noPlayHost: PlayHost = {
  status: noHost,
  stop: noHost,
  watch: noHost,
};

/** A blank game with a genre and a price, and `extra` on top. */
export function game(id: number, title: string, extra: Partial<Game> = {}): Game {
  return { ...blankGame(), id, title, genre: 'Genre', price: 10, ...extra };
}

export const starForge = game(3, 'Star Forge', { price: 29.99, discount: 0.5, tags: ['Espace', 'Solo'] });
export const forgeTactics = game(7, 'Forge Tactics', { price: 19.99 });
export const tideRunner = game(9, 'Tide Runner');
export const catalogue = [starForge, forgeTactics, tideRunner];

/**
 * Services that answer at once: the catalogue above, nobody signed in, every sign-in refused,
 * every write accepted, nothing owned, no update, no games host and no package; the remembered
 * e-mail in the page's storage.
 */
export function fakeServices(overrides: Partial<Services> = {}) {
  return {
    loadCatalog: vi.fn(async () => ({ games: catalogue, live: true })),
    saveGame: vi.fn(async (_game: Game): Promise<unknown> => ({})),
    deleteGame: vi.fn(async (_id: number) => undefined),
    fetchCurrentUser: vi.fn(async (): Promise<AuthResult> => ({ ok: false, data: {} })),
    signIn: vi.fn(async (_email: string, _password: string): Promise<AuthResult> => ({ ok: false, data: { error: 'x' } })),
    registerAccount: vi.fn(
      async (_email: string, _username: string, _password: string): Promise<AuthResult> => ({ ok: false, data: { error: 'x' } }),
    ),
    signOut: vi.fn(async () => ({ ok: true, data: {} })),
    readRememberedEmail,
    writeRememberedEmail,
    listOwned: vi.fn(async () => [] as number[]),
    buyGames: vi.fn(async (ids: number[]) => ids.length as number | null),
    checkForUpdate: vi.fn(async () => null as UpdateInfo | null),
    installUpdate: vi.fn(async (_info: UpdateInfo) => false),
    feedStatus: vi.fn(async () => null as FeedStatus | null),
    gamesHost: noGamesHost,
    fetchPackage: vi.fn(async (_id: number) => null as GamePackageOffer | null),
    newestVersions: vi.fn(async () => new Map() as ReadonlyMap<number, string>),
    fetchUpdate: vi.fn(async (_id: number, _from: string) => null as GameUpdateOffer | null),
    downloadsHost: noDownloadsHost,
    playHost: noPlayHost,
    ...overrides,
  } satisfies Services;
}

/** Lets fake time pass and the screen follow. */
export async function tick(ms = 0) {
  const { act } = await import('@testing-library/preact');
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
