import { effectivePrice } from '../model/price';
import type { Game } from '../model/game';

/** The cart's games in cart order; an id the catalogue no longer has makes no line. */
export function cartLines(games: Game[], cart: number[]): Game[] {
  return cart.flatMap((id) => games.find((game) => game.id === id) ?? []);
}

/** The effective prices added up in cart order from 0. */
export function subtotal(lines: Game[]): number {
  return lines.reduce((sum, game) => sum + effectivePrice(game), 0);
}

/** The 20 % VAT contained in a price that includes it. */
export function includedTax(amount: number): number {
  return (amount * 0.2) / 1.2;
}
