import { describe, expect, it } from 'vitest';
import { rowWindow } from './rowWindow';

describe('rowWindow', () => {
  it.each([
    // rows, pitch, top, height, screens -> first, end
    ['the top of a long list: the band and a band below', [1000, 100, 0, 500, 1], { first: 0, end: 10 }],
    ['the list below other content', [1000, 100, -300, 500, 1], { first: 0, end: 7 }],
    ['far down: a band above and below', [1000, 100, 5000, 500, 1], { first: 45, end: 60 }],
    ['the end of the list', [1000, 100, 99600, 500, 1], { first: 991, end: 1000 }],
    ['a short list', [3, 100, 0, 500, 1], { first: 0, end: 3 }],
    ['no rows', [0, 100, 0, 500, 1], { first: 0, end: 0 }],
    ['two bands of margin', [1000, 100, 5000, 500, 2], { first: 40, end: 65 }],
    ['a tiny band keeps two rows of margin', [1000, 100, 5000, 10, 1], { first: 48, end: 53 }],
    ['a list scrolled past (its rows shrank)', [5, 100, 5000, 500, 1], { first: 5, end: 5 }],
  ] as const)('%s', (_, [rows, pitch, top, height, screens], expected) => {
    expect(rowWindow(rows, pitch, top, height, screens)).toEqual(expected);
  });
});
