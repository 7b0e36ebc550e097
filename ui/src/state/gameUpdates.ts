import { type Signal, signal } from '@preact/signals';
import type { GameProgress, GameUpdateOffer, GameUpdateOutcome, GameUpdateStatus } from '../bridge/commands';
import type { GamesHost } from '../bridge/games';
import type { GameDownload, InstalledGame, Notify } from './gamesStore';
import { failedOutcome } from './hostFailure';

/** A newer version of an installed game, and the bytes of the way the host would take there. */
export type GameUpdate = Pick<GameUpdateStatus, 'offered' | 'route' | 'size'>;

/** Where updates are learnt of: the store's newest versions of the owned games, and one game's update answer. */
export interface UpdateSources {
  newestVersions(): Promise<ReadonlyMap<number, string>>;
  fetchUpdate(id: number, from: string): Promise<GameUpdateOffer | null>;
}

interface UpdateParts {
  host: GamesHost;
  /** None: no updates are looked for. */
  sources?: UpdateSources;
  notify: Notify;
  installed: Signal<ReadonlyMap<number, InstalledGame>>;
  downloads: Signal<ReadonlyMap<number, GameDownload>>;
  setDownload(id: number, download: GameDownload | null): void;
  refresh(): Promise<void>;
}

/**
 * Updates of installed games, beside the games store whose installed games and bars they
 * share: which games have a newer version, and the update itself, whose bar is an install's.
 */
export function createGameUpdates({ host, sources, notify, installed, downloads, setDownload, refresh }: UpdateParts) {
  const updates = signal<ReadonlyMap<number, GameUpdate>>(new Map());
  /** Games whose download is an update, not an installation. */
  const updating = signal<ReadonlySet<number>>(new Set());

  const setUpdating = (id: number, on: boolean) => {
    const next = new Set(updating.value);
    if (on) next.add(id);
    else next.delete(id);
    updating.value = next;
  };
  const forgetUpdate = (id: number) => {
    const next = new Map(updates.value);
    next.delete(id);
    updates.value = next;
  };

  let checkRound = 0;
  /**
   * Which installed games have a newer version: the store names the newest versions in one
   * request, only the games behind are asked for their update answer, and the host says,
   * from those, what each update would download.
   */
  async function checkUpdates() {
    if (!sources) return;
    const round = ++checkRound;
    await refresh();
    // Nothing installed, nothing to ask the store.
    const newest = installed.value.size > 0 ? await sources.newestVersions() : new Map<number, string>();
    const behind = [...installed.value.values()].filter((game) => (newest.get(game.id) ?? game.version) !== game.version);
    const answers = await Promise.all(behind.map(async (game) => [game.id, await sources.fetchUpdate(game.id, game.version)] as const));
    const found: Record<string, GameUpdateOffer> = {};
    for (const [id, answer] of answers) if (answer) found[String(id)] = answer;
    let next = new Map<number, GameUpdate>();
    if (Object.keys(found).length > 0) {
      try {
        const status = await host.status(found);
        next = new Map((status.updates ?? []).map(({ id, offered, route, size }) => [id, { offered, route, size }]));
      } catch {
        // No host: nothing installed to update.
      }
    }
    if (round === checkRound) updates.value = next;
  }

  // Starts or carries on an update with a fresh answer from the store (its addresses are
  // short-lived); an address that expired on the way is asked for again once.
  async function update(id: number, title: string) {
    const from = installed.value.get(id)?.version;
    if (!sources || from === undefined) return;
    setUpdating(id, true);
    const planned = updates.value.get(id)?.size;
    let offer = await sources.fetchUpdate(id, from);
    let outcome: GameUpdateOutcome = { status: 'failed', reason: 'network', message: 'Serveur injoignable' };
    for (let attempt = 0; offer && attempt < 2; attempt += 1) {
      const before = downloads.value.get(id);
      setDownload(id, {
        done: before?.done ?? 0,
        total: before?.total ?? planned ?? offer.size,
        bytesPerSecond: 0,
        secondsLeft: null,
        paused: false,
      });
      const onProgress = (progress: GameProgress) => setDownload(id, { ...progress, paused: false });
      outcome = await host.update(id, offer, onProgress).catch(failedOutcome);
      if (outcome.status !== 'failed' || outcome.reason !== 'expired') break;
      offer = await sources.fetchUpdate(id, from);
    }
    switch (outcome.status) {
      case 'updated':
        setDownload(id, null);
        setUpdating(id, false);
        forgetUpdate(id);
        notify(updatedNotice(title, outcome.version, outcome.notice));
        break;
      case 'paused': {
        const download = downloads.value.get(id);
        if (download) setDownload(id, { ...download, paused: true, bytesPerSecond: 0, secondsLeft: null });
        break;
      }
      case 'cancelled':
        setDownload(id, null);
        setUpdating(id, false);
        break;
      default:
        setDownload(id, null);
        setUpdating(id, false);
        notify(`Échec de la mise à jour : ${outcome.message ?? 'erreur inconnue'}`, 'error');
    }
    await refresh();
  }

  return {
    updates,
    updating,
    check: checkUpdates,
    update,
    /** Nothing runs on the host for a paused update: its partial files are the host's to drop, and the bar goes whatever it answers. */
    async cancelPaused(id: number) {
      await host.cancel(id).catch(() => null);
      setDownload(id, null);
      setUpdating(id, false);
    },
  };
}

/** "« Star Forge » est à jour (version 1.1.0) ✓", and why the full package came when it did. */
export function updatedNotice(title: string, version: string, notice?: string): string {
  const done = `« ${title} » est à jour (version ${version}) ✓`;
  return notice ? `${done} — ${notice}` : done;
}
