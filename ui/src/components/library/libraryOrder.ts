import type { Game } from '../../model/game';

export type LibrarySort = 'catalogue' | 'title' | 'lastPlayed' | 'playTime' | 'size' | 'installedFirst';

/** How the player orders and narrows the library; the default keeps the catalogue's order. */
export interface LibraryChoice {
  sort: LibrarySort;
  /** A tag the listed games must carry; empty for all. */
  tag: string;
  installedOnly: boolean;
}

export const defaultChoice: LibraryChoice = { sort: 'catalogue', tag: '', installedOnly: false };

export const sortNames: Array<[LibrarySort, string]> = [
  ['catalogue', 'Ordre du catalogue'],
  ['title', 'Titre'],
  ['lastPlayed', 'Dernière partie'],
  ['playTime', 'Temps de jeu'],
  ['size', 'Taille sur le disque'],
  ['installedFirst', 'Installés d’abord'],
];

/** What this computer knows of a game: its size on disk when installed, its play figures when played. */
export interface GameFacts {
  installedSize?: number;
  seconds?: number;
  lastPlayed?: number | null;
}

const byTitle = (a: Game, b: Game) => a.title.localeCompare(b.title, 'fr', { sensitivity: 'base' });

// Larger first; a game without the figure after every game with it.
const larger = (a: number | null | undefined, b: number | null | undefined) => (b ?? -1) - (a ?? -1);

/** The listed games: filtered, then sorted; ties keep the title order, a stable sort the catalogue's. */
export function arrangeLibrary(games: Game[], choice: LibraryChoice, facts: (id: number) => GameFacts): Game[] {
  const kept = games.filter(
    (game) => (!choice.tag || game.tags.includes(choice.tag)) && (!choice.installedOnly || facts(game.id).installedSize !== undefined),
  );
  const compare: Record<LibrarySort, ((a: Game, b: Game) => number) | null> = {
    catalogue: null,
    title: byTitle,
    lastPlayed: (a, b) => larger(facts(a.id).lastPlayed, facts(b.id).lastPlayed) || byTitle(a, b),
    playTime: (a, b) => larger(facts(a.id).seconds, facts(b.id).seconds) || byTitle(a, b),
    size: (a, b) => larger(facts(a.id).installedSize, facts(b.id).installedSize) || byTitle(a, b),
    installedFirst: (a, b) => Number(facts(b.id).installedSize !== undefined) - Number(facts(a.id).installedSize !== undefined) || byTitle(a, b),
  };
  const order = compare[choice.sort];
  return order ? [...kept].sort(order) : kept;
}

/** Every tag of the games, once, in French alphabetical order. */
export function libraryTags(games: Game[]): string[] {
  return [...new Set(games.flatMap((game) => game.tags))].sort((a, b) => a.localeCompare(b, 'fr'));
}

const KEY = 'brambledock_library_order';

/** The remembered choice; anything unreadable falls back to the default, part by part. */
export function readChoice(storage: Pick<Storage, 'getItem'> = localStorage): LibraryChoice {
  try {
    const saved = JSON.parse(storage.getItem(KEY) ?? 'null') as Partial<LibraryChoice> | null;
    if (typeof saved !== 'object' || saved === null) return defaultChoice;
    return {
      sort: sortNames.some(([key]) => key === saved.sort) ? (saved.sort as LibrarySort) : defaultChoice.sort,
      tag: typeof saved.tag === 'string' ? saved.tag : defaultChoice.tag,
      installedOnly: saved.installedOnly === true,
    };
  } catch {
    return defaultChoice;
  }
}

export function saveChoice(choice: LibraryChoice, storage: Pick<Storage, 'setItem'> = localStorage): void {
  try {
    storage.setItem(KEY, JSON.stringify(choice));
  } catch {
    // Storage full or refused: the choice lasts as long as the window.
  }
}
