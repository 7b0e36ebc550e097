import { signal } from '@preact/signals';
import type { GameOutcome, GamePackageOffer, GameProgress, GameUpdateOffer, GameUpdateOutcome, GameUpdateStatus } from '../bridge/commands';
import type { GamesHost } from '../bridge/games';
import type { ToastKind } from './toastStore';

export interface InstalledGame {
  id: number;
  version: string;
  size: number;
}

export interface GameDownload extends GameProgress {
  paused: boolean;
}

/** A newer version of an installed game, and the bytes of the way the host would take there. */
export type GameUpdate = Pick<GameUpdateStatus, 'offered' | 'route' | 'size'>;

type FetchOffer = (id: number) => Promise<GamePackageOffer | null>;

/** Where updates are learnt of: the store's newest versions of the owned games, and one game's update answer. */
export interface UpdateSources {
  newestVersions(): Promise<ReadonlyMap<number, string>>;
  fetchUpdate(id: number, from: string): Promise<GameUpdateOffer | null>;
}
type Notify = (text: string, kind?: ToastKind) => void;
type Announce = (text: string) => void;

/** The game whose uninstallation waits for the user's yes. */
export interface UninstallQuestion {
  id: number;
  title: string;
}

const failedOutcome = (error: unknown): GameOutcome => ({
  status: 'failed',
  reason: 'host',
  message: error instanceof Error ? error.message : String(error),
});

/**
 * Real games: which owned games have a package (asked of the store once per game shown),
 * which are installed and which downloads run or wait (asked of the host), and the actions
 * on them. A game without a package is not this store's: the library keeps its simulated bar.
 * `announce` speaks what the bars show without a notice on screen.
 */
