import type { Game } from '../../model/game';
import { backdrop } from '../../model/gradients';
import { shortNumber } from '../../format';
import { Button } from '../Button';
import { FactRow } from '../FactRow';
import { PriceTag } from '../PriceTag';

/** One game's page: its pictures and pitch on the left, purchase and tags on the right. */
export function GameDetails({ game, owned, onBack, onBuy }: { game: Game; owned: boolean; onBack: () => void; onBuy: () => void }) {
  return (
    <div class="flex flex-col gap-5">
      <button type="button" onClick={onBack} class="cursor-pointer self-start text-sm text-neutral-400 transition-colors hover:text-white">
        ← Retour au catalogue
      </button>
      <div class="flex flex-col gap-6 lg:flex-row">
        <div class="flex min-w-0 flex-1 flex-col gap-4">
          <div class="flex h-72 items-center justify-center overflow-hidden rounded-xl" style={backdrop(game.color)}>
            <span class="text-poster leading-normal drop-shadow-2xl select-none">{game.emoji}</span>
          </div>
          <div>
            <h1 class="text-2xl font-extrabold text-white">{game.title}</h1>
            <p class="text-sm text-neutral-400">{game.genre}</p>
          </div>
          <p class="text-sm leading-relaxed text-neutral-300">{game.description}</p>
          <div class="grid grid-cols-3 gap-3">
            {[0, 1, 2].map((tile) => (
              <div key={tile} class="flex h-20 items-center justify-center rounded text-2xl" style={backdrop(game.color)}>
                {game.emoji}
              </div>
            ))}
          </div>
        </div>
        <div class="flex shrink-0 flex-col gap-4 lg:w-80">
          <div class="flex flex-col gap-3 rounded-lg border border-white/5 bg-card p-4">
            <PriceTag game={game} big />
            {owned ? (
              <p class="text-sm font-semibold text-accent">✓ Déjà dans votre bibliothèque</p>
            ) : (
              <Button wide onClick={onBuy}>
                Ajouter au panier
              </Button>
            )}
            <div class="flex flex-col gap-1 border-t border-white/10 pt-2 text-xs text-neutral-400">
              <FactRow label="Note" value={`${shortNumber(game.rating)}% 👍`} />
              <FactRow label="Taille" value={`${shortNumber(game.size)} Go`} />
              <FactRow label="Éditeur" value="BrambleDock Studios" />
            </div>
          </div>
          <div class="rounded-lg border border-white/5 bg-card p-4">
            <p class="mb-2 text-xs font-bold tracking-wide text-neutral-500 uppercase">Étiquettes</p>
            <div class="flex flex-wrap gap-1.5">
              {game.tags.map((tag, index) => (
                <span key={index} class="cursor-pointer rounded bg-sky-500/10 px-2 py-1 text-xs text-sky-300 transition-colors hover:bg-sky-500/20">
                  {tag}
                </span>
              ))}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
