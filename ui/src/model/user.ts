export interface User {
  username: string;
  email: string;
  is_admin?: unknown;
  [member: string]: unknown;
}

export function isAdmin(user: User | null | undefined): boolean {
  return Boolean(user?.is_admin);
}