export function createGamesStore(host: GamesHost, fetchOffer: FetchOffer, notify: Notify, announce: Announce = () => {}, sources?: UpdateSources) {
  const offers = signal<ReadonlyMap<number, GamePackageOffer | null>>(new Map());
  const updates = signal<ReadonlyMap<number, GameUpdate>>(new Map());
  /** Games whose download is an update, not an installation. */
  const updating = signal<ReadonlySet<number>>(new Set());
  const installed = signal<ReadonlyMap<number, InstalledGame>>(new Map());
  const downloads = signal<ReadonlyMap<number, GameDownload>>(new Map());
  const uninstallAsked = signal<UninstallQuestion | null>(null);

  const setDownload = (id: number, download: GameDownload | null) => {
    const next = new Map(downloads.value);
    if (download) next.set(id, download);
    else next.delete(id);
    downloads.value = next;
  };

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

  /** Installed games and waiting downloads from the host; works offline and signed out. */
  async function refresh() {
    try {
      const status = await host.status();
      installed.value = new Map(status.installed.map((game) => [game.id, { id: game.id, version: game.version, size: game.size }]));
      const next = new Map(downloads.value);
      for (const download of status.downloads) {
        // A running download's own progress events know its speed; keep them.
        if (download.state === 'running' && next.has(download.id)) continue;
        next.set(download.id, {
          done: download.done,
          total: download.total,
          bytesPerSecond: 0,
          secondsLeft: null,
          paused: download.state === 'paused',
        });
      }
      downloads.value = next;
    } catch {
      // No host (tests, a plain browser): no real games.
    }
  }

  /** Whether the store offers a package of the game; asked once per game. */
  async function lookUp(id: number) {
    if (offers.value.has(id)) return;
    const offer = await fetchOffer(id);
    offers.value = new Map(offers.value).set(id, offer);
  }

  // Installs or resumes with a fresh address; an address that expired on the way is asked
  // for again once.
  async function run(id: number, title: string, resume: boolean) {
    let offer = await fetchOffer(id);
    let outcome: GameOutcome = { status: 'failed', reason: 'network', message: 'Serveur injoignable' };
    for (let attempt = 0; offer && attempt < 2; attempt += 1) {
      offers.value = new Map(offers.value).set(id, offer);
      const before = downloads.value.get(id);
      setDownload(id, { done: before?.done ?? 0, total: offer.size, bytesPerSecond: 0, secondsLeft: null, paused: false });
      const onProgress = (progress: GameProgress) => setDownload(id, { ...progress, paused: false });
      const call = resume || attempt > 0 ? host.resume : host.install;
      outcome = await call(id, offer, onProgress).catch(failedOutcome);
      if (outcome.status !== 'failed' || outcome.reason !== 'expired') break;
      offer = await fetchOffer(id);
    }
    switch (outcome.status) {
      case 'installed':
        setDownload(id, null);
        notify(`« ${title} » est installé ✓`);
        break;
      case 'paused': {
        const download = downloads.value.get(id);
        if (download) setDownload(id, { ...download, paused: true, bytesPerSecond: 0, secondsLeft: null });
        break;
      }
      case 'cancelled':
        setDownload(id, null);
        break;
      default:
        setDownload(id, null);
        notify(`Échec de l'installation : ${outcome.message ?? 'erreur inconnue'}`, 'error');
    }
    await refresh();
  }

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
    const newest = await sources.newestVersions();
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

  async function verify(id: number, title: string) {
    const offer = await fetchOffer(id);
    const onProgress = (progress: GameProgress) => setDownload(id, { ...progress, paused: false });
    const outcome = await host.verify(id, offer, onProgress).catch(failedOutcome);
    setDownload(id, null);
    const count = outcome.files?.length ?? 0;
    if (outcome.status === 'intact') notify(`Fichiers de « ${title} » vérifiés : aucun problème`);
    else if (outcome.status === 'repaired') notify(`Fichiers de « ${title} » réparés (${count})`);
    else if (outcome.status === 'damaged') notify(`${count} fichier(s) de « ${title} » endommagé(s) : connectez-vous pour les réparer`, 'error');
    else notify(`Échec de la vérification : ${outcome.message ?? 'erreur inconnue'}`, 'error');
    await refresh();
  }

  async function attempt(work: Promise<unknown>, failure: string) {
    try {
      await work;
      return true;
    } catch (error) {
      notify(`${failure} : ${failedOutcome(error).message}`, 'error');
      return false;
    }
  }

  async function uninstall(id: number, title: string) {
    if (await attempt(host.uninstall(id), 'Désinstallation impossible')) notify(`« ${title} » a été désinstallé`);
    await refresh();
  }

  return {
    offers,
    updates,
    updating,
    installed,
    downloads,
    uninstallAsked,
    announce,
    refresh,
    lookUp,
    checkUpdates,
    update,
    install: (id: number, title: string) => run(id, title, false),
    resume: (id: number, title: string) => run(id, title, true),
    pause: (id: number) => attempt(host.pause(id), 'Pause impossible'),
    async cancel(id: number) {
      const waiting = downloads.value.get(id)?.paused;
      if (waiting && updating.value.has(id)) {
        // Nothing runs on the host for a paused update: its partial files are the host's to
        // drop, and the bar goes whatever it answers.
        await host.cancel(id).catch(() => null);
        setDownload(id, null);
        setUpdating(id, false);
        return;
      }
      if ((await attempt(host.cancel(id), 'Annulation impossible')) && waiting) setDownload(id, null);
    },
    launch: (id: number, title: string) => attempt(host.launch(id), `Impossible de lancer « ${title} »`),
    verify,
    openFolder: (id: number) => attempt(host.openFolder(id), 'Impossible d’ouvrir le dossier'),
    uninstall,
    /** Uninstalling removes the game's folder: it waits for the user's answer to the question. */
    askUninstall: (id: number, title: string) => (uninstallAsked.value = { id, title }),
    cancelUninstall: () => (uninstallAsked.value = null),
    async confirmUninstall() {
      const asked = uninstallAsked.value;
      if (!asked) return;
      uninstallAsked.value = null;
      await uninstall(asked.id, asked.title);
    },
  };
}

/** "« Star Forge » est à jour (version 1.1.0) ✓", and why the full package came when it did. */
export function updatedNotice(title: string, version: string, notice?: string): string {
  const done = `« ${title} » est à jour (version ${version}) ✓`;
  return notice ? `${done} — ${notice}` : done;
}

export type GamesStore = ReturnType<typeof createGamesStore>;
