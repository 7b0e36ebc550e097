// The play figures of the details panel, in French.

/** "moins d’une minute", "12 min", "3 h 05", "3 h", and hours alone from a hundred on. */
export function playDuration(seconds: number): string {
  const minutes = Math.floor(Math.max(0, seconds) / 60);
  if (minutes < 1) return 'moins d’une minute';
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours >= 100 || rest === 0) return `${hours} h`;
  return `${hours} h ${String(rest).padStart(2, '0')}`;
}

const dayNumber = (date: Date) => Math.round(new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime() / 86_400_000);

/** "aujourd’hui", "hier", else the day ("12 mars", with the year when it is not this one). */
export function lastPlayedText(epochSeconds: number, now: Date = new Date()): string {
  const played = new Date(epochSeconds * 1000);
  const daysAgo = dayNumber(now) - dayNumber(played);
  if (daysAgo <= 0) return 'aujourd’hui';
  if (daysAgo === 1) return 'hier';
  const options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'long' };
  if (played.getFullYear() !== now.getFullYear()) options.year = 'numeric';
  return new Intl.DateTimeFormat('fr-FR', options).format(played);
}

/** The details rows of a game the store really runs: [label, value]. */
export function playFacts(entry: { seconds: number; lastPlayed: number | null; sessions: number } | undefined, now?: Date): Array<[string, string]> {
  if (!entry || entry.sessions === 0 || entry.lastPlayed === null) {
    return [
      ['Temps de jeu', '0 min'],
      ['Dernière partie', 'Jamais lancé'],
    ];
  }
  return [
    ['Temps de jeu', playDuration(entry.seconds)],
    ['Dernière partie', lastPlayedText(entry.lastPlayed, now)],
  ];
}
