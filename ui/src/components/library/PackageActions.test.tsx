import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LibraryView } from '../../views/LibraryView';
import type { GameOutcome, GamePackageOffer, GameProgress } from '../../bridge/commands';
import type { GamesHost } from '../../bridge/games';
import { createGamesStore } from '../../state/gamesStore';
import { catalogue, forgeTactics, starForge } from '../../test/fixtures';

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
    update: vi.fn(async () => ({ status: 'failed' }) as GameOutcome),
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
  const announce = vi.fn();
  const delivery = createGamesStore(fake.host, fetchOffer, notify, announce);
  render(<LibraryView games={catalogue} installing={[]} setInstalling={vi.fn()} delivery={delivery} />);
  return { ...fake, notify, announce, fetchOffer, delivery };
}

const caption = () => screen.getByRole('progressbar').nextElementSibling?.textContent;

const settle = () => act(async () => {});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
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
    expect(caption()).toBe('1,0 / 3,5 Mo · …');
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('29');
    expect(screen.getByRole('progressbar').closest('[aria-live]')).toBeNull();

    fireEvent.click(screen.getByText('Pause'));
    expect(host.pause).toHaveBeenCalledWith(starForge.id);
    await finish({ status: 'paused' });
    expect(caption()).toBe('1,0 / 3,5 Mo · En pause');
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
    const { host, finish, delivery } = renderLibrary();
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

    // The question is the frame's dialog; the menu only asks it, with the focus back on "Gérer".
    fireEvent.click(manage);
    fireEvent.click(screen.getByText('Désinstaller'));
    expect(delivery.uninstallAsked.value).toEqual({ id: starForge.id, title: 'Star Forge' });
    expect(document.activeElement).toBe(manage);
    delivery.cancelUninstall();
    await delivery.confirmUninstall();
    expect(host.uninstall).not.toHaveBeenCalled();
    fireEvent.click(manage);
    fireEvent.click(screen.getByText('Désinstaller'));
    await act(() => delivery.confirmUninstall());
    expect(host.uninstall).toHaveBeenCalledTimes(1);
    expect(delivery.uninstallAsked.value).toBeNull();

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

describe('the caption of a running download', () => {
  it('counts the speed itself, lets it fall when nothing arrives, then says it waits', async () => {
    vi.useFakeTimers();
    const { progress, announce } = renderLibrary();
    await settle();
    fireEvent.click(screen.getByText('Installer (3,5 Mo)'));
    await settle();
    const at = async (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    // 0.5 Mo every second for two seconds.
    for (const done of [500_000, 1_000_000]) {
      await at(1000);
      progress({ done, total: 3_500_000, bytesPerSecond: 9e9, secondsLeft: 1 });
    }
    expect(caption()).toBe('1,0 / 3,5 Mo · 0,5 Mo/s · 5 s');
    // Nothing more: the host's last speed is not kept, the window's own falls.
    await at(1500);
    expect(caption()).toMatch(/^1,0 \/ 3,5 Mo · 0,[1-3] Mo\/s · \d+ s$/);
    expect(announce).not.toHaveBeenCalled();
    await at(1500);
    expect(caption()).toBe('1,0 / 3,5 Mo · En attente du serveur…');
    expect(announce).toHaveBeenCalledWith('Téléchargement de « Star Forge » : en attente du serveur…');
    await at(1000);
    progress({ done: 1_500_000, total: 3_500_000, bytesPerSecond: 0, secondsLeft: null });
    expect(caption()).toMatch(/ Mo\/s · /);
    expect(announce).toHaveBeenLastCalledWith('Téléchargement de « Star Forge » repris');
  });
});
