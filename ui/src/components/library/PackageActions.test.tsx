import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LibraryView } from '../../views/LibraryView';
import type { GameOutcome, GamePackageOffer, GameProgress } from '../../bridge/commands';
import type { GamesHost } from '../../bridge/games';
import { createGamesStore } from '../../state/gamesStore';
import { catalogue, forgeTactics, starForge } from '../../test/fixtures';
import { downloadCaption, installLabel, timeLeft } from './deliveryText';

const offer: GamePackageOffer = {
  version: '1.2.0',
  size: 3_500_000,
  installed_size: 9_000_000,
  signature: 'c2ln',
  launch: 'bin/star-forge',
  url: 'http://127.0.0.1/games/1/star-forge.tar.zst?sig=1',
};

/** A host whose installations end when the test says so. */
function fakeHost() {
  let finish: (outcome: GameOutcome) => void = () => {};
  let progress: (progress: GameProgress) => void = () => {};
  const installed: Array<{ id: number; version: string; size: number; launch: string }> = [];
  const run = (_id: number, _offer: GamePackageOffer, onProgress: (progress: GameProgress) => void) =>
    new Promise<GameOutcome>((resolve) => {
      progress = onProgress;
      finish = resolve;
    });
  const host = {
    status: vi.fn(async () => ({ installed: [...installed], downloads: [] })),
    install: vi.fn(run),
    resume: vi.fn(run),
    verify: vi.fn(async () => ({ status: 'repaired', files: ['bin/star-forge'] }) as GameOutcome),
    pause: vi.fn(async () => null),
    cancel: vi.fn(async () => null),
    launch: vi.fn(async () => null),
    uninstall: vi.fn(async () => null),
    openFolder: vi.fn(async () => null),
  } satisfies GamesHost;
  return {
    host,
    installed,
    progress: (value: GameProgress) => act(() => progress(value)),
    finish: async (outcome: GameOutcome) => {
      if (outcome.status === 'installed') installed.push({ id: starForge.id, version: '1.2.0', size: 9_000_000, launch: 'x' });
      await act(async () => finish(outcome));
      await act(async () => {}); // the status asked for afterwards
    },
  };
}

function renderLibrary(fetchOffer = vi.fn(async (id: number) => (id === starForge.id ? offer : null))) {
  const fake = fakeHost();
  const notify = vi.fn();
  const delivery = createGamesStore(fake.host, fetchOffer, notify);
  render(<LibraryView games={catalogue} installing={[]} setInstalling={vi.fn()} delivery={delivery} />);
  return { ...fake, notify, fetchOffer, delivery };
}

