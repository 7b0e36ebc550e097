// The one progress bar of the window: a track, its fill, and a caption under it.

const looks = {
  // Beside the library's buttons.
  line: {
    track: 'mb-1 h-1.5 rounded-full',
    fill: 'rounded-full',
    caption: 'text-2xs text-neutral-500',
  },
  // Across a dialog.
  dialog: {
    track: 'h-2 rounded',
    fill: '',
    caption: 'mt-1 text-right text-xs text-neutral-400',
  },
} as const;

export interface ProgressBarProps {
  /** The name a reader hears. */
  label: string;
  /** 0 to 100 (more is drawn as 100); null while the whole is not known. */
  percent: number | null;
  caption: string;
  look?: keyof typeof looks;
  /** The box's own classes: its width, its margins. */
  class?: string;
  testId?: string;
}

export function ProgressBar({ label, percent, caption, look = 'line', class: box = '', testId }: ProgressBarProps) {
  const drawn = percent === null ? 0 : Math.min(Math.max(percent, 0), 100);
  const { track, fill, caption: captionClass } = looks[look];
  return (
    <div class={box} data-testid={testId}>
      <div
        role="progressbar"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent === null ? undefined : Math.round(drawn)}
        class={`overflow-hidden bg-white/10 ${track}`}
      >
        <div class={`h-full bg-accent transition-[width] ${fill}`} style={{ width: `${drawn}%` }} />
      </div>
      <p class={captionClass}>{caption}</p>
    </div>
  );
}
