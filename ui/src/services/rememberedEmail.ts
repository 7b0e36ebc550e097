// The e-mail address of the last successful sign-in made with "Se souvenir de mon email".

const KEY = 'brambledock_remember_email';

/** The stored address (possibly empty), or null when there is none or storage is unusable. */
export function readRememberedEmail(): string | null {
  try {
    return localStorage.getItem(KEY);
  } catch {
    return null;
  }
}

/** Stores the address, or removes it when `email` is null. Throws when storage refuses. */
export function writeRememberedEmail(email: string | null): void {
  if (email === null) localStorage.removeItem(KEY);
  else localStorage.setItem(KEY, email);
}
