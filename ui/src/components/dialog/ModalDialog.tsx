import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { useModalFocus } from './useModalFocus';

/**
 * Dims the whole window above the frame and the toast and centres the card. It has no click
 * handler on purpose: a dialog is left only through its buttons (or Escape where it allows).
 */
export function DimmingLayer({ children }: { children: ComponentChildren }) {
  return <div class="fixed inset-0 z-50 flex items-center justify-center bg-black/60 font-sans">{children}</div>;
}

export interface DialogCardProps {
  title: string;
  /** The id of the title, which names the dialog. */
  titleId: string;
  /** The id of the text that says what the choice is about, if any. */
  describedBy?: string;
  /** A step runs: the buttons are disabled and Escape does nothing. */
  busy?: boolean;
  /** What Escape does; without it, nothing. */
  onEscape?: () => void;
  /** The id of the control that gets the focus back when the dialog goes. */
  returnTo?: string;
  children: ComponentChildren;
}

/** A modal card: it takes the focus and keeps Tab inside until it goes. */
export function DialogCard({ title, titleId, describedBy, busy = false, onEscape, returnTo, children }: DialogCardProps) {
  const card = useRef<HTMLDivElement>(null);
  const onKeyDown = useModalFocus(card, busy, onEscape, returnTo);
  return (
    <div
      ref={card}
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      aria-describedby={describedBy}
      aria-busy={busy}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      class="w-96 rounded-xl border border-accent/40 bg-card p-6 shadow-2xl focus:outline-none"
    >
      <h2 id={titleId} class="mb-2 text-lg font-extrabold text-white">
        {title}
      </h2>
      {children}
    </div>
  );
}

export function DialogButtons({ children }: { children: ComponentChildren }) {
  return <div class="flex gap-2">{children}</div>;
}

const looks = {
  later: 'bg-white/5 text-neutral-300 hover:bg-white/10',
  install: 'bg-accent font-bold text-accent-ink hover:bg-accent-hover',
  // A step that removes something of the user's.
  remove: 'bg-red-700 font-bold text-white hover:bg-red-600',
} as const;

export function DialogButton({
  look,
  disabled = false,
  resumesFocus = false,
  onClick,
  children,
}: {
  look: keyof typeof looks;
  disabled?: boolean;
  /** Gets the focus back once the step that disabled the buttons is over. */
  resumesFocus?: boolean;
  onClick: () => void;
  children: ComponentChildren;
}) {
  return (
    <button
      type="button"
      disabled={disabled}
      data-resumes-focus={resumesFocus || undefined}
      onClick={onClick}
      class={`flex-1 cursor-pointer rounded py-2 text-sm transition-colors disabled:opacity-50 ${looks[look]}`}
    >
      {children}
    </button>
  );
}
