import type { PlayerSettings, SettingsChange } from '../bridge/commands';

/** What the settings form holds while the player edits it. */
export interface SettingsForm {
  limit: string; // Mo/s as typed, decimal comma or point; empty: no limit
  transfersAtOnce: number;
  automaticUpdates: boolean;
  notUpdatedAutomatically: ReadonlySet<number>;
  installFolder: string; // empty: the first folder
}

export function formOf(settings: PlayerSettings): SettingsForm {
  return {
    limit: settings.bandwidthLimit === null ? '' : String(settings.bandwidthLimit).replace('.', ','),
    transfersAtOnce: settings.transfersAtOnce,
    automaticUpdates: settings.automaticUpdates,
    notUpdatedAutomatically: new Set(settings.notUpdatedAutomatically),
    installFolder: settings.installFolder ?? '',
  };
}

const LIMIT_REFUSED = 'La limite de débit doit être un nombre de Mo/s entre 0,1 et 10 000, ou aucune';

/** The change to send, or the French text of what is wrong; the host checks again. */
export function changeOf(form: SettingsForm): { change: SettingsChange } | { error: string } {
  const typed = form.limit.trim().replace(/\s/g, '').replace(',', '.');
  let bandwidthLimit: number | null = null;
  if (typed !== '') {
    if (!/^\d+(\.\d+)?$/.test(typed)) return { error: LIMIT_REFUSED };
    bandwidthLimit = Number(typed);
    if (bandwidthLimit < 0.1 || bandwidthLimit > 10_000) return { error: LIMIT_REFUSED };
  }
  return {
    change: {
      bandwidthLimit,
      transfersAtOnce: form.transfersAtOnce,
      automaticUpdates: form.automaticUpdates,
      notUpdatedAutomatically: [...form.notUpdatedAutomatically].sort((a, b) => a - b),
      installFolder: form.installFolder === '' ? null : form.installFolder,
    },
  };
}

/** "12,3 Go libres"; nothing when the host could not tell. */
export function freeSpaceText(free: number | null): string {
  return free === null ? '' : `${(free / 1e9).toFixed(1).replace('.', ',')} Go libres`;
}

/** "Aucun jeu", "1 jeu", "3 jeux". */
export function gameCountText(count: number): string {
  return count === 0 ? 'Aucun jeu' : count === 1 ? '1 jeu' : `${count} jeux`;
}
