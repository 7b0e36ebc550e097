// Records as the store server sends them. Members we do not read are kept as they
// came, so a save sends them back unchanged.

export interface Game {
  id: number;
  title: string;
  genre: string;
  tags: string[];
  price: number;
  discount: number;
  rating: number;
  size: number;
  color: string;
  emoji: string;
  description: string;
  [member: string]: unknown;
}

export interface User {
  username: string;
  email: string;
  is_admin?: unknown;
  [member: string]: unknown;
}

/** The answer of every account and library call: the status flag and the parsed body. */
export interface AuthResult {
  ok: boolean;
  data: any;
}

/** The answer every account and library call gives when the server cannot be reached. */
export function unreachable(): AuthResult {
  return { ok: false, data: { error: 'Serveur injoignable' } };
}

export function isAdmin(user: User | null | undefined): boolean {
  return Boolean(user?.is_admin);
}
