import { Channel } from './channel';
import type { DownloadEvent, FeedStatus, UpdateMetadata } from './commands';
import { invoke } from './invoke';

/** How far the release download has come: bytes received, and the size when announced. */
export interface DownloadProgress {
  received: number;
  total: number | null;
}

/** An offered release of the program, as the update prompt keeps it. */
export interface UpdateInfo {
  version: string;
  /** The release notes, or the empty text when the release has none. */
  notes: string;
  /** A critical release cannot be skipped (only a signed feed marks one). */
  critical?: boolean;
  /** Keeps this version as skipped: it is offered again only as a newer one. Rejects when refused. */
  skip?: () => Promise<void>;
  /**
   * Downloads, verifies and installs this release, reporting the download's progress;
   * rejects when the host reports a failure.
   */
  downloadAndInstall: (onProgress?: (progress: DownloadProgress) => void) => Promise<void>;
  /** Lets the host forget the offer (its handle); the offer is not used afterwards. */
  release?: () => Promise<void>;
}

/**
 * Asks the host whether a newer release exists. Every failure of the check (no network, a
 * faulty manifest, no bridge at all) means "no update": the user is never told about it.
 */
export async function checkForUpdate(): Promise<UpdateInfo | null> {
  try {
    const answer = await invoke('plugin:updater|check');
    return answer ? offerFrom(answer) : null;
  } catch {
    return null;
  }
}

function offerFrom(answer: UpdateMetadata): UpdateInfo {
  // The host keeps the offer; the page holds its handle and closes it when the offer is let go.
  const rid = answer.rid;
  return {
    version: answer.version,
    notes: answer.body ?? '',
    critical: answer.critical === true,
    skip: async () => {
      await invoke('plugin:updater|skip_version', { rid });
    },
    downloadAndInstall: async (onProgress) => {
      let progress: DownloadProgress = { received: 0, total: null };
      let shown = -1;
      const onEvent = new Channel<DownloadEvent>((event) => {
        if (event.event === 'Started') progress = { received: 0, total: event.data.contentLength ?? null };
        else if (event.event === 'Progress') progress = { ...progress, received: progress.received + event.data.chunkLength };
        else return;
        // A piece arrives every 64 KiB: report only what the bar can show (a percent, or a
        // tenth of a megabyte without a size), so the page is not redrawn for nothing.
        const step = progress.total ? Math.floor((progress.received * 100) / progress.total) : Math.floor(progress.received / 100_000);
        if (event.event === 'Progress' && step === shown) return;
        shown = step;
        onProgress?.(progress);
      });
      await invoke('plugin:updater|download_and_install', { rid, onEvent });
    },
    release: async () => {
      await invoke('plugin:resources|close', { rid }).catch(() => undefined);
    },
  };
}

/**
 * Installs the offer, then restarts the program. A successful installation normally ends the
 * program before the restart is reached. True when both complete, false as soon as either
 * fails; never throws.
 */
export async function installUpdate(info: UpdateInfo, onProgress?: (progress: DownloadProgress) => void): Promise<boolean> {
  try {
    await info.downloadAndInstall(onProgress);
    await invoke('plugin:process|restart');
    return true;
  } catch {
    return false;
  }
}

/** How fresh the signed program feed is; null without one, or when the host cannot say. Never throws. */
export async function feedStatus(): Promise<FeedStatus | null> {
  try {
    return await invoke('plugin:updater|feed_status');
  } catch {
    return null;
  }
}
