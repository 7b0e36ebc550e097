import { describe, expect, it } from 'vitest';
import { formatPrice } from '../model/price';
import { cartLines, includedTax, subtotal } from './cart';
import { game } from '../test/fixtures';

describe('the cart summary', () => {
  it.each([
    ['10.00 and 20.00', [game(1, 'a', { price: 10 }), game(2, 'b', { price: 20 })], '30,00', '5,00'],
    ['29.99 at -50 % and 19.99', [game(1, 'a', { price: 29.99, discount: 0.5 }), game(2, 'b', { price: 19.99 })], '34,98', '5,83'],
    ['one free game', [game(1, 'a', { price: 0 })], '0,00', '0,00'],
  ])('%s: subtotal %s, included VAT %s', (_, lines, sub, tax) => {
    expect(formatPrice(subtotal(lines))).toBe(sub);
    expect(formatPrice(includedTax(subtotal(lines)))).toBe(tax);
  });

  it('keeps cart order and leaves out ids the catalogue no longer has', () => {
    const games = [game(1, 'a', { price: 5 }), game(2, 'b', { price: 7 })];
    const lines = cartLines(games, [2, 42, 1]);
    expect(lines.map((g) => g.id)).toEqual([2, 1]);
    expect(subtotal(lines)).toBe(12);
  });
});
