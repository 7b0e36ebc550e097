// The answers of the account and library calls.

/** The answer of every account and library call: the status flag and the parsed body. */
export interface AuthResult {
  ok: boolean;
  data: any;
}

/** The answer every account and library call gives when the server cannot be reached. */
export function unreachable(): AuthResult {
  return { ok: false, data: { error: 'Serveur injoignable' } };
}
