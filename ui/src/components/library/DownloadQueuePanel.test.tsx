import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { QueueItem } from '../../bridge/commands';
import type { DownloadsHost } from '../../bridge/downloads';
import type { GamesStore } from '../../state/gamesStore';
import { createQueueStore, queueRows } from '../../state/queueStore';
import { DownloadQueuePanel, queueCaption } from './DownloadQueuePanel';

const item = (id: number, state: QueueItem['state'], extra: Partial<QueueItem> = {}): QueueItem => ({
  id,
  version: '1.0.0',
  state,
  done: 0,
  total: 4_000_000,
  bytesPerSecond: 0,
  reason: '',
  message: '',
  ...extra,
});

const titles: Record<number, string> = { 3: 'Star Forge', 7: 'Forge Tactics', 9: 'Tide Runner' };

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the queue rows', () => {
  it('name each state and allow the moves the place allows', () => {
    const rows = queueRows([
      item(3, 'running', { done: 1_500_000, bytesPerSecond: 1_000_000 }),
      item(7, 'waiting'),
      item(9, 'failed', { reason: 'network', message: 'Connexion au serveur perdue' }),
    ]);
    expect(rows.map((row) => [row.stateText, row.canMoveUp, row.canMoveDown])).toEqual([
      ['En cours', false, true],
      ['En attente', true, true],
      ['Échec : Connexion au serveur perdue', true, false],
    ]);
    expect(queueRows([item(1, 'paused')])[0].stateText).toBe('En pause');
    expect(queueCaption(rows[0].item)).toBe('1,5 / 4,0 Mo · 1,0 Mo/s');
    expect(queueCaption(rows[1].item)).toBe('0,0 / 4,0 Mo');
  });
});

describe('the "Téléchargements" panel', () => {
  it('follows the host’s queue and sends the player’s intents', async () => {
    vi.useFakeTimers();
    let items = [item(3, 'running'), item(7, 'waiting'), item(9, 'failed', { reason: 'network', message: 'Connexion au serveur perdue' })];
    const host = {
      queue: vi.fn(async () => ({ items })),
      move: vi.fn(async () => null),
      settings: vi.fn(),
      setSettings: vi.fn(),
    } as unknown as DownloadsHost;
    const delivery = {
      pause: vi.fn(async () => true),
      resume: vi.fn(async () => {}),
      update: vi.fn(async () => {}),
      cancel: vi.fn(async () => {}),
    } as unknown as GamesStore;
    const queue = createQueueStore(host, vi.fn());
    render(<DownloadQueuePanel queue={queue} delivery={delivery} titleOf={(id) => titles[id]} />);
    await vi.advanceTimersByTimeAsync(0);

    expect(screen.getByRole('heading', { name: 'Téléchargements' })).toBeTruthy();
    const listed = () => screen.getAllByRole('listitem').map((entry) => entry.textContent);
    expect(listed()[0]).toContain('Star Forge');
    expect(screen.getByLabelText('Monter Star Forge').hasAttribute('disabled')).toBe(true);
    expect(screen.getByLabelText('Descendre Tide Runner').hasAttribute('disabled')).toBe(true);

    fireEvent.click(screen.getByLabelText('En premier Tide Runner'));
    expect(host.move).toHaveBeenCalledWith(9, 'first');
    fireEvent.click(screen.getByLabelText('Réessayer Tide Runner'));
    expect(delivery.resume).toHaveBeenCalledWith(9, 'Tide Runner');
    fireEvent.click(screen.getByLabelText('Pause Forge Tactics'));
    expect(delivery.pause).toHaveBeenCalledWith(7);

    // The next poll shows the host's new order; an empty queue hides the panel.
    items = [items[2], items[0], item(7, 'paused')];
    await vi.advanceTimersByTimeAsync(1000);
    expect(listed()[0]).toContain('Tide Runner');
    expect(screen.getByLabelText('Reprendre Forge Tactics')).toBeTruthy();
    // A paused update carries on as an update, not as an install of the whole package.
    items = [item(3, 'paused', { kind: 'update', version: '1.1.0' })];
    await vi.advanceTimersByTimeAsync(1000);
    fireEvent.click(screen.getByLabelText('Reprendre Star Forge'));
    expect(delivery.update).toHaveBeenCalledWith(3, 'Star Forge');
    expect(delivery.resume).toHaveBeenCalledTimes(1);
    items = [];
    await vi.advanceTimersByTimeAsync(1000);
    expect(screen.queryByRole('heading', { name: 'Téléchargements' })).toBeNull();
  });
});
