import { beforeEach, describe, expect, it, vi } from 'vitest';
import { blankGame } from '../model/game';
import { hangingFetch, useFakeStore } from '../test/fakeFetch';
import { loadCatalog, saveGame } from './catalog';
import { fetchPackage } from './gamePackages';
import { buyGames, listOwned } from './library';
import { STORE_TIME_LIMIT_MS, TimeLimitError } from './request';

const forge = { ...blankGame(), id: 1, title: 'Star Forge' };

useFakeStore();
beforeEach(() => localStorage.setItem('brambledock_catalog', JSON.stringify([forge])));

// A store whose process is stopped accepts the connection and never answers: every call the
// window waits on gives up at the limit, as if the store were unreachable.
describe.each([
  ['that honours the abort', true],
  ['that ignores the abort', false],
])('on a store that never answers (transport %s)', (_, signalAware) => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ['the catalogue falls back to the local copy', loadCatalog, { games: [forge], live: false }],
    ['the owned games are none', listOwned, []],
    ['a purchase fails', () => buyGames([1]), null],
    ['a game has no package', () => fetchPackage(1), null],
  ])('%s at the limit, not before', async (_, call, expected) => {
    vi.useFakeTimers();
    const fake = hangingFetch(signalAware);
    const settled = vi.fn();
    void call().then(settled);
    await vi.advanceTimersByTimeAsync(STORE_TIME_LIMIT_MS - 1);
    expect(settled).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toHaveBeenCalledWith(expected);
    expect((fake.mock.calls[0][1] as RequestInit).signal?.aborted).toBe(true);
  });

  it('a save rejects with the time limit', async () => {
    vi.useFakeTimers();
    hangingFetch(signalAware);
    const failure = expect(saveGame(forge)).rejects.toBeInstanceOf(TimeLimitError);
    await vi.advanceTimersByTimeAsync(STORE_TIME_LIMIT_MS);
    await failure;
  });
});
