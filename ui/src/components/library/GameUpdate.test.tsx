import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LibraryView } from '../../views/LibraryView';
import type { GameOutcome, GameProgress, GamesStatus, GameUpdateOffer, GameUpdateOutcome } from '../../bridge/commands';
import type { GamesHost } from '../../bridge/games';
import { createGamesStore } from '../../state/gamesStore';
import { catalogue, forgeTactics, starForge } from '../../test/fixtures';

const updateOffer: GameUpdateOffer = {
  version: '1.1.0',
  size: 3_500_000,
  installed_size: 9_000_000,
  signature: 'c2ln',
  launch: 'bin/star-forge',
  url: 'http://127.0.0.1/games/4/star-forge.tar.gz?sig=1',
  patches: [{ from: '1.0.0', version: '1.1.0', size: 420_000, signature: 'c2ln', url: 'http://127.0.0.1/patches/1?sig=1' }],
};

/**
 * A host with Star Forge and Forge Tactics installed at 1.0.0, which reports the update of
 * each game it is offered and whose updates end when the test says so.
 */
function fakeHost() {
  let finish: (outcome: GameUpdateOutcome) => void = () => {};
  let progress: (progress: GameProgress) => void = () => {};
  const versions = new Map([
    [starForge.id, '1.0.0'],
    [forgeTactics.id, '1.0.0'],
  ]);
  const host = {
    status: vi.fn(async (offers?: Record<string, GameUpdateOffer>): Promise<GamesStatus> => {
      const installed = [...versions].map(([id, version]) => ({ id, version, size: 9_000_000, launch: 'x' }));
      if (!offers) return { installed, downloads: [] };
      const updates = Object.entries(offers).map(([id, offer]) => ({
        id: Number(id),
        installed: versions.get(Number(id)) ?? '',
        offered: offer.version,
        route: 'patches' as const,
        size: offer.patches?.[0]?.size ?? offer.size,
      }));
      return { installed, downloads: [], updates };
    }),
    install: vi.fn(),
    resume: vi.fn(),
    update: vi.fn(
      (_id: number, _offer: GameUpdateOffer, onProgress: (progress: GameProgress) => void) =>
        new Promise<GameUpdateOutcome>((resolve) => {
          progress = onProgress;
          finish = resolve;
        }),
    ),
    verify: vi.fn(async () => ({ status: 'intact' }) as GameOutcome),
    pause: vi.fn(async () => null),
    cancel: vi.fn(async () => null),
    launch: vi.fn(async () => null),
    uninstall: vi.fn(async () => null),
    openFolder: vi.fn(async () => null),
  } satisfies GamesHost;
  return {
    host,
    progress: (value: GameProgress) => act(() => progress(value)),
    finish: async (outcome: GameUpdateOutcome) => {
      if (outcome.status === 'updated') versions.set(starForge.id, outcome.version);
      await act(async () => finish(outcome));
      await act(async () => {}); // the status asked for afterwards
    },
  };
}

async function renderLibrary() {
  const fake = fakeHost();
  const notify = vi.fn();
  const fetchOffer = vi.fn(async () => null);
  // The store has 1.1.0 of Star Forge and Forge Tactics at the version installed.
  const newestVersions = vi.fn(
    async () =>
      new Map([
        [starForge.id, '1.1.0'],
        [forgeTactics.id, '1.0.0'],
      ]),
  );
  const fetchUpdate = vi.fn(async (id: number, _from: string) => (id === starForge.id ? updateOffer : null));
  const delivery = createGamesStore(fake.host, fetchOffer, notify, vi.fn(), { newestVersions, fetchUpdate });
  render(<LibraryView games={catalogue} installing={[]} setInstalling={vi.fn()} delivery={delivery} />);
  // The check's requests, one after the other.
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  return { ...fake, notify, fetchOffer, fetchUpdate, newestVersions, delivery };
}

