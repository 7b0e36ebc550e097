import type { ToastKind } from '../../state/store';
import { Icon } from '../Icon';

/**
 * The page's one polite live region. It is on the page from the start, empty, so that the
 * first notice is read too; a failure inside it is an alert, read at once. `spoken` is read
 * and not shown (a change the screen shows already), and gives way to a notice.
 */
export function ToastRegion({ text, kind, spoken = null }: { text: string | null; kind: ToastKind; spoken?: string | null }) {
  return (
    <div role="status" aria-live="polite" aria-atomic="true">
      {text !== null ? <Toast text={text} kind={kind} /> : spoken !== null && <span class="sr-only">{spoken}</span>}
    </div>
  );
}

export function Toast({ text, kind = 'success' }: { text: string; kind?: ToastKind }) {
  const failed = kind === 'error';
  return (
    <div
      role={failed ? 'alert' : undefined}
      class={`fixed right-5 bottom-5 flex items-center gap-2 rounded-lg border bg-card px-4 py-3 text-sm text-neutral-200 shadow-2xl ${
        failed ? 'border-red-400/60' : 'border-accent/40'
      }`}
    >
      {/* A failure must not wear the success ✓: it has a circled exclamation mark. */}
      <Icon name={failed ? 'failure' : 'check'} size={16} class={failed ? 'shrink-0 text-red-400' : 'shrink-0 text-accent'} />
      <span>{text}</span>
    </div>
  );
}
