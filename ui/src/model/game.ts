// A game as the screens draw it. Records come from the store server; members we do not
// read are kept as they came, so a save sends them back unchanged.
import { gameGradients } from './gradients';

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

export function blankGame(): Game {
  return {
    id: 0,
    title: '',
    genre: '',
    tags: [],
    price: 0,
    discount: 0,
    rating: 70,
    size: 1,
    color: gameGradients[0],
    emoji: '🎮',
    description: '',
  };
}

/** Whether `value` can stand for a member whose blank value is `expected`. */
function fits(expected: unknown, value: unknown): boolean {
  if (Array.isArray(expected)) return Array.isArray(value) && value.every((tag) => typeof tag === 'string');
  return typeof value === typeof expected && (typeof value !== 'number' || Number.isFinite(value));
}

/**
 * The records as the screens can draw them: an element without a numeric id is left
 * out, and a member missing or of another type takes the blank game's value, so one
 * odd record cannot blank the whole window. Further members are kept as they came. A
 * record that needs no mending is taken as it is (the caller hands over records it
 * parsed itself): at ten thousand games, copying each cost more than the checks.
 */
export function drawableGames(list: unknown[]): Game[] {
  const blank = blankGame() as Record<string, unknown>;
  const members = Object.keys(blank);
  const games: Game[] = [];
  for (const element of list) {
    if (typeof element !== 'object' || element === null) continue;
    const record = element as Record<string, unknown>;
    if (typeof record.id !== 'number') continue;
    let mended: Record<string, unknown> | null = null;
    for (const member of members) {
      if (fits(blank[member], Object.hasOwn(record, member) ? record[member] : undefined)) continue;
      mended ??= { ...blank, ...record };
      mended[member] = blank[member];
    }
    games.push((mended ?? record) as Game);
  }
  return games;
}
