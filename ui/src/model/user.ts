export interface User {
  username: string;
  email: string;
  is_admin?: unknown;
  [member: string]: unknown;
}

export function isAdmin(user: User | null | undefined): boolean {
  return Boolean(user?.is_admin);
}

/** The `user` member of an account answer's body; null when there is none. */
export function userIn(data: unknown): User | null {
  const user = typeof data === 'object' && data !== null ? (data as { user?: unknown }).user : undefined;
  return typeof user === 'object' && user !== null ? (user as User) : null;
}
