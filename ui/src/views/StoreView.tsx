import { Component } from 'preact';
import { useEffect } from 'preact/hooks';
import { useComputed, useSignal, type ReadonlySignal } from '@preact/signals';
import type { Game } from '../model/game';
import { matchingGames } from '../model/search';
import {
  CARD_GAP,
  CARD_HEIGHT,
  CatalogGrid,
  FeaturedBanner,
  GameCard,
  LAYERED_FROM,
  SearchField,
  StoreColumn,
  type CardState,
} from '../components/store/StoreSections';
import { ScreenHeading } from '../components/frame/ScreenHeading';
import { useWideWindow } from '../components/windowed/columns';
import { useRowWindow } from '../components/windowed/useRowWindow';

export interface StoreViewProps {
  games: ReadonlySignal<Game[]>;
  titles: ReadonlySignal<string[]>;
  cartIds: ReadonlySignal<ReadonlySet<number>>;
  ownedIds: ReadonlySignal<ReadonlySet<number>>;
  onOpen: (game: Game) => void;
  addToCart: (id: number) => void;
}

/**
 * The store: the first game as the banner, the search and the matching games. The
 * query lives here and only the grid reads it, so a keystroke redraws the count and
 * the cards in sight, nothing else.
 */
export function StoreView(props: StoreViewProps) {
  const query = useSignal('');
  const featured = props.games.value[0];
  const layered = props.games.value.length >= LAYERED_FROM;
  return (
    <StoreColumn>
      <ScreenHeading>Boutique</ScreenHeading>
      {featured && <FeaturedBanner game={featured} onOpen={() => props.onOpen(featured)} layered={layered} />}
      {/* peek: the field keeps what was typed when the banner is drawn again */}
      <SearchField value={query.peek()} onInput={(text) => (query.value = text)} />
      <MatchingGames {...props} query={query} />
    </StoreColumn>
  );
}

/**
 * Start-up measurements time the catalogue's arrival on screen from this mark (test builds
 * of the host report it once the frame after it is drawn; elsewhere nobody reads it).
 */
let catalogueMarked = false;
function markFirstCatalogue() {
  if (catalogueMarked) return;
  catalogueMarked = true;
  performance.mark('brambledock:catalogue-shown');
}

function MatchingGames({ games, titles, cartIds, ownedIds, onOpen, addToCart, query }: StoreViewProps & { query: ReadonlySignal<string> }) {
  const shown = useComputed(() => matchingGames(games.value, query.value, titles.value)).value;
  const columns = useWideWindow('64rem') ? 3 : 2;
  const rows = Math.ceil(shown.length / columns);
  const pitch = CARD_HEIGHT + CARD_GAP;
  const [gridRef, { first, end }] = useRowWindow(rows, pitch);
  const owned = ownedIds.value;
  const cart = cartIds.value;
  const hasGames = shown.length > 0;
  const layered = games.value.length >= LAYERED_FROM;
  useEffect(() => {
    if (hasGames) markFirstCatalogue();
  }, [hasGames]);
  return (
    <CatalogGrid count={shown.length} gridRef={gridRef} above={first * pitch} below={(rows - end) * pitch}>
      {shown.slice(first * columns, end * columns).map((game) => (
        <StoreCard
          key={game.id}
          game={game}
          state={owned.has(game.id) ? 'owned' : cart.has(game.id) ? 'carted' : 'free'}
          layered={layered}
          onOpen={onOpen}
          onAdd={addToCart}
        />
      ))}
    </CatalogGrid>
  );
}

interface StoreCardProps {
  game: Game;
  state: CardState;
  layered: boolean;
  onOpen: (game: Game) => void;
  onAdd: (id: number) => void;
}

// A card is drawn again only when its game, its state or its layer changed (the handlers
// are the store's own, never new).
class StoreCard extends Component<StoreCardProps> {
  shouldComponentUpdate(next: StoreCardProps) {
    return next.game !== this.props.game || next.state !== this.props.state || next.layered !== this.props.layered;
  }

  render({ game, state, layered, onOpen, onAdd }: StoreCardProps) {
    return <GameCard game={game} state={state} layered={layered} onOpen={() => onOpen(game)} onAdd={() => onAdd(game.id)} />;
  }
}
