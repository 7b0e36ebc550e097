import type { Ref } from 'preact';
import type { Game } from '../../model/game';
import { effectivePrice, formatPrice } from '../../model/price';
import { backdrop } from '../../model/gradients';
import { shortNumber } from '../../format';
import { Button } from '../Button';
import { useRowWindow } from '../windowed/useRowWindow';

export interface AdminListProps {
  games: Game[];
  busy: boolean;
  onNew: () => void;
  onEdit: (game: Game) => void;
  onDelete: (game: Game) => void;
}

const square =
  'flex size-8 cursor-pointer items-center justify-center rounded-lg border border-white/10 bg-white/5 text-sm transition-colors disabled:cursor-default disabled:opacity-40';

// Every row is this tall (with or without tags), so the list draws only the rows in sight.
const ROW_HEIGHT = 86;
const ROW_PITCH = ROW_HEIGHT + 8; // gap-2

export function AdminList({ games, busy, onNew, onEdit, onDelete }: AdminListProps) {
  // Two screens of margin: a row saved or added lower down is still in the page.
  const [listRef, { first, end }] = useRowWindow(games.length, ROW_PITCH, 2);
  return (
    <div class="flex flex-col gap-5">
      <div class="flex items-center justify-between">
        <div>
          <h1 class="text-lg font-bold text-white">Gestion du catalogue</h1>
          <p class="text-xs text-neutral-500">{games.length} jeux · écrit directement dans la base serveur</p>
        </div>
        <Button onClick={onNew} label="Nouveau jeu">
          ➕ Nouveau jeu
        </Button>
      </div>
      <ul
        ref={listRef as Ref<HTMLUListElement>}
        class="flex flex-col gap-2"
        style={{ paddingTop: first * ROW_PITCH, paddingBottom: (games.length - end) * ROW_PITCH }}
      >
        {games.slice(first, end).map((game) => (
          <li
            key={game.id}
            class="flex items-center gap-4 overflow-hidden rounded-xl border border-white/10 bg-panel p-3 transition-colors hover:border-white/20"
            style={{ height: ROW_HEIGHT }}
          >
            <div aria-hidden="true" class="flex h-14 w-20 shrink-0 items-center justify-center rounded-lg" style={backdrop(game.color)}>
              <span class="text-2xl drop-shadow">{game.emoji}</span>
            </div>
            <div class="min-w-0 flex-1">
              <p class="truncate text-sm font-semibold text-white">{game.title}</p>
              <p class="truncate text-xs text-neutral-500">
                {game.genre} · {shortNumber(game.size)} Go · note {shortNumber(game.rating)}%
              </p>
              <div class="mt-1 flex gap-1">
                {game.tags.slice(0, 3).map((tag, index) => (
                  <span key={index} class="rounded-full bg-white/5 px-2 py-0.5 text-2xs text-neutral-400">
                    {tag}
                  </span>
                ))}
              </div>
            </div>
            <div class="shrink-0 text-right">
              <p class="text-sm font-bold text-white">{formatPrice(effectivePrice(game))} €</p>
              {game.discount > 0 && <p class="text-2xs text-neutral-500 line-through">{formatPrice(game.price)} €</p>}
            </div>
            <div class="flex shrink-0 gap-1.5">
              <button
                type="button"
                title="Éditer"
                aria-label={`Modifier ${game.title}`}
                disabled={busy}
                onClick={() => onEdit(game)}
                class={`${square} enabled:hover:bg-white/10`}
              >
                ✏️
              </button>
              <button
                type="button"
                title="Supprimer"
                aria-label={`Supprimer ${game.title}`}
                disabled={busy}
                onClick={() => onDelete(game)}
                class={`${square} enabled:hover:border-red-500/40 enabled:hover:bg-red-500/20`}
              >
                🗑️
              </button>
            </div>
          </li>
        ))}
      </ul>
    </div>
  );
}
