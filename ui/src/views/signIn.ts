import { minutesSeconds } from '../format';
import type { Mode } from '../components/signin/SignInForm';

/** The submit button's text: the countdown first, then the busy dots, then the mode's word. */
export function submitLabel(mode: Mode, busy: boolean, retrySeconds: number): string {
  if (retrySeconds > 0) return `Réessayez dans ${minutesSeconds(retrySeconds)}`;
  if (busy) return '...';
  return mode === 'login' ? 'Se connecter' : "S'inscrire";
}

/** How long a refusal blocks the form: `retry_in` only when the server sent a number. */
export function retrySeconds(data: unknown): number {
  const value = (data as { retry_in?: unknown } | null)?.retry_in;
  return typeof value === 'number' && value > 0 ? Math.ceil(value) : 0;
}

export function refusalText(data: unknown): string {
  const error = (data as { error?: unknown } | null)?.error;
  return error === undefined || error === null ? 'Erreur inconnue' : String(error);
}
