import { describe, expect, it } from 'vitest';
import { matchingGames } from './search';
import { catalogue } from '../test/fixtures';

describe('matchingGames', () => {
  it.each([
    ['FORGE', ['Star Forge', 'Forge Tactics']],
    ['forge ', ['Forge Tactics']], // the query is not trimmed
    ['', ['Star Forge', 'Forge Tactics', 'Tide Runner']],
    ['zzz', []],
    ['tide', ['Tide Runner']],
  ])('%j keeps %j', (query, titles) => {
    expect(matchingGames(catalogue, query).map((g) => g.title)).toEqual(titles);
  });
});
