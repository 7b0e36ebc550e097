import type { Game } from '../model/game';
import { backdrop } from '../model/gradients';

const highlight = {
  backgroundImage: 'radial-gradient(circle at 30% 30%, white 0, transparent 40%), radial-gradient(circle at 70% 70%, white 0, transparent 30%)',
};

/** A game's picture with its title and genre along the bottom; the use gives the size. */
export function GameCover({ game, class: size }: { game: Game; class: string }) {
  return (
    <div class={`relative overflow-hidden rounded-lg ${size}`} style={backdrop(game.color)}>
      <div class="absolute inset-0 opacity-20" style={highlight} />
      <div class="absolute inset-0 flex items-center justify-center text-6xl drop-shadow-2xl">{game.emoji}</div>
      <div class="absolute inset-x-0 bottom-0 bg-linear-to-t from-black/80 to-transparent p-3">
        <p class="truncate text-sm leading-tight font-bold text-white drop-shadow">{game.title}</p>
        <p class="truncate text-xs text-neutral-300">{game.genre}</p>
      </div>
    </div>
  );
}
