import type { Game } from '../model/game';

/** What a save sends: the edited record with its title trimmed, or "Sans titre"; every other member as it is. */
export function recordToSave(edited: Game): Game {
  return { ...edited, title: edited.title.trim() || 'Sans titre' };
}

export interface FailureHandlers {
  onRevoked: () => void;
  notify: (text: string) => void;
  /** Failure notices, marked as errors; plain `notify` when not given. */
  notifyError?: (text: string) => void;
}

/**
 * A refused or failed save or deletion, told apart by the status in the error's text:
 * 403 lost rights, 401 lost sign-in, anything else the operation's own fallback.
 */
export function handleAdminFailure(error: unknown, fallback: string, { onRevoked, notify, notifyError = notify }: FailureHandlers) {
  const text = error instanceof Error ? error.message : String(error);
  if (text.includes('403')) {
    onRevoked();
  } else if (text.includes('401')) {
    onRevoked();
    notifyError('Session expirée — reconnectez-vous');
  } else {
    notifyError(fallback);
  }
}

export const SAVE_FALLBACK = "Échec de l'enregistrement — serveur injoignable ?";
export const DELETE_FALLBACK = 'Échec de la suppression — serveur injoignable ?';
