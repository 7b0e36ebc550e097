import type { Game } from '../model/game';
import { GameDetails } from '../components/game/GameDetails';

export interface GamePageProps {
  game: Game;
  owned: boolean;
  onBack: () => void;
  onBuy: (game: Game) => void;
}

export function GamePage({ game, owned, onBack, onBuy }: GamePageProps) {
  return <GameDetails game={game} owned={owned} onBack={onBack} onBuy={() => onBuy(game)} />;
}
