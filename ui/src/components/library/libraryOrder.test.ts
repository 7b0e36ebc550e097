import { describe, expect, it } from 'vitest';
import { blankGame, type Game } from '../../model/game';
import { arrangeLibrary, defaultChoice, type GameFacts, type LibraryChoice, libraryTags, readChoice, saveChoice } from './libraryOrder';

const game = (id: number, title: string, tags: string[]): Game => ({ ...blankGame(), id, title, tags });
// In catalogue order. Écho sorts with the E's, not after Z.
const games = [game(1, 'Zénith', ['Action']), game(2, 'abysses', ['Aventure', 'Action']), game(3, 'Écho', ['Puzzle']), game(4, 'Braise', [])];
const facts: Record<number, GameFacts> = {
  1: { installedSize: 500, seconds: 60, lastPlayed: 1000 },
  2: { installedSize: 9000 },
  3: { seconds: 7200, lastPlayed: 3000 }, // played, then uninstalled
};
const titles = (choice: Partial<LibraryChoice>) =>
  arrangeLibrary(games, { ...defaultChoice, ...choice }, (id) => facts[id] ?? {}).map((g) => g.title);

describe('the library order', () => {
  it.each<[Partial<LibraryChoice>, string[]]>([
    [{}, ['Zénith', 'abysses', 'Écho', 'Braise']],
    [{ sort: 'title' }, ['abysses', 'Braise', 'Écho', 'Zénith']],
    // Never played after the rest, by title among themselves.
    [{ sort: 'lastPlayed' }, ['Écho', 'Zénith', 'abysses', 'Braise']],
    [{ sort: 'playTime' }, ['Écho', 'Zénith', 'abysses', 'Braise']],
    [{ sort: 'size' }, ['abysses', 'Zénith', 'Braise', 'Écho']],
    [{ sort: 'installedFirst' }, ['abysses', 'Zénith', 'Braise', 'Écho']],
    [{ tag: 'Action' }, ['Zénith', 'abysses']],
    [{ tag: 'Action', sort: 'title' }, ['abysses', 'Zénith']],
    [{ installedOnly: true }, ['Zénith', 'abysses']],
    [{ installedOnly: true, tag: 'Puzzle' }, []],
    [{ tag: 'Inconnu' }, []],
  ])('%o lists %o', (choice, expected) => {
    expect(titles(choice)).toEqual(expected);
  });

  it('offers each tag once, alphabetically', () => {
    expect(libraryTags(games)).toEqual(['Action', 'Aventure', 'Puzzle']);
  });
});

describe('the remembered choice', () => {
  const storage = (text: string | null) => ({ getItem: () => text });
  it.each<[string | null, LibraryChoice]>([
    [null, defaultChoice],
    ['not json', defaultChoice],
    ['[1]', { ...defaultChoice }],
    ['{"sort":"playTime","tag":"Action","installedOnly":true}', { sort: 'playTime', tag: 'Action', installedOnly: true }],
    // A part it cannot read falls back alone.
    ['{"sort":"price","tag":7,"installedOnly":"yes"}', defaultChoice],
    ['{"sort":"size"}', { ...defaultChoice, sort: 'size' }],
  ])('%s reads as %o', (text, expected) => {
    expect(readChoice(storage(text))).toEqual(expected);
  });

  it('reads back what it saved, and survives a storage that refuses', () => {
    const kept = new Map<string, string>();
    const memory = { getItem: (key: string) => kept.get(key) ?? null, setItem: (key: string, value: string) => void kept.set(key, value) };
    saveChoice({ sort: 'lastPlayed', tag: 'Puzzle', installedOnly: false }, memory);
    expect(readChoice(memory)).toEqual({ sort: 'lastPlayed', tag: 'Puzzle', installedOnly: false });
    expect(() =>
      saveChoice(defaultChoice, {
        setItem: () => {
          throw new Error('QuotaExceededError');
        },
      }),
    ).not.toThrow();
  });
});
