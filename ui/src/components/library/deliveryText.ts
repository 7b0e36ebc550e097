// Texts of a real download: sizes and speeds in Mo with a decimal comma, the time left in
// words, the install button's size in Go from 1 Go up.

const comma = (value: number, digits: number) => value.toFixed(digits).replace('.', ',');

export const megabytes = (bytes: number) => comma(bytes / 1e6, 1);

/** "Installer (1,2 Go)", "Installer (3,5 Mo)". */
export function installLabel(bytes: number): string {
  return `Installer (${bytes >= 1e9 ? `${comma(bytes / 1e9, 1)} Go` : `${comma(Math.max(bytes / 1e6, 0.1), 1)} Mo`})`;
}

/** "45 s", "2 min 05 s", "1 h 03 min"; "…" while unknown. */
export function timeLeft(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds)) return '…';
  const whole = Math.ceil(seconds);
  if (whole < 60) return `${whole} s`;
  if (whole < 3600) return `${Math.floor(whole / 60)} min ${String(whole % 60).padStart(2, '0')} s`;
  return `${Math.floor(whole / 3600)} h ${String(Math.floor((whole % 3600) / 60)).padStart(2, '0')} min`;
}

/** "12,4 / 200,0 Mo · 43,7 Mo/s · 4 s". */
export function downloadCaption(done: number, total: number, bytesPerSecond: number, secondsLeft: number | null): string {
  return `${megabytes(done)} / ${megabytes(total)} Mo · ${megabytes(bytesPerSecond)} Mo/s · ${timeLeft(secondsLeft)}`;
}
