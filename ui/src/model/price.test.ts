import { describe, expect, it } from 'vitest';
import { effectivePrice, formatPrice } from './price';

describe('formatPrice', () => {
  it.each([
    [19.99, '19,99'],
    [0, '0,00'],
    [1234.5, '1234,50'],
    [0.125, '0,13'], // an exact tie goes away from zero
    [1.005, '1,00'], // the stored double lies below 1.005
    [1.115, '1,11'], // x * 100 would give 111.5 and round the wrong way
    [-0.125, '-0,13'],
    [-2.5, '-2,50'],
    [-0.001, '0,00'],
    [1e6, '1000000,00'],
    [effectivePrice({ price: 29.99, discount: 0.5 }), '14,99'], // 14.995 in double precision
  ])('%s -> %s', (value, text) => {
    expect(formatPrice(value)).toBe(text);
  });
});
