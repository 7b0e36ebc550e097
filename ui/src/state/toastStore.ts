import { batch, signal } from '@preact/signals';

export const TOAST_MS = 2500;

/** A notice reports a success (the ✓) or a failure (the error mark, announced at once). */
export type ToastKind = 'success' | 'error';

/**
 * The notice in the corner: one text at a time, gone after TOAST_MS. A change that is seen
 * on the screen already (a download pausing or waiting) is only spoken: `announce` puts it
 * into the same live region, unseen, unless a notice is on screen.
 */
export function createToastStore() {
  const text = signal<string | null>(null);
  const kind = signal<ToastKind>('success');
  const spoken = signal<string | null>(null);
  let timer: ReturnType<typeof setTimeout> | undefined;
  let spokenTimer: ReturnType<typeof setTimeout> | undefined;

  function notify(notice: string, noticeKind: ToastKind = 'success') {
    batch(() => {
      text.value = notice;
      kind.value = noticeKind;
    });
    clearTimeout(timer);
    timer = setTimeout(() => (text.value = null), TOAST_MS);
  }

  function announce(words: string) {
    spoken.value = words;
    clearTimeout(spokenTimer);
    // Taken out again, so that the region holds no stale text a reader could come back to.
    spokenTimer = setTimeout(() => (spoken.value = null), TOAST_MS);
  }

  return { text, kind, spoken, notify, announce };
}

export type ToastStore = ReturnType<typeof createToastStore>;
