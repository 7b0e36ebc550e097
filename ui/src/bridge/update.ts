import { Channel } from './channel';
import type { DownloadEvent, UpdateMetadata } from './commands';
import { invoke } from './invoke';

/** An offered release of the program, as the update prompt keeps it. */
export interface UpdateInfo {
  version: string;
  /** The release notes, or the empty text when the release has none. */
  notes: string;
  /** Downloads, verifies and installs this release; rejects when the host reports a failure. */
  downloadAndInstall: () => Promise<void>;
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
  // The host keeps the offer; the page only holds its handle, and never closes it.
  const rid = answer.rid;
  return {
    version: answer.version,
    notes: answer.body ?? '',
    downloadAndInstall: async () => {
      // The download's progress events are received and dropped: the prompt shows none.
      await invoke('plugin:updater|download_and_install', { rid, onEvent: new Channel<DownloadEvent>() });
    },
  };
}

/**
 * Installs the offer, then restarts the program. A successful installation normally ends the
 * program before the restart is reached. True when both complete, false as soon as either
 * fails; never throws.
 */
export async function installUpdate(info: UpdateInfo): Promise<boolean> {
  try {
    await info.downloadAndInstall();
    await invoke('plugin:process|restart');
    return true;
  } catch {
    return false;
  }
}
