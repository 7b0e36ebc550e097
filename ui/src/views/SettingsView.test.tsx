import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerSettings, SettingsChange } from '../bridge/commands';
import type { DownloadsHost } from '../bridge/downloads';
import { catalogue, starForge, tick } from '../test/fixtures';
import { SettingsView } from './SettingsView';
import { changeOf, formOf, freeSpaceText } from './settings';

const REFUSED = 'La limite de débit doit être un nombre de Mo/s entre 0,1 et 10 000, ou aucune';

const stored: PlayerSettings = {
  bandwidthLimit: null,
  transfersAtOnce: 1,
  automaticUpdates: true,
  notUpdatedAutomatically: [],
  libraryFolders: [{ path: '/home/ana/.local/share/brambledock/games', free: 52_300_000_000, games: [], removable: false }],
  installFolder: null,
};

const DISK = '/media/ana/disque';

function fakeHost(refusal?: string, initial = stored) {
  let current = initial;
  return {
    queue: vi.fn(async () => ({ items: [] })),
    move: vi.fn(async () => null),
    settings: vi.fn(async () => current),
    setSettings: vi.fn(async (change: SettingsChange) => {
      if (refusal) throw new Error(refusal);
      current = { ...current, ...change };
      return current;
    }),
    addFolder: vi.fn(async (path: string) => {
      if (!path.startsWith('/')) throw new Error('Indiquez le chemin complet du dossier (absolu)');
      current = {
        ...current,
        libraryFolders: [...current.libraryFolders, { path, free: 1_000_000_000_000, games: [], removable: true }],
      };
      return current;
    }),
    removeFolder: vi.fn(async () => current),
    moveGame: vi.fn(async (id: number, path: string) => {
      current = {
        ...current,
        libraryFolders: current.libraryFolders.map((folder) => ({
          ...folder,
          games: folder.path === path ? [...folder.games, id] : folder.games.filter((other) => other !== id),
        })),
      };
      return { status: 'moved' as const };
    }),
  } satisfies DownloadsHost;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the settings form', () => {
  it.each([
    ['', null],
    ['2,5', 2.5],
    [' 1.5 ', 1.5],
    ['0,1', 0.1],
    ['10 000', 10_000],
    ['0', REFUSED],
    ['0,05', REFUSED],
    ['-3', REFUSED],
    ['abc', REFUSED],
    ['1,2,3', REFUSED],
    ['20000', REFUSED],
  ])('reads the limit %j as %j', (typed, expected) => {
    const checked = changeOf({ ...formOf(stored), limit: typed });
    if (typeof expected === 'string') expect(checked).toEqual({ error: expected });
    else expect(checked).toEqual({ change: expect.objectContaining({ bandwidthLimit: expected }) });
  });

  it('shows a stored limit with a decimal comma and the free space in Go', () => {
    expect(formOf({ ...stored, bandwidthLimit: 1.5 }).limit).toBe('1,5');
    expect(freeSpaceText(52_300_000_000)).toBe('52,3 Go libres');
    expect(freeSpaceText(null)).toBe('');
  });
});

