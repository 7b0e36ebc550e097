import { computed, signal } from '@preact/signals';
import { isAdmin, type User } from '../model/user';

/** Who is signed in, what he owns and which of his games are being installed. */
export function createSessionStore() {
  const user = signal<User | null>(null);
  const owned = signal<number[]>([]);
  const installing = signal<number[]>([]);
  const ownedIds = computed(() => new Set(owned.value));
  const admin = computed(() => isAdmin(user.value));

  function setInstalling(id: number, running: boolean) {
    const others = installing.value.filter((other) => other !== id);
    installing.value = running ? [...others, id] : others;
  }

  return { user, owned, installing, ownedIds, admin, setInstalling };
}

export type SessionStore = ReturnType<typeof createSessionStore>;
