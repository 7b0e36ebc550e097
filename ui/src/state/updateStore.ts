import { signal } from '@preact/signals';
import type { DownloadProgress, UpdateInfo } from '../bridge';
import type { ToastKind } from './toastStore';

type Install = (info: UpdateInfo, onProgress: (progress: DownloadProgress) => void) => Promise<boolean>;

/** The update offered at start-up, whether its installation runs, and its download's progress. */
export function createUpdateStore(install: Install, notify: (text: string, kind: ToastKind) => void) {
  const updateInfo = signal<UpdateInfo | null>(null);
  const updateInstalling = signal(false);
  const updateProgress = signal<DownloadProgress | null>(null);

  /** "Plus tard": the offer is gone until the next start of the program. */
  function dismissUpdate() {
    void updateInfo.value?.release?.();
    updateInfo.value = null;
  }

  /** "Mettre à jour". Success ends the program; a failure leaves the offer for another try. */
  async function installOfferedUpdate() {
    const info = updateInfo.value;
    if (!info || updateInstalling.value) return;
    updateInstalling.value = true;
    updateProgress.value = null;
    const installed = await install(info, (progress) => (updateProgress.value = progress)).catch(() => false);
    updateInstalling.value = false;
    updateProgress.value = null;
    if (!installed) notify('Échec de la mise à jour — réessayez plus tard', 'error');
  }

  return { updateInfo, updateInstalling, updateProgress, dismissUpdate, installOfferedUpdate };
}

export type UpdateStore = ReturnType<typeof createUpdateStore>;
