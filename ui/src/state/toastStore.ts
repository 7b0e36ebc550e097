import { batch, signal } from '@preact/signals';

export const TOAST_MS = 2500;

/** A notice reports a success (the ✓) or a failure (the error mark, announced at once). */
export type ToastKind = 'success' | 'error';

/** The notice in the corner: one text at a time, gone after TOAST_MS. */
export function createToastStore() {
  const toast = signal<string | null>(null);
  const toastKind = signal<ToastKind>('success');
  let timer: ReturnType<typeof setTimeout> | undefined;

  function notify(text: string, kind: ToastKind = 'success') {
    batch(() => {
      toast.value = text;
      toastKind.value = kind;
    });
    clearTimeout(timer);
    timer = setTimeout(() => (toast.value = null), TOAST_MS);
  }

  return { toast, toastKind, notify };
}

export type ToastStore = ReturnType<typeof createToastStore>;
