import { describe, expect, it } from 'vitest';
import { fontFamilies, presentFontList } from './fontStack';

const THEME =
  '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", "Noto Sans", Arial, sans-serif, "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji"';

describe('fontFamilies', () => {
  it('splits at commas outside quotes and keeps the quotes', () => {
    expect(fontFamilies(`"A, B", 'C' ,D,, sans-serif`)).toEqual(['"A, B"', "'C'", 'D', 'sans-serif']);
  });
});

describe('presentFontList', () => {
  const has =
    (...names: string[]) =>
    (family: string) =>
      names.includes(family);
  it.each([
    [
      'only Arial here: the missing ones before it go',
      has('Arial'),
      'Arial, sans-serif, "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji"',
    ],
    [
      'two present keep their order',
      has('Arial', '"Segoe UI"'),
      '"Segoe UI", Arial, sans-serif, "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji"',
    ],
    ['none present: the generic family leads', has(), 'sans-serif, "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji"'],
    ['all present: nothing to change', () => true, null],
  ])('%s', (_, installed, expected) => {
    expect(presentFontList(THEME, installed)).toBe(expected);
  });

  it('never asks about the families after the generic one', () => {
    const asked: string[] = [];
    presentFontList(THEME, (family) => (asked.push(family), true));
    expect(asked).toEqual(['-apple-system', 'BlinkMacSystemFont', '"Segoe UI"', 'Roboto', '"Helvetica Neue"', '"Noto Sans"', 'Arial']);
  });

  it('a list without a generic family is cut the same way', () => {
    expect(presentFontList('"Missing One", Arial', has('Arial'))).toBe('Arial');
  });
});
