// Texts of a real download: sizes in Mo with a decimal comma, in Go once they would read
// 1000 Mo or more (the button and the caption alike), speeds in Mo/s, the time left in words.
import type { TransferPhase } from './transferRate';

const comma = (value: number, digits: number) => value.toFixed(digits).replace('.', ',');

/** From here a size is written in Go: the first size that would read "1000,0 Mo". */
const GO_FROM = 999_950_000;
/** Below this a size would read "0,0 Mo", or "0,1 Mo" for a few bytes. */
const TENTH_OF_MO = 100_000;

export const megabytes = (bytes: number) => comma(bytes / 1e6, 1);

/** "3,5 Mo", "18,5 Go", "< 0,1 Mo". */
export function sizeText(bytes: number): string {
  if (bytes >= GO_FROM) return `${comma(bytes / 1e9, 1)} Go`;
  return bytes < TENTH_OF_MO ? '< 0,1 Mo' : `${megabytes(bytes)} Mo`;
}

/** "Installer (1,2 Go)", "Installer (3,5 Mo)", "Installer (< 0,1 Mo)". */
export function installLabel(bytes: number): string {
  return `Installer (${sizeText(bytes)})`;
}

/** "Mettre à jour (4,2 Mo)": the bytes of the way the host chose. */
export function updateLabel(bytes: number): string {
  return `Mettre à jour (${sizeText(bytes)})`;
}

/** "12,4 / 200,0 Mo", "1,2 / 18,5 Go": both in the unit of the whole. */
export function transferSizes(done: number, total: number): string {
  if (total >= GO_FROM) return `${comma(done / 1e9, 1)} / ${sizeText(total)}`;
  return `${megabytes(done)} / ${sizeText(total)}`;
}

/** "45 s", "2 min 05 s", "1 h 03 min"; "…" while unknown. */
export function timeLeft(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds)) return '…';
  const whole = Math.ceil(seconds);
  if (whole < 60) return `${whole} s`;
  if (whole < 3600) return `${Math.floor(whole / 60)} min ${String(whole % 60).padStart(2, '0')} s`;
  return `${Math.floor(whole / 3600)} h ${String(Math.floor((whole % 3600) / 60)).padStart(2, '0')} min`;
}

export interface TransferState {
  done: number;
  total: number;
  phase: TransferPhase;
  /** Null while not known. */
  bytesPerSecond: number | null;
}

/**
 * "12,4 / 200,0 Mo · 43,7 Mo/s · 4 s" while bytes arrive; the time left only while the speed
 * is known and not nought, "En attente du serveur…" when nothing comes, "En pause" paused.
 */
export function downloadCaption({ done, total, phase, bytesPerSecond }: TransferState): string {
  const sizes = transferSizes(done, total);
  if (phase === 'paused') return `${sizes} · En pause`;
  if (phase === 'stalled') return `${sizes} · En attente du serveur…`;
  if (phase === 'starting' || bytesPerSecond === null) return `${sizes} · …`;
  const speed = `${megabytes(bytesPerSecond)} Mo/s`;
  if (bytesPerSecond <= 0 || done >= total) return `${sizes} · ${speed}`;
  return `${sizes} · ${speed} · ${timeLeft((total - done) / bytesPerSecond)}`;
}

/** What a reader hears when a download's phase changes; nothing for the usual course. */
export function phaseNotice(title: string, from: TransferPhase, to: TransferPhase): string | null {
  if (to === 'paused') return `Téléchargement de « ${title} » en pause`;
  if (to === 'stalled') return `Téléchargement de « ${title} » : en attente du serveur…`;
  if ((from === 'stalled' && to === 'running') || from === 'paused') return `Téléchargement de « ${title} » repris`;
  return null;
}
