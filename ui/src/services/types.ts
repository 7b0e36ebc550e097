// The answers of the account and library calls.
import type { StoreAnswer } from './request';

/** The answer of every account and library call: the status flag and the parsed body. */
export interface AuthResult {
  ok: boolean;
  data: unknown;
}

/** The answer every account and library call gives when the server cannot be reached. */
export function unreachable(): AuthResult {
  return { ok: false, data: { error: 'Serveur injoignable' } };
}

/** An answer whose body is JSON, whatever its status, as it came; anything else as unreachable. */
export function authResult(answer: StoreAnswer): AuthResult {
  return answer.data === undefined ? unreachable() : { ok: answer.ok, data: answer.data };
}

/** The member `name` of a JSON object; undefined for anything else. */
export function member(data: unknown, name: string): unknown {
  return typeof data === 'object' && data !== null ? (data as Record<string, unknown>)[name] : undefined;
}
