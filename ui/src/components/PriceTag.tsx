import type { Game } from '../model/game';
import { effectivePrice, formatPrice } from '../model/price';
import { percent } from '../format';

/** A game's price: the price alone, or the reduction badge, the struck list price and the price to pay. */
export function PriceTag({ game, big = false }: { game: Game; big?: boolean }) {
  const reduced = game.discount > 0;
  const toPay = (
    <span class={`font-bold text-white ${big ? 'text-xl' : 'text-sm'}`}>{formatPrice(reduced ? effectivePrice(game) : game.price)} €</span>
  );
  if (!reduced) return toPay;
  return (
    <div class="flex items-center gap-2">
      <span class={`rounded bg-accent px-1.5 py-0.5 font-bold text-accent-deep ${big ? 'text-lg' : 'text-xs'}`}>-{percent(game.discount)}%</span>
      <span class={`text-neutral-400 line-through ${big ? 'text-base' : 'text-xs'}`}>{formatPrice(game.price)} €</span>
      {toPay}
    </div>
  );
}
