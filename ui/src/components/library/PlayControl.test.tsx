import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LibraryView } from '../../views/LibraryView';
import type { GamePackageOffer, PlayEntry } from '../../bridge/commands';
import type { GamesHost } from '../../bridge/games';
import type { PlayHost } from '../../bridge/play';
import { createGamesStore } from '../../state/gamesStore';
import { createPlayStore } from '../../state/playStore';
import { catalogue, starForge, tideRunner } from '../../test/fixtures';

const offer: GamePackageOffer = {
  version: '1.0.0',
  size: 1000,
  installed_size: 2000,
  signature: 'c2ln',
  launch: 'bin/star-forge',
  url: 'http://127.0.0.1/games/3/star-forge.tar.gz',
};

/** A host with Star Forge installed, whose play events the test sends. */
function renderLibrary(played: PlayEntry[] = []) {
  let send: (entry: PlayEntry) => void = () => {};
  const games = {
    status: vi.fn(async () => ({ installed: [{ id: starForge.id, version: '1.0.0', size: 2000, launch: 'bin/star-forge' }], downloads: [] })),
    install: vi.fn(),
    resume: vi.fn(),
    update: vi.fn(),
    verify: vi.fn(),
    pause: vi.fn(),
    cancel: vi.fn(),
    launch: vi.fn(async () => null),
    uninstall: vi.fn(),
    openFolder: vi.fn(),
  } satisfies GamesHost;
  const plays = {
    status: vi.fn(async () => ({ games: played })),
    stop: vi.fn(async () => null),
    watch: vi.fn(async (onEvent: (entry: PlayEntry) => void) => {
      send = onEvent;
      return null;
    }),
  } satisfies PlayHost;
  const notify = vi.fn();
  const delivery = createGamesStore(games, async (id) => (id === starForge.id ? offer : null), notify);
  const play = createPlayStore(plays, notify);
  render(<LibraryView games={catalogue} installing={[]} setInstalling={vi.fn()} delivery={delivery} play={play} />);
  return { games, plays, send: (entry: PlayEntry) => act(() => send(entry)) };
}

const settle = () => act(async () => {});
const entry = (state: PlayEntry['state'], seconds = 0, lastPlayed: number | null = null, sessions = 0): PlayEntry => ({
  id: starForge.id,
  state,
  seconds,
  lastPlayed,
  sessions,
});
const details = () => screen.getByText('Détails').parentElement?.textContent;

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('a game the store runs', () => {
  it('shows "En cours" and "Arrêter" while it runs, and "Jouer" again once it ended', async () => {
    const host = renderLibrary();
    await settle();
    fireEvent.click(screen.getByText('Jouer'));
    // A second press before the host answers starts nothing more.
    fireEvent.click(screen.getByText('Jouer'));
    expect(host.games.launch).toHaveBeenCalledTimes(1);
    host.send(entry('running', 0, Math.floor(Date.now() / 1000), 1));
    await settle();
    expect(screen.queryByText('Jouer')).toBeNull();
    expect(screen.getByRole('status').textContent).toContain('En cours');
    fireEvent.click(screen.getByText('Arrêter'));
    expect(host.plays.stop).toHaveBeenCalledWith(starForge.id);
    host.send(entry('stopping', 4, Math.floor(Date.now() / 1000), 1));
    expect((screen.getByText('Arrêter') as HTMLButtonElement).disabled).toBe(true);
    host.send(entry('idle', 7, Math.floor(Date.now() / 1000), 1));
    expect(screen.getByText('Jouer')).toBeTruthy();
    expect(details()).toBe('DétailsTemps de jeumoins d’une minuteDernière partieaujourd’hui');
  });

  it('shows its real figures, "Jamais lancé" before the first session, and the fixed ones for the others', async () => {
    renderLibrary();
    await settle();
    expect(details()).toBe('DétailsTemps de jeu0 minDernière partieJamais lancé');
    fireEvent.click(screen.getByText('Forge Tactics'));
    await settle();
    expect(details()).toBe('DétailsTemps de jeu128 hDernière partiehierSuccès34 / 52');
    cleanup();
    renderLibrary([entry('idle', 3 * 3600 + 5 * 60, Math.floor(Date.now() / 1000) - 86_400 * 40, 3)]);
    await settle();
    expect(details()).toMatch(/^DétailsTemps de jeu3 h 05Dernière partie\d+ \S+( \d{4})?$/);
  });
});

describe('the library order', () => {
  const listed = () =>
    within(screen.getByText(/^Bibliothèque \(/).parentElement as HTMLElement)
      .getAllByRole('button')
      .map((button) => catalogue.find((game) => button.textContent?.includes(game.title))?.title);

  it('sorts and filters, says so when nothing is left, and remembers the choice', async () => {
    renderLibrary([entry('idle', 600, 1000, 1), { ...entry('idle', 9000, 500, 2), id: tideRunner.id }]);
    await settle();
    expect(listed()).toEqual(['Star Forge', 'Forge Tactics', 'Tide Runner']);
    fireEvent.change(screen.getByLabelText('Trier par'), { target: { value: 'playTime' } });
    expect(listed()).toEqual(['Tide Runner', 'Star Forge', 'Forge Tactics']);
    fireEvent.change(screen.getByLabelText('Étiquette'), { target: { value: 'Solo' } });
    expect(screen.getByText('Bibliothèque (1)')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Installés'));
    expect(screen.getByText('Bibliothèque (1)')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Étiquette'), { target: { value: '' } });
    expect(screen.getByText('Bibliothèque (1)')).toBeTruthy(); // installed: Star Forge alone
    fireEvent.click(screen.getByLabelText('Installés'));
    fireEvent.change(screen.getByLabelText('Étiquette'), { target: { value: 'Espace' } });
    fireEvent.click(screen.getByText(/Star Forge/));
    expect(JSON.parse(localStorage.getItem('brambledock_library_order') ?? '{}')).toEqual({ sort: 'playTime', tag: 'Espace', installedOnly: false });

    cleanup();
    renderLibrary();
    await settle();
    expect((screen.getByLabelText('Trier par') as HTMLSelectElement).value).toBe('playTime');
    expect(screen.getByText('Bibliothèque (1)')).toBeTruthy();
  });

  it('tells when the filters leave no game', async () => {
    localStorage.setItem('brambledock_library_order', JSON.stringify({ sort: 'title', tag: 'Disparue', installedOnly: false }));
    renderLibrary();
    await settle();
    expect(screen.getByText('Bibliothèque (0)')).toBeTruthy();
    expect(screen.getByText('Aucun jeu ne correspond à ces filtres.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Étiquette'), { target: { value: '' } });
    expect(screen.getByText('Bibliothèque (3)')).toBeTruthy();
  });
});
