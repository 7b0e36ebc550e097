import { signal } from '@preact/signals';
import type { GameOutcome, GamePackageOffer, GameProgress } from '../bridge/commands';
import type { GamesHost } from '../bridge/games';
import { createGameUpdates, type UpdateSources } from './gameUpdates';
import { failedOutcome } from './hostFailure';
import type { ToastKind } from './toastStore';

export interface InstalledGame {
  id: number;
  version: string;
  size: number;
}

export interface GameDownload extends GameProgress {
  paused: boolean;
}

type FetchOffer = (id: number) => Promise<GamePackageOffer | null>;

export type Notify = (text: string, kind?: ToastKind) => void;
type Announce = (text: string) => void;

/** The game whose uninstallation waits for the user's yes. */
export interface UninstallQuestion {
  id: number;
  title: string;
}

/**
 * Real games: which owned games have a package (asked of the store once per game shown),
 * which are installed and which downloads run or wait (asked of the host), and the actions
 * on them, updates included (gameUpdates.ts, given `sources`). A game without a package is
 * not this store's: the library keeps its simulated bar.
 * `announce` speaks what the bars show without a notice on screen.
 */
export function createGamesStore(host: GamesHost, fetchOffer: FetchOffer, notify: Notify, announce: Announce = () => {}, sources?: UpdateSources) {
  const offers = signal<ReadonlyMap<number, GamePackageOffer | null>>(new Map());
  const installed = signal<ReadonlyMap<number, InstalledGame>>(new Map());
  const downloads = signal<ReadonlyMap<number, GameDownload>>(new Map());
  const uninstallAsked = signal<UninstallQuestion | null>(null);

  const setDownload = (id: number, download: GameDownload | null) => {
    const next = new Map(downloads.value);
    if (download) next.set(id, download);
    else next.delete(id);
    downloads.value = next;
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

  const updates = createGameUpdates({ host, sources, notify, installed, downloads, setDownload, refresh });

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
    updates: updates.updates,
    updating: updates.updating,
    installed,
    downloads,
    uninstallAsked,
    announce,
    refresh,
    lookUp,
    checkUpdates: updates.check,
    update: updates.update,
    install: (id: number, title: string) => run(id, title, false),
    resume: (id: number, title: string) => run(id, title, true),
    pause: (id: number) => attempt(host.pause(id), 'Pause impossible'),
    async cancel(id: number) {
      const waiting = downloads.value.get(id)?.paused;
      if (waiting && updates.updating.value.has(id)) return updates.cancelPaused(id);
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

export type GamesStore = ReturnType<typeof createGamesStore>;
