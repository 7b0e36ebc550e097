import { signal } from '@preact/signals';
import type { PlayEntry } from '../bridge/commands';
import type { PlayHost } from '../bridge/play';
import type { ToastKind } from './toastStore';

type Notify = (text: string, kind?: ToastKind) => void;

/**
 * What the host saw of the games it started: which run, and each one's play figures. The
 * host tells of every change once watched; a status read fills in what happened before.
 */
export function createPlayStore(host: PlayHost, notify: Notify) {
  const games = signal<ReadonlyMap<number, PlayEntry>>(new Map());
  let watching = false;

  const put = (entry: PlayEntry) => {
    games.value = new Map(games.value).set(entry.id, entry);
  };

  async function refresh() {
    if (!watching) {
      watching = true;
      host.watch(put).catch(() => {
        watching = false;
      });
    }
    try {
      const status = await host.status();
      games.value = new Map(status.games.map((entry) => [entry.id, entry]));
    } catch {
      // No host (tests, a plain browser): nothing was played here.
    }
  }

  return {
    games,
    refresh,
    async stop(id: number, title: string) {
      try {
        await host.stop(id);
      } catch (error) {
        notify(`Impossible d’arrêter « ${title} » : ${error instanceof Error ? error.message : String(error)}`, 'error');
      }
    },
  };
}

export type PlayStore = ReturnType<typeof createPlayStore>;
