import type { Game } from '../model/game';
import { CartColumns, CartLines, CartSummary, EmptyCart } from '../components/cart/CartSections';
import { ScreenHeading } from '../components/frame/ScreenHeading';
import { useScreenFocus } from '../components/frame/screenFocus';
import { cartLines, includedTax, subtotal } from '../state/cart';

export interface CartViewProps {
  games: Game[];
  cart: number[];
  clear: () => void | Promise<void>;
  goStore: () => void;
}

export function CartView({ games, cart, clear, goStore }: CartViewProps) {
  const lines = cartLines(games, cart);
  // A checkout takes the lines and the pay button away with them.
  useScreenFocus(lines.length === 0 ? 'empty' : 'lines');
  if (lines.length === 0) {
    return (
      <>
        <ScreenHeading>Panier</ScreenHeading>
        <EmptyCart onBrowse={goStore} />
      </>
    );
  }
  const amount = subtotal(lines);
  return (
    <CartColumns>
      <ScreenHeading>Panier</ScreenHeading>
      <CartLines lines={lines} />
      <CartSummary subtotal={amount} tax={includedTax(amount)} onPay={() => void clear()} />
    </CartColumns>
  );
}
