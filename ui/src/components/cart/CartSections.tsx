import type { ComponentChildren } from 'preact';
import type { Game } from '../../model/game';
import { formatPrice } from '../../model/price';
import { Button } from '../Button';
import { GameCover } from '../GameCover';
import { PriceTag } from '../PriceTag';

export function EmptyCart({ onBrowse }: { onBrowse: () => void }) {
  return (
    <div class="flex flex-col items-center gap-4 py-20">
      <span class="text-6xl">🛒</span>
      <p class="text-neutral-400">Votre panier est vide.</p>
      <Button onClick={onBrowse}>Parcourir le catalogue</Button>
    </div>
  );
}

export function CartColumns({ children }: { children: ComponentChildren }) {
  return <div class="grid gap-6 lg:grid-cols-[1fr_300px] lg:items-start">{children}</div>;
}

export function CartLines({ lines }: { lines: Game[] }) {
  return (
    <ul class="flex flex-col gap-3">
      {lines.map((game) => (
        <li key={game.id} class="flex items-center gap-4 rounded-lg border border-white/5 bg-card p-3">
          <GameCover game={game} class="h-16 w-28 shrink-0" />
          <div class="min-w-0 flex-1">
            <p class="text-sm font-semibold text-white">{game.title}</p>
            <p class="text-xs text-neutral-500">{game.genre}</p>
          </div>
          <PriceTag game={game} />
        </li>
      ))}
    </ul>
  );
}

function SumRow({ label, amount }: { label: string; amount: number }) {
  return (
    <div class="flex justify-between text-sm text-neutral-400">
      <span>{label}</span>
      <span class="text-white">{formatPrice(amount)} €</span>
    </div>
  );
}

export function CartSummary({ subtotal, tax, onPay }: { subtotal: number; tax: number; onPay: () => void }) {
  return (
    <aside class="flex flex-col gap-3 rounded-lg border border-white/5 bg-card p-4">
      <SumRow label="Sous-total" amount={subtotal} />
      <SumRow label="TVA (incluse)" amount={tax} />
      <div class="flex justify-between border-t border-white/10 pt-3 text-lg font-bold text-white">
        <span>Total</span>
        <span>{formatPrice(subtotal)} €</span>
      </div>
      <Button wide onClick={onPay}>
        Passer au paiement 💳
      </Button>
      <p class="text-center text-2xs text-neutral-500">Paiement simulé — prototype</p>
    </aside>
  );
}
