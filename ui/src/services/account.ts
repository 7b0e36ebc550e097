import { storeBaseUrl } from './storeUrl';
import { unreachable, type AuthResult } from './types';

export type { AuthResult } from './types';

/** From the start of a call to the end of reading its body. */
export const AUTH_TIME_LIMIT_MS = 15_000;

/**
 * The one routine behind the account calls; it never throws. The body goes without any
 * request header, so the browser labels it text/plain and the call stays a "simple"
 * cross-origin request; the server reads the raw body as JSON.
 */
export async function authRequest(action: string, body?: unknown): Promise<AuthResult> {
  const abort = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      abort.abort();
      reject(new Error('time limit'));
    }, AUTH_TIME_LIMIT_MS);
  });
  try {
    const exchange = (async () => {
      const response = await fetch(`${storeBaseUrl()}/api/auth.php?action=${action}`, {
        method: body === undefined ? 'GET' : 'POST',
        credentials: 'include',
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: abort.signal,
      });
      const data: unknown = JSON.parse(await response.text());
      return { ok: response.ok, data };
    })();
    // The race also covers a transport that ignores the abort signal.
    return await Promise.race([exchange, expired]);
  } catch {
    return unreachable();
  } finally {
    clearTimeout(timer);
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
