import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { useModalFocus } from './useModalFocus';

/**
 * Dims the whole window above the frame and the toast and centres the card. It has no click
 * handler on purpose: the offer is left only through its two buttons.
 */
export function DimmingLayer({ children }: { children: ComponentChildren }) {
  return <div class="fixed inset-0 z-50 flex items-center justify-center bg-black/60 font-sans">{children}</div>;
}

/** The dialog itself; `busy` while the installation runs, which disables its buttons. */
export function DialogCard({ title, busy = false, children }: { title: string; busy?: boolean; children: ComponentChildren }) {
  const card = useRef<HTMLDivElement>(null);
  const onKeyDown = useModalFocus(card, busy);
  return (
    <div
      ref={card}
      role="dialog"
      aria-modal="true"
      aria-labelledby="update-dialog-title"
      aria-busy={busy}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      class="w-96 rounded-xl border border-accent/40 bg-card p-6 shadow-2xl focus:outline-none"
    >
      <h2 id="update-dialog-title" class="mb-2 text-lg font-extrabold text-white">
        {title}
      </h2>
      {children}
    </div>
  );
}

export function VersionLine({ version }: { version: string }) {
  return (
    <p class="mb-4 text-sm text-neutral-400">
      La version <span class="font-bold text-accent">{version}</span> est disponible.
    </p>
  );
}

/** Release notes as plain text: line breaks kept, runs of blanks collapsed, scrolls beyond 128 px. */
export function NotesBox({ notes }: { notes: string }) {
  return (
    // Focusable, so that long notes can be scrolled from the keyboard.
    // biome-ignore lint/a11y/useSemanticElements: the notes are part of the dialog's text, not a section of the page
    <div
      // biome-ignore lint/a11y/noNoninteractiveTabindex: a scrolling region must take the focus to scroll without a mouse
      tabIndex={0}
      role="region"
      aria-label="Notes de version"
      class="mb-4 max-h-32 overflow-y-auto rounded border border-white/10 bg-black/30 p-3 text-xs whitespace-pre-line text-neutral-400"
    >
      {notes}
    </div>
  );
}

export function DialogButtons({ children }: { children: ComponentChildren }) {
  return <div class="flex gap-2">{children}</div>;
}

const looks = {
  later: 'bg-white/5 text-neutral-300 hover:bg-white/10',
  install: 'bg-accent font-bold text-accent-ink hover:bg-accent-hover',
} as const;

export function DialogButton({
  look,
  disabled,
  onClick,
  children,
}: {
  look: keyof typeof looks;
  disabled: boolean;
  onClick: () => void;
  children: ComponentChildren;
}) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      class={`flex-1 cursor-pointer rounded py-2 text-sm transition-colors disabled:opacity-50 ${looks[look]}`}
    >
      {children}
    </button>
  );
}
