import { describe, expect, it } from 'vitest';
import { blankGame, drawableGames } from './game';

describe('drawableGames', () => {
  it('leaves out elements without a numeric id and mends odd members, keeping unknown ones', () => {
    const games = drawableGames([null, 'x', { title: 'no id' }, { id: 4, title: 'Odd', tags: 'Coop', price: '12', discount: null, extra: true }]);
    expect(games).toEqual([{ ...blankGame(), id: 4, title: 'Odd', extra: true }]);
  });

  it('leaves complete records as they are', () => {
    const complete = { ...blankGame(), id: 2, title: 'Full', tags: ['a'], price: 9.5, discount: 0.1 };
    expect(drawableGames([complete])).toEqual([complete]);
  });
});
