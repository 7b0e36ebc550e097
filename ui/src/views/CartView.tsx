import type { Game } from '../model/game';
import { CartColumns, CartLines, CartSummary, EmptyCart } from '../components/cart/CartSections';
import { cartLines, includedTax, subtotal } from '../state/cart';

export interface CartViewProps {
  games: Game[];
  cart: number[];
  clear: () => void | Promise<void>;
  goStore: () => void;
}

export function CartView({ games, cart, clear, goStore }: CartViewProps) {
  const lines = cartLines(games, cart);
  if (lines.length === 0) return <EmptyCart onBrowse={goStore} />;
  const amount = subtotal(lines);
  return (
    <CartColumns>
      <CartLines lines={lines} />
      <CartSummary subtotal={amount} tax={includedTax(amount)} onPay={() => void clear()} />
    </CartColumns>
  );
}
