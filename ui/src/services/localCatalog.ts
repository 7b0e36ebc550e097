// The local copy of the last catalogue the server sent, shown when it cannot be reached.
import { drawableGames, type Game } from '../model/game';

const LOCAL_KEY = 'brambledock_catalog';

let quotaReported = false;

/**
 * Keeps `text` (the server's JSON list) as the local copy when it differs from the
 * copy already kept: at ten thousand games the copy is megabytes, close to the storage
 * quota, and comparing costs far less than writing. A failed write (storage full)
 * leaves the old copy and is told once on the error output: the catalogue on screen
 * is still the server's.
 */
export function keepLocalCatalog(text: string): void {
  try {
    if (localStorage.getItem(LOCAL_KEY) === text) return;
    localStorage.setItem(LOCAL_KEY, text);
  } catch (error) {
    if (!quotaReported) console.error('brambledock: cannot keep the local catalogue copy:', error);
    quotaReported = true;
  }
}

export function readLocalCatalog(): Game[] {
  try {
    const text = localStorage.getItem(LOCAL_KEY);
    if (!text) return [];
    const value: unknown = JSON.parse(text);
    // Anything but a list would break every screen; treat it like an unreadable copy.
    return Array.isArray(value) ? drawableGames(value) : [];
  } catch {
    return [];
  }
}
