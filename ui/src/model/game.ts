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

/**
 * The records as the screens can draw them: an element without a numeric id is left
 * out, and a member missing or of another type takes the blank game's value, so one
 * odd record cannot blank the whole window. Further members are kept as they came.
 */
export function drawableGames(list: unknown[]): Game[] {
  const blank = blankGame();
  return list.flatMap((element) => {
    if (typeof element !== 'object' || element === null) return [];
    const record = element as Record<string, unknown>;
    if (typeof record.id !== 'number') return [];
    const game = { ...blank, ...record } as Game;
    for (const member of Object.keys(blank) as (keyof Game)[]) {
      const expected = blank[member];
      const value = Object.hasOwn(record, member) ? record[member as string] : undefined;
      const fits = Array.isArray(expected)
        ? Array.isArray(value) && value.every((tag) => typeof tag === 'string')
        : typeof value === typeof expected && (typeof value !== 'number' || Number.isFinite(value));
      if (!fits) (game as Record<string, unknown>)[member as string] = expected;
    }
    return [game];
  });
}
