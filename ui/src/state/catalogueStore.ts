import { computed, signal } from '@preact/signals';
import type { Game } from '../model/game';
import { titleIndex } from '../model/search';

/** The catalogue as last loaded, whether it came from the server, and whether a load runs. */
export function createCatalogueStore() {
  const games = signal<Game[]>([]);
  const live = signal(true);
  const loading = signal(false);
  /** Lower-cased titles in catalogue order, built once per load for the search. */
  const titles = computed(() => titleIndex(games.value));
  const gameIds = computed(() => new Set(games.value.map((game) => game.id)));
  const hasGames = computed(() => games.value.length > 0);
  return { games, live, loading, titles, gameIds, hasGames };
}

export type CatalogueStore = ReturnType<typeof createCatalogueStore>;
