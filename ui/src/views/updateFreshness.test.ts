import { describe, expect, it } from 'vitest';
import { uncheckedUpdatesText } from './updateFreshness';

const now = Date.UTC(2025, 5, 10, 12, 0, 0);
const day = 86_400;
const secondsAgo = (seconds: number) => Math.floor(now / 1000) - seconds;

describe('uncheckedUpdatesText', () => {
  it.each<[string, Parameters<typeof uncheckedUpdatesText>[0], string | null]>([
    ['without a signed feed', null, null],
    ['before any check', { verifiedAt: null, uncheckedSince: null }, null],
    ['verified an hour ago', { verifiedAt: secondsAgo(3600), uncheckedSince: null }, null],
    ['verified exactly three days ago', { verifiedAt: secondsAgo(3 * day), uncheckedSince: null }, null],
    [
      'verified three days and a second ago',
      { verifiedAt: secondsAgo(3 * day + 1), uncheckedSince: null },
      'Mises à jour non vérifiées depuis 3 jours',
    ],
    ['verified four and a half days ago', { verifiedAt: secondsAgo(4.5 * day), uncheckedSince: null }, 'Mises à jour non vérifiées depuis 4 jours'],
    [
      'never verified, first asked five days ago',
      { verifiedAt: null, uncheckedSince: secondsAgo(5 * day) },
      'Mises à jour non vérifiées depuis 5 jours',
    ],
    ['verified recently though first asked long ago', { verifiedAt: secondsAgo(day), uncheckedSince: secondsAgo(40 * day) }, null],
    ['a clock set back before the last verification', { verifiedAt: secondsAgo(-10 * day), uncheckedSince: null }, null],
  ])('%s', (_, status, expected) => {
    expect(uncheckedUpdatesText(status, now)).toBe(expected);
  });

  it('says one day in the singular', () => {
    const status = { verifiedAt: secondsAgo(day + 60), uncheckedSince: null };
    expect(uncheckedUpdatesText(status, now, 0)).toBe('Mises à jour non vérifiées depuis 1 jour');
    expect(uncheckedUpdatesText({ ...status, verifiedAt: secondsAgo(2 * day) }, now, 0)).toBe('Mises à jour non vérifiées depuis 2 jours');
  });
});
