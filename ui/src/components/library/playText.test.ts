import { describe, expect, it } from 'vitest';
import { lastPlayedText, playDuration, playFacts } from './playText';

describe('play durations', () => {
  it.each([
    [0, 'moins d’une minute'],
    [-5, 'moins d’une minute'],
    [59, 'moins d’une minute'],
    [60, '1 min'],
    [12 * 60 + 59, '12 min'],
    [59 * 60 + 59, '59 min'],
    [3600, '1 h'],
    [3 * 3600 + 5 * 60, '3 h 05'],
    [3 * 3600 + 50 * 60 + 30, '3 h 50'],
    [99 * 3600 + 59 * 60, '99 h 59'],
    [128 * 3600 + 30 * 60, '128 h'],
  ])('%i s reads "%s"', (seconds, text) => {
    expect(playDuration(seconds)).toBe(text);
  });
});

describe('the last game', () => {
  // Local times: the day boundaries are the player's own.
  const now = new Date(2025, 2, 12, 0, 30); // 12 March 2025, half past midnight
  const at = (...parts: [number, number, number, number?, number?]) =>
    new Date(...(parts as [number, number, number, number, number])).getTime() / 1000;
  it.each([
    ['a moment ago', at(2025, 2, 12, 0, 10), 'aujourd’hui'],
    ['later today (a clock ahead)', at(2025, 2, 12, 23, 0), 'aujourd’hui'],
    ['just before midnight', at(2025, 2, 11, 23, 59), 'hier'],
    ['early yesterday', at(2025, 2, 11, 0, 1), 'hier'],
    ['two days ago', at(2025, 2, 10, 12, 0), '10 mars'],
    ['across the month', at(2025, 1, 28, 12, 0), '28 février'],
    ['last year', at(2024, 11, 31, 12, 0), '31 décembre 2024'],
  ])('%s reads "%s"', (_, played, text) => {
    expect(lastPlayedText(played, now)).toBe(text);
  });

  it('says "Jamais lancé" before the first session and leaves achievements out', () => {
    expect(playFacts(undefined)).toEqual([
      ['Temps de jeu', '0 min'],
      ['Dernière partie', 'Jamais lancé'],
    ]);
    expect(playFacts({ seconds: 0, lastPlayed: null, sessions: 0 })).toEqual(playFacts(undefined));
    expect(playFacts({ seconds: 3 * 3600 + 300, lastPlayed: at(2025, 2, 11, 20, 0), sessions: 4 }, now)).toEqual([
      ['Temps de jeu', '3 h 05'],
      ['Dernière partie', 'hier'],
    ]);
  });
});