describe('the settings screen', () => {
  it('saves what the player chose through the host', async () => {
    const host = fakeHost();
    const notify = vi.fn();
    render(<SettingsView host={host} notify={notify} installedGames={[starForge]} />);
    await tick(0);
    fireEvent.input(screen.getByLabelText('Limite de débit (Mo/s)'), { target: { value: '2,5' } });
    fireEvent.change(screen.getByLabelText('Téléchargements simultanés'), { target: { value: '3' } });
    fireEvent.click(screen.getByLabelText('Mettre à jour automatiquement les jeux installés'));
    fireEvent.click(screen.getByLabelText('Ne pas mettre à jour automatiquement Star Forge'));
    fireEvent.click(screen.getByText('Enregistrer'));
    await tick(0);
    expect(host.setSettings).toHaveBeenCalledWith({
      bandwidthLimit: 2.5,
      transfersAtOnce: 3,
      automaticUpdates: false,
      notUpdatedAutomatically: [starForge.id],
      installFolder: null,
    });
    expect(notify).toHaveBeenCalledWith('Paramètres enregistrés');
    expect(screen.getByText('/home/ana/.local/share/brambledock/games')).toBeTruthy();
    expect(screen.getByText('52,3 Go libres · Aucun jeu')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('refuses a bad limit before the host, and shows the host’s own refusal', async () => {
    const host = fakeHost('Les réglages n’ont pas pu être enregistrés : disque plein');
    render(<SettingsView host={host} notify={vi.fn()} installedGames={catalogue} />);
    await tick(0);
    fireEvent.input(screen.getByLabelText('Limite de débit (Mo/s)'), { target: { value: 'vite' } });
    fireEvent.click(screen.getByText('Enregistrer'));
    await tick(0);
    expect(screen.getByRole('alert').textContent).toBe(REFUSED);
    expect(host.setSettings).not.toHaveBeenCalled();

    fireEvent.input(screen.getByLabelText('Limite de débit (Mo/s)'), { target: { value: '' } });
    fireEvent.click(screen.getByText('Enregistrer'));
    await tick(0);
    expect(screen.getByRole('alert').textContent).toBe('Les réglages n’ont pas pu être enregistrés : disque plein');
  });

  it('adds a folder, moves a game into it and installs new games there', async () => {
    const first = { ...stored.libraryFolders[0], games: [starForge.id] };
    const host = fakeHost(undefined, { ...stored, libraryFolders: [first] });
    const notify = vi.fn();
    render(<SettingsView host={host} notify={notify} installedGames={[starForge]} />);
    await tick(0);
    expect(screen.queryByLabelText(`Déplacer ${starForge.title} vers`)).toBeNull(); // one folder only

    const input = screen.getByLabelText('Ajouter un dossier (chemin complet)');
    fireEvent.input(input, { target: { value: 'disque' } });
    fireEvent.click(screen.getByText('Ajouter'));
    await tick(0);
    expect(screen.getByRole('alert').textContent).toBe('Indiquez le chemin complet du dossier (absolu)');

    fireEvent.input(input, { target: { value: ` ${DISK} ` } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await tick(0);
    expect(host.addFolder).toHaveBeenLastCalledWith(DISK);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('1000,0 Go libres · Aucun jeu')).toBeTruthy();
    expect(screen.getByText('52,3 Go libres · 1 jeu')).toBeTruthy();

    fireEvent.click(screen.getByLabelText(`Déplacer ${starForge.title}`));
    await tick(0);
    expect(host.moveGame).toHaveBeenCalledWith(starForge.id, DISK);
    expect(notify).toHaveBeenCalledWith(`${starForge.title} a été déplacé`);
    expect(screen.getByText('1000,0 Go libres · 1 jeu')).toBeTruthy();

    fireEvent.change(screen.getByLabelText('Installer les nouveaux jeux dans'), { target: { value: DISK } });
    fireEvent.click(screen.getByText('Enregistrer'));
    await tick(0);
    expect(host.setSettings).toHaveBeenLastCalledWith(expect.objectContaining({ installFolder: DISK }));
    expect(screen.getByLabelText(`Retirer le dossier ${DISK}`)).toBeTruthy();
  });

  it('says so when there is no host to ask', async () => {
    const host = { ...fakeHost(), settings: vi.fn(async () => Promise.reject(new Error('no host'))) };
    render(<SettingsView host={host} notify={vi.fn()} installedGames={[]} />);
    await tick(0);
    expect(screen.getByText('Les paramètres ne sont disponibles que dans l’application.')).toBeTruthy();
    expect(screen.queryByText('Enregistrer')).toBeNull();
  });
});

describe('the freshness of updates', () => {
  it.each([
    [
      'four days without a current feed',
      { verifiedAt: Math.floor(Date.now() / 1000) - 4 * 86_400 - 5, uncheckedSince: null },
      'Mises à jour non vérifiées depuis 4 jours',
    ],
    ['a feed had an hour ago', { verifiedAt: Math.floor(Date.now() / 1000) - 3600, uncheckedSince: null }, null],
    ['a build without a signed feed', null, null],
  ])('after %s the screen says %j', async (_, status, shown) => {
    const feedStatus = vi.fn(async () => status);
    render(<SettingsView host={fakeHost()} feedStatus={feedStatus} notify={vi.fn()} installedGames={[]} />);
    await tick(0);
    expect(feedStatus).toHaveBeenCalledTimes(1);
    expect(screen.queryByText(/Mises à jour non vérifiées/)?.textContent ?? null).toBe(shown);
    // The settings themselves are there either way.
    expect(screen.getByLabelText('Limite de débit (Mo/s)')).toBeTruthy();
  });
});
