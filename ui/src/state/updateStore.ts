import { signal } from '@preact/signals';
import type { DownloadProgress, UpdateInfo } from '../bridge';
import type { ToastKind } from './toastStore';

type Install = (info: UpdateInfo, onProgress: (progress: DownloadProgress) => void) => Promise<boolean>;

/** The update offered at start-up, whether its installation runs, and its download's progress. */
export function createUpdateStore(install: Install, notify: (text: string, kind: ToastKind) => void) {
  const offer = signal<UpdateInfo | null>(null);
  const installing = signal(false);
  const progress = signal<DownloadProgress | null>(null);

  /** "Plus tard": the offer is gone until the next start of the program. */
  function dismiss() {
    void offer.value?.release?.();
    offer.value = null;
  }

  /**
   * "Ignorer cette version": the host keeps the version as skipped and the offer goes. Should
   * the host refuse, the offer goes all the same, as for "Plus tard".
   */
  async function skipOffer() {
    const info = offer.value;
    if (!info || installing.value || info.critical) return;
    offer.value = null;
    await info.skip?.().catch(() => undefined);
    void info.release?.();
  }

  /** "Mettre à jour". Success ends the program; a failure leaves the offer for another try. */
  async function installOffer() {
    const info = offer.value;
    if (!info || installing.value) return;
    installing.value = true;
    progress.value = null;
    const installed = await install(info, (next) => (progress.value = next)).catch(() => false);
    installing.value = false;
    progress.value = null;
    if (!installed) notify('Échec de la mise à jour — réessayez plus tard', 'error');
  }

  return { offer, installing, progress, dismiss, skipOffer, installOffer };
}

export type UpdateStore = ReturnType<typeof createUpdateStore>;
