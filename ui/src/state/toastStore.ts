import { signal } from '@preact/signals';

export const TOAST_MS = 2500;

/** The notice in the corner: one text at a time, gone after TOAST_MS. */
export function createToastStore() {
  const toast = signal<string | null>(null);
  let timer: ReturnType<typeof setTimeout> | undefined;

  function notify(text: string) {
    toast.value = text;
    clearTimeout(timer);
    timer = setTimeout(() => (toast.value = null), TOAST_MS);
  }

  return { toast, notify };
}

export type ToastStore = ReturnType<typeof createToastStore>;
