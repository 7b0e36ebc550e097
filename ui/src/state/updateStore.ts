import { signal } from '@preact/signals';
import type { UpdateInfo } from '../bridge';
import type { ToastKind } from './toastStore';

/** The update offered at start-up and whether its installation runs. */
export function createUpdateStore(install: (info: UpdateInfo) => Promise<boolean>, notify: (text: string, kind: ToastKind) => void) {
  const updateInfo = signal<UpdateInfo | null>(null);
  const updateInstalling = signal(false);

  /** "Plus tard": the offer is gone until the next start of the program. */
  function dismissUpdate() {
    updateInfo.value = null;
  }

  /** "Mettre à jour". Success ends the program; a failure leaves the offer for another try. */
  async function installOfferedUpdate() {
    const info = updateInfo.value;
    if (!info || updateInstalling.value) return;
    updateInstalling.value = true;
    const installed = await install(info).catch(() => false);
    updateInstalling.value = false;
    if (!installed) notify('Échec de la mise à jour — réessayez plus tard', 'error');
  }

  return { updateInfo, updateInstalling, dismissUpdate, installOfferedUpdate };
}

export type UpdateStore = ReturnType<typeof createUpdateStore>;
