// The speed of a download as the window shows it, counted by the window itself: the bytes
// of the last few seconds over those seconds. It is counted again on every tick, not only
// when bytes arrive, so that a transfer that slows down or stops shows it within the window.

/** The seconds the speed is counted over. */
export const RATE_WINDOW_MS = 3000;
/** Less than this observed, the speed is not known yet. */
export const RATE_MIN_SPAN_MS = 1000;
/** This long without a byte, the download waits for the server: the speed has fallen to nought. */
export const STALL_MS = RATE_WINDOW_MS;
/** How often the figures are counted again while nothing arrives. */
export const RATE_TICK_MS = 500;

interface Sample {
  at: number;
  done: number;
}

export interface TransferRate {
  /** Oldest first; the first is the window's start, at or before `now - RATE_WINDOW_MS`. */
  readonly samples: readonly Sample[];
  readonly lastByteAt: number;
}

export type TransferPhase = 'starting' | 'running' | 'stalled' | 'paused';

/** A download seen from `now`, `done` bytes in (a start, a resume after a pause). */
export function startRate(done: number, now: number): TransferRate {
  return { samples: [{ at: now, done }], lastByteAt: now };
}

/** The count at `now` (an event or a tick); a count that went back starts over. */
export function observe(rate: TransferRate, done: number, now: number): TransferRate {
  const last = rate.samples[rate.samples.length - 1];
  if (done < last.done) return startRate(done, now);
  const samples = [...rate.samples, { at: now, done }];
  // Keep one sample at or before the window's start, so the window is always covered.
  let first = 0;
  while (first + 1 < samples.length && samples[first + 1].at <= now - RATE_WINDOW_MS) first += 1;
  return { samples: samples.slice(first), lastByteAt: done > last.done ? now : rate.lastByteAt };
}

/** Bytes per second over the window up to `now`; null until enough was seen. */
export function bytesPerSecond(rate: TransferRate, now: number): number | null {
  const first = rate.samples[0];
  const last = rate.samples[rate.samples.length - 1];
  const span = now - first.at;
  if (span < RATE_MIN_SPAN_MS) return null;
  return ((last.done - first.done) * 1000) / span;
}

export function transferPhase(rate: TransferRate, paused: boolean, now: number): TransferPhase {
  if (paused) return 'paused';
  if (now - rate.lastByteAt >= STALL_MS) return 'stalled';
  return bytesPerSecond(rate, now) === null ? 'starting' : 'running';
}
