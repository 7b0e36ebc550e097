// The simulated installation: random steps every 120 ms until 100 %.

export const INSTALL_TICK_MS = 120;

/** The speed shown for a bar's whole life, in Mo/s, from r uniform in [0, 1). */
export const installSpeed = (r: number) => 25 + 40 * r;

/** One tick: at least 1 and less than 5 more; 100 or more means done. */
export const nextProgress = (progress: number, r: number) => progress + 1 + 4 * r;

export function installCaption(progress: number, speed: number): string {
  if (progress >= 100) return 'Installé ✓';
  return `${speed.toFixed(1)} Mo/s · ${Math.floor(progress + 0.5)}%`;
}
