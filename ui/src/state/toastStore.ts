import { batch, signal } from '@preact/signals';

export const TOAST_MS = 2500;

/** A notice reports a success (the ✓) or a failure (the error mark, announced at once). */
export type ToastKind = 'success' | 'error';

/** The notice in the corner: one text at a time, gone after TOAST_MS. */
export function createToastStore() {
  const text = signal<string | null>(null);
  const kind = signal<ToastKind>('success');
  let timer: ReturnType<typeof setTimeout> | undefined;

  function notify(notice: string, noticeKind: ToastKind = 'success') {
    batch(() => {
      text.value = notice;
      kind.value = noticeKind;
    });
    clearTimeout(timer);
    timer = setTimeout(() => (text.value = null), TOAST_MS);
  }

  return { text, kind, notify };
}

export type ToastStore = ReturnType<typeof createToastStore>;
