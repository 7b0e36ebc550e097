import type { ComponentChildren, Ref } from 'preact';
import type { Game } from '../../model/game';
import { backdrop } from '../../model/gradients';
import { Button } from '../Button';
import { Icon } from '../Icon';
import { PriceTag } from '../PriceTag';

const highlight = {
  backgroundImage: 'radial-gradient(circle at 20% 40%, white 0, transparent 35%), radial-gradient(circle at 80% 70%, white 0, transparent 30%)',
};

export function StoreColumn({ children }: { children: ComponentChildren }) {
  return <div class="flex flex-col gap-6">{children}</div>;
}

/**
 * From this many games on, the banner and the cards are layers of their own where WebKit
 * composites (with a graphics processor): a keystroke that scrolls or reflows the page then
 * draws again only the cards that changed. A short catalogue has few cards to repaint, and
 * there a layer for each card that comes back costs more than it saves. Without a graphics
 * processor WebKit does not composite and the hint changes nothing.
 */
export const LAYERED_FROM = 30;
const layer = (layered: boolean) => (layered ? ' will-change-transform' : '');

export function FeaturedBanner({ game, onOpen, layered = false }: { game: Game; onOpen: () => void; layered?: boolean }) {
  return (
    <section aria-label="Nouveauté vedette" class={`relative h-64 overflow-hidden rounded-xl${layer(layered)}`} style={backdrop(game.color)}>
      <div class="absolute inset-0 opacity-10" style={highlight} />
      <div aria-hidden="true" class="absolute top-1/2 right-6 -translate-y-1/2 text-banner opacity-80 select-none">
        {game.emoji}
      </div>
      <div class="relative flex h-full max-w-md flex-col justify-end p-8">
        <p class="mb-2 text-xs font-bold tracking-widest text-accent uppercase">Nouveauté vedette</p>
        <h2 class="mb-2 text-3xl font-extrabold text-white">{game.title}</h2>
        <p class="mb-4 text-sm text-neutral-300">{game.description}</p>
        <div class="flex items-center gap-3">
          <Button onClick={onOpen} label={`Voir la page de ${game.title}`}>
            Voir la page
          </Button>
          <PriceTag game={game} big />
        </div>
      </div>
    </section>
  );
}

export function SearchField({ value, onInput }: { value: string; onInput: (text: string) => void }) {
  return (
    <div class="relative">
      <label for="catalog-search" class="sr-only">
        Rechercher un jeu par son titre
      </label>
      <Icon name="search" size={16} class="pointer-events-none absolute top-2.5 left-3 text-neutral-500" />
      <input
        id="catalog-search"
        type="text"
        value={value}
        onInput={(event) => onInput(event.currentTarget.value)}
        placeholder="Rechercher dans le catalogue..."
        class="w-full rounded border border-white/35 bg-card py-2 pr-3 pl-9 text-sm text-white placeholder:text-neutral-500 focus:border-accent/60 focus:outline-none"
      />
    </div>
  );
}

/** Every card is this tall, so the grid can draw only the rows in sight. */
export const CARD_HEIGHT = 214;
/** The gap between cards (gap-4). */
export const CARD_GAP = 16;

export interface CatalogGridProps {
  count: number;
  /** The grid's element, for measuring what is in sight. */
  gridRef?: Ref<HTMLDivElement>;
  /** Room for the rows above and below the drawn ones, in pixels. */
  above?: number;
  below?: number;
  children: ComponentChildren;
}

/**
 * The heading with the number of matching games, over the grid of their cards. The room
 * for the rows not drawn is two blocks around the grid, never the grid's own padding: a
 * change of the grid's box makes WebKit repaint the whole scrolled area, a change of a
 * plain block out of sight repaints nothing in sight.
 */
export function CatalogGrid({ count, gridRef, above = 0, below = 0, children }: CatalogGridProps) {
  return (
    <section>
      <h2 class="mb-3 flex items-center gap-2 font-bold text-white">
        <Icon name="store" size={16} /> Catalogue
        <span class="text-sm font-normal text-neutral-500">({count} jeux)</span>
      </h2>
      <div ref={gridRef}>
        {above > 0 && <div style={{ height: above }} />}
        <div class="grid grid-cols-2 gap-4 lg:grid-cols-3">{children}</div>
        {below > 0 && <div style={{ height: below }} />}
      </div>
    </section>
  );
}

export type CardState = 'owned' | 'carted' | 'free';

const cartButton = {
  owned: { icon: 'check', tip: 'Déjà possédé', look: 'text-accent', name: (title: string) => `${title} : déjà possédé` },
  carted: { icon: 'cart', tip: 'Déjà dans le panier', look: 'text-neutral-500', name: (title: string) => `${title} : déjà dans le panier` },
  free: {
    icon: 'cart',
    tip: 'Ajouter au panier',
    look: 'cursor-pointer text-neutral-300 hover:bg-white/10 hover:text-white',
    name: (title: string) => `Ajouter ${title} au panier`,
  },
} as const;

export interface GameCardProps {
  game: Game;
  state: CardState;
  onOpen: () => void;
  onAdd: () => void;
  /** A layer of its own (see LAYERED_FROM). */
  layered?: boolean;
}

export function GameCard({ game, state, onOpen, onAdd, layered = false }: GameCardProps) {
  const button = cartButton[state];
  return (
    // Contained: a card's size and drawing never depend on the others, so a keystroke
    // that changes some cards lays out and repaints only those.
    <article
      class={`overflow-hidden rounded-lg border border-white/5 bg-card transition-colors contain-strict hover:border-accent/40${layer(layered)}`}
      style={{ height: CARD_HEIGHT }}
    >
      <button
        type="button"
        onClick={onOpen}
        aria-label={game.title}
        class="flex h-32 w-full cursor-pointer items-center justify-center focus-visible:-outline-offset-4"
        style={backdrop(game.color)}
      >
        {/* The drop-shadow-2xl shadow as a text shadow (same offset, blur and colour): a
            filter would make WebKit draw every card's picture into a layer of its own. */}
        <span aria-hidden="true" class="text-5xl leading-normal [text-shadow:0_25px_25px_rgb(0_0_0/0.15)]">
          {game.emoji}
        </span>
      </button>
      <div class="flex flex-col gap-2 p-3">
        <div class="flex h-5 flex-wrap gap-1 overflow-hidden">
          {game.tags.map((tag, index) => (
            <span key={index} class="rounded bg-white/5 px-1.5 py-0.5 text-2xs text-neutral-400">
              {tag}
            </span>
          ))}
        </div>
        <div class="flex items-center justify-between">
          {state === 'owned' ? (
            <span class="text-2xs font-bold tracking-wide text-accent uppercase">Dans votre bibliothèque</span>
          ) : (
            <PriceTag game={game} />
          )}
          <button type="button" title={button.tip} disabled={state !== 'free'} onClick={onAdd} class={`rounded p-2 transition-colors ${button.look}`}>
            <Icon name={button.icon} size={16} />
            {/* Hidden text, not aria-label: only the cover carries the bare title as its label. */}
            <span class="sr-only">{button.name(game.title)}</span>
          </button>
        </div>
      </div>
    </article>
  );
}
