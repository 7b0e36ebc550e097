// The update offer's own parts; the card and its buttons are the common modal dialog's.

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
