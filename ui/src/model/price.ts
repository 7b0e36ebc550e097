import type { Game } from './game';

export function effectivePrice(game: Pick<Game, 'price' | 'discount'>): number {
  return game.price * (1 - game.discount);
}

/**
 * Two decimals with a decimal comma. toFixed rounds the exact binary value and takes
 * the larger of two equally near candidates, which is "away from zero" once the sign
 * is handled apart.
 */
export function formatPrice(value: number): string {
  const digits = Math.abs(value).toFixed(2);
  const sign = value < 0 && digits !== '0.00' ? '-' : '';
  return sign + digits.replace('.', ',');
}
