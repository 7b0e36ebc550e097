import { useState } from 'preact/hooks';
import type { Game } from '../services/types';
import { CatalogGrid, FeaturedBanner, GameCard, SearchField, StoreColumn } from '../components/store/StoreSections';
import { ScreenHeading } from '../components/frame/ScreenHeading';
import { matchingGames } from './search';

export interface StoreViewProps {
  games: Game[];
  cart: number[];
  owned: number[];
  onOpen: (game: Game) => void;
  addToCart: (id: number) => void;
}

export function StoreView({ games, cart, owned, onOpen, addToCart }: StoreViewProps) {
  const [query, setQuery] = useState('');
  const featured = games[0];
  const shown = matchingGames(games, query);
  return (
    <StoreColumn>
      <ScreenHeading>Boutique</ScreenHeading>
      {featured && <FeaturedBanner game={featured} onOpen={() => onOpen(featured)} />}
      <SearchField value={query} onInput={setQuery} />
      <CatalogGrid count={shown.length}>
        {shown.map((game) => (
          <GameCard
            key={game.id}
            game={game}
            state={owned.includes(game.id) ? 'owned' : cart.includes(game.id) ? 'carted' : 'free'}
            onOpen={() => onOpen(game)}
            onAdd={() => addToCart(game.id)}
          />
        ))}
      </CatalogGrid>
    </StoreColumn>
  );
}