const settle = () => act(async () => {});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('real game delivery in the library', () => {
  it('keeps the simulated bar for a game without a package', async () => {
    renderLibrary();
    await settle();
    fireEvent.click(screen.getByText(forgeTactics.title));
    await settle();
    expect(screen.getByText('Vérifier les mises à jour')).toBeTruthy();
    expect(screen.queryByText(/^Installer/)).toBeNull();
  });

  it('installs with a real bar, pauses, resumes with a fresh address, and plays', async () => {
    const { host, progress, finish, notify, fetchOffer } = renderLibrary();
    await settle();
    const jouer = screen.getByText('Jouer').closest('button')!;
    expect(jouer.disabled).toBe(true);
    fireEvent.click(screen.getByText('Installer (3,5 Mo)'));
    await settle();
    progress({ done: 1_000_000, total: 3_500_000, bytesPerSecond: 500_000, secondsLeft: 5 });
    expect(screen.getByText('1,0 / 3,5 Mo · 0,5 Mo/s · 5 s')).toBeTruthy();
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('29');

    fireEvent.click(screen.getByText('Pause'));
    expect(host.pause).toHaveBeenCalledWith(starForge.id);
    await finish({ status: 'paused' });
    fireEvent.click(screen.getByText('Reprendre'));
    await settle();
    expect(host.resume).toHaveBeenCalledTimes(1);
    expect(fetchOffer.mock.calls.filter(([id]) => id === starForge.id).length).toBe(3); // shown, install, resume

    await finish({ status: 'installed' });
    expect(notify).toHaveBeenCalledWith('« Star Forge » est installé ✓');
    expect(screen.queryByText(/^Installer/)).toBeNull();
    expect(jouer.disabled).toBe(false);
    fireEvent.click(jouer);
    expect(host.launch).toHaveBeenCalledWith(starForge.id);
  });

  it('says why an installation failed, and asks for a new address once when it expired', async () => {
    const { host, finish, notify } = renderLibrary();
    await settle();
    fireEvent.click(screen.getByText('Installer (3,5 Mo)'));
    await settle();
    await finish({ status: 'failed', reason: 'expired', message: 'L’adresse a expiré' });
    await settle();
    expect(host.resume).toHaveBeenCalledTimes(1);
    await finish({ status: 'failed', reason: 'signature', message: 'La signature du paquet n’est pas valide' });
    expect(notify).toHaveBeenCalledWith("Échec de l'installation : La signature du paquet n’est pas valide", 'error');
    expect(screen.getByText('Installer (3,5 Mo)')).toBeTruthy();
  });

  it('manages an installed game from a keyboard menu, uninstalling only once confirmed', async () => {
    const { host, finish } = renderLibrary();
    await settle();
    fireEvent.click(screen.getByText('Installer (3,5 Mo)'));
    await settle();
    await finish({ status: 'installed' });
    const manage = screen.getByText('Gérer');
    fireEvent.click(manage);
    const items = screen.getAllByRole('menuitem').map((item) => item.textContent);
    expect(items).toEqual(['Vérifier les fichiers', 'Ouvrir le dossier', 'Désinstaller']);
    expect(document.activeElement?.textContent).toBe('Vérifier les fichiers');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Ouvrir le dossier');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(manage);

    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    for (let i = 0; i < 2; i += 1) {
      fireEvent.click(manage);
      fireEvent.click(screen.getByText('Désinstaller'));
      await settle();
    }
    expect(confirm).toHaveBeenCalledWith('Désinstaller « Star Forge » ? Le dossier du jeu sera supprimé.');
    expect(host.uninstall).toHaveBeenCalledTimes(1);

    fireEvent.click(manage);
    fireEvent.click(screen.getByText('Vérifier les fichiers'));
    await settle();
    expect(host.verify).toHaveBeenCalledWith(starForge.id, offer, expect.any(Function));
  });

  it('lists installed games from the host when the store cannot be reached', async () => {
    const fake = fakeHost();
    fake.installed.push({ id: starForge.id, version: '1.2.0', size: 9_000_000, launch: 'x' });
    const delivery = createGamesStore(fake.host, async () => null, vi.fn());
    await delivery.refresh();
    render(<LibraryView games={[starForge]} installing={[]} setInstalling={vi.fn()} delivery={delivery} />);
    await settle();
    expect(screen.getByText('Installé')).toBeTruthy();
    fireEvent.click(screen.getByText('Jouer'));
    expect(fake.host.launch).toHaveBeenCalledWith(starForge.id);
  });
});

describe('delivery texts', () => {
  it.each([
    [null, '…'],
    [4.2, '5 s'],
    [125, '2 min 05 s'],
    [3 * 3600 + 180, '3 h 03 min'],
  ])('time left %s reads %s', (seconds, text) => expect(timeLeft(seconds)).toBe(text));

  it('writes sizes in Mo, and in Go from 1 Go', () => {
    expect(installLabel(52_428_800)).toBe('Installer (52,4 Mo)');
    expect(installLabel(2_300_000_000)).toBe('Installer (2,3 Go)');
    expect(installLabel(20_000)).toBe('Installer (0,1 Mo)');
    expect(downloadCaption(12_400_000, 200_000_000, 43_700_000, 4)).toBe('12,4 / 200,0 Mo · 43,7 Mo/s · 4 s');
  });
});
