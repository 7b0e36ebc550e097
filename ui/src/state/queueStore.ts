import { signal } from '@preact/signals';
import type { QueueItem, QueueMove } from '../bridge/commands';
import type { DownloadsHost } from '../bridge/downloads';

/** How often the library asks the host where its queue stands. */
export const QUEUE_POLL_MS = 1000;

/** What a queue item shows: its state in words and the moves it allows where it stands. */
export interface QueueRow {
  item: QueueItem;
  stateText: string;
  canMoveUp: boolean;
  canMoveDown: boolean;
}

const stateTexts: Record<QueueItem['state'], string> = {
  running: 'En cours',
  waiting: 'En attente',
  paused: 'En pause',
  failed: 'Échec',
};

export function queueRows(items: readonly QueueItem[]): QueueRow[] {
  return items.map((item, at) => ({
    item,
    stateText: item.state === 'failed' && item.message ? `Échec : ${item.message}` : stateTexts[item.state],
    canMoveUp: at > 0,
    canMoveDown: at < items.length - 1,
  }));
}

/**
 * The host's queue as the page shows it: asked again every second while the library is on
 * screen. The page only renders it; every change is an intent sent to the host.
 */
export function createQueueStore(host: DownloadsHost, notify: (text: string, kind?: 'error') => void) {
  const items = signal<readonly QueueItem[]>([]);

  async function refresh() {
    try {
      items.value = (await host.queue()).items;
    } catch {
      // No host (tests, a plain browser): no queue.
    }
  }

  /** Starts the polling; the answer stops it. */
  function watch(every = QUEUE_POLL_MS) {
    void refresh();
    const timer = setInterval(() => void refresh(), every);
    return () => clearInterval(timer);
  }

  async function move(id: number, to: QueueMove) {
    try {
      await host.move(id, to);
    } catch (error) {
      notify(`Déplacement impossible : ${error instanceof Error ? error.message : String(error)}`, 'error');
    }
    await refresh();
  }

  return { items, refresh, watch, move };
}

export type QueueStore = ReturnType<typeof createQueueStore>;
