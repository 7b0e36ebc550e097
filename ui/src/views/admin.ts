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

/** The HTTP status a refused write failed with; null for a failure without one (no answer, unreadable answer). */
function refusedStatus(error: unknown): number | null {
  const status: unknown = typeof error === 'object' && error !== null ? (error as { status?: unknown }).status : undefined;
  return typeof status === 'number' ? status : null;
}

/**
 * A refused or failed save or deletion, told apart by the status it failed with:
 * 403 lost rights, 401 lost sign-in, anything else the operation's own fallback.
 */
export function handleAdminFailure(error: unknown, fallback: string, { onRevoked, notify, notifyError = notify }: FailureHandlers) {
  const status = refusedStatus(error);
  if (status === 403) {
    onRevoked();
  } else if (status === 401) {
    onRevoked();
    notifyError('Session expirée — reconnectez-vous');
  } else {
    notifyError(fallback);
  }
}

export const SAVE_FALLBACK = "Échec de l'enregistrement — serveur injoignable ?";
export const DELETE_FALLBACK = 'Échec de la suppression — serveur injoignable ?';
