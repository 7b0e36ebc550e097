import { STORE_TIME_LIMIT_MS, storeRequest } from './request';
import { authResult, unreachable, type AuthResult } from './types';

export type { AuthResult } from './types';

/** From the start of a call to the end of reading its body. */
export const AUTH_TIME_LIMIT_MS = STORE_TIME_LIMIT_MS;

/**
 * The one routine behind the account calls; it never throws. The body goes without any
 * request header, so the browser labels it text/plain and the call stays a "simple"
 * cross-origin request; the server reads the raw body as JSON.
 */
export async function authRequest(action: string, body?: unknown): Promise<AuthResult> {
  try {
    const answer = await storeRequest(`/api/auth.php?action=${action}`, {
      method: body === undefined ? 'GET' : 'POST',
      body,
      timeLimitMs: AUTH_TIME_LIMIT_MS,
    });
    return authResult(answer);
  } catch {
    return unreachable();
  }
}

export function registerAccount(email: string, username: string, password: string): Promise<AuthResult> {
  return authRequest('register', { email, username, password });
}

export function signIn(email: string, password: string): Promise<AuthResult> {
  return authRequest('login', { email, password });
}

export function signOut(): Promise<AuthResult> {
  return authRequest('logout');
}

export function fetchCurrentUser(): Promise<AuthResult> {
  return authRequest('me');
}