const settle = () => act(async () => {});
const caption = () => screen.getByRole('progressbar').nextElementSibling?.textContent;
const jouer = () => screen.getByText('Jouer').closest('button') as HTMLButtonElement;

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('updates of installed games', () => {
  it('asks the store once for the newest versions, then only about the games behind, and shows the size the host chose', async () => {
    const { host, newestVersions, fetchUpdate } = await renderLibrary();
    expect(newestVersions).toHaveBeenCalledTimes(1);
    expect(fetchUpdate.mock.calls).toEqual([[starForge.id, '1.0.0']]);
    expect(host.status).toHaveBeenCalledWith({ [String(starForge.id)]: updateOffer });
    expect(screen.getByText('Mise à jour disponible')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Mettre à jour (0,4 Mo)' })).toBeTruthy();

    fireEvent.click(screen.getByText(forgeTactics.title));
    await settle();
    expect(screen.queryByText('Mise à jour disponible')).toBeNull();
    expect(screen.queryByText(/^Mettre à jour/)).toBeNull();
  });

  it('updates with the bar, pauses, carries on through the update command, and names the new version', async () => {
    const { host, progress, finish, notify, fetchUpdate } = await renderLibrary();
    fireEvent.click(screen.getByText('Mettre à jour (0,4 Mo)'));
    await settle();
    expect(host.update).toHaveBeenCalledWith(starForge.id, updateOffer, expect.any(Function));
    expect(caption()).toBe('0,0 / 0,4 Mo · …');
    progress({ done: 100_000, total: 420_000, bytesPerSecond: 50_000, secondsLeft: 6 });
    expect(screen.getByRole('progressbar', { name: 'Mise à jour de Star Forge' }).getAttribute('aria-valuenow')).toBe('24');
    // The installed version stays playable while the update downloads; its files are not checked meanwhile.
    expect(jouer().disabled).toBe(false);
    expect((screen.getByText('Gérer') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText('Mise à jour disponible')).toBeNull();

    fireEvent.click(screen.getByText('Pause'));
    expect(host.pause).toHaveBeenCalledWith(starForge.id);
    await finish({ status: 'paused' });
    expect(caption()).toBe('0,1 / 0,4 Mo · En pause');
    fireEvent.click(screen.getByText('Reprendre'));
    await settle();
    expect(host.update).toHaveBeenCalledTimes(2);
    expect(host.resume).not.toHaveBeenCalled();
    expect(fetchUpdate).toHaveBeenCalledTimes(3); // the check, the start, the resumption
    expect(caption()).toBe('0,1 / 0,4 Mo · …');

    await finish({ status: 'updated', route: 'patches', version: '1.1.0' });
    expect(notify).toHaveBeenCalledWith('« Star Forge » est à jour (version 1.1.0) ✓');
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(screen.queryByText('Mise à jour disponible')).toBeNull();
    expect(screen.queryByText(/^Mettre à jour/)).toBeNull();
    expect((screen.getByText('Gérer') as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    [
      'the full package, saying why',
      { status: 'updated', route: 'package', version: '1.1.0', notice: 'Des fichiers installés ont changé : le paquet complet a été téléchargé' },
      ['« Star Forge » est à jour (version 1.1.0) ✓ — Des fichiers installés ont changé : le paquet complet a été téléchargé'],
      false,
    ],
    [
      'a failure',
      { status: 'failed', reason: 'signature', message: 'La signature du correctif n’est pas valide' },
      ['Échec de la mise à jour : La signature du correctif n’est pas valide', 'error'],
      true,
    ],
    ['a cancellation', { status: 'cancelled' }, null, true],
  ] as const)('ends with %s', async (_, outcome, notice, offeredAgain) => {
    const { finish, notify } = await renderLibrary();
    fireEvent.click(screen.getByText('Mettre à jour (0,4 Mo)'));
    await settle();
    await finish(outcome as GameUpdateOutcome);
    if (notice) expect(notify).toHaveBeenCalledWith(...notice);
    else expect(notify).not.toHaveBeenCalled();
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(Boolean(screen.queryByText('Mettre à jour (0,4 Mo)'))).toBe(offeredAgain);
  });

  it('asks a fresh address once when the one it had expired', async () => {
    const { host, finish, fetchUpdate } = await renderLibrary();
    fireEvent.click(screen.getByText('Mettre à jour (0,4 Mo)'));
    await settle();
    await finish({ status: 'failed', reason: 'expired', message: 'L’adresse a expiré' });
    await settle();
    expect(host.update).toHaveBeenCalledTimes(2);
    expect(fetchUpdate).toHaveBeenCalledTimes(3);
  });

  it('cancels a paused update at once, the offer back in its place', async () => {
    const { host, finish } = await renderLibrary();
    fireEvent.click(screen.getByText('Mettre à jour (0,4 Mo)'));
    await settle();
    fireEvent.click(screen.getByText('Pause'));
    await finish({ status: 'paused' });
    host.cancel.mockRejectedValueOnce(new Error('no update of this game is under way'));
    fireEvent.click(screen.getByText('Annuler'));
    await settle(); // the refused call
    await settle(); // and the bar's removal
    expect(host.cancel).toHaveBeenCalledWith(starForge.id);
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(screen.getByText('Mettre à jour (0,4 Mo)')).toBeTruthy();
  });

  it('checks the files against the installed version, as without an update', async () => {
    const { host, fetchOffer } = await renderLibrary();
    fireEvent.click(screen.getByText('Gérer'));
    fireEvent.click(screen.getByText('Vérifier les fichiers'));
    await settle();
    expect(fetchOffer).toHaveBeenCalledWith(starForge.id);
    expect(host.verify).toHaveBeenCalledWith(starForge.id, null, expect.any(Function));
    expect(host.update).not.toHaveBeenCalled();
  });
});
