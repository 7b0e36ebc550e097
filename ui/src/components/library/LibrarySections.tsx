import type { ComponentChildren } from 'preact';
import type { Game } from '../../model/game';
import { backdrop } from '../../model/gradients';
import { FactRow } from '../FactRow';
import { icons } from '../Icon';
import { useRowWindow } from '../windowed/useRowWindow';

export function EmptyLibrary() {
  return (
    <div class="flex h-full flex-col items-center justify-center gap-3 text-center">
      <span class="text-4xl">📚</span>
      <p class="text-sm text-neutral-400">Votre bibliothèque est vide</p>
      <p class="text-xs text-neutral-600">Les jeux achetés apparaîtront ici.</p>
    </div>
  );
}

export function LibraryColumns({ children }: { children: ComponentChildren }) {
  return <div class="flex flex-col gap-5 lg:h-full lg:flex-row">{children}</div>;
}

// Every entry is this tall, so the list draws only the entries in sight.
const ENTRY_HEIGHT = 46;
const ENTRY_PITCH = ENTRY_HEIGHT + 4; // gap-1

export function LibraryList({
  games,
  selected,
  onSelect,
  installed,
  controls,
}: {
  games: Game[];
  selected: number;
  onSelect: (id: number) => void;
  /** Games installed on this computer, marked as such. */
  installed?: ReadonlySet<number>;
  /** The sort and filters, under the heading. */
  controls?: ComponentChildren;
}) {
  const [listRef, { first, end }] = useRowWindow(games.length, ENTRY_PITCH, 2);
  return (
    <div class="flex shrink-0 flex-col gap-1 lg:w-60">
      <h2 class="mb-2 px-1 text-xs font-bold tracking-widest text-neutral-500 uppercase">Bibliothèque ({games.length})</h2>
      {controls}
      <div ref={listRef} class="flex flex-col gap-1" style={{ paddingTop: first * ENTRY_PITCH, paddingBottom: (games.length - end) * ENTRY_PITCH }}>
        {games.slice(first, end).map((game) => (
          <button
            key={game.id}
            type="button"
            onClick={() => onSelect(game.id)}
            aria-current={game.id === selected ? 'true' : undefined}
            style={{ height: ENTRY_HEIGHT }}
            class={`flex shrink-0 cursor-pointer items-center gap-2 rounded border p-2 text-left transition-colors ${
              game.id === selected ? 'border-white/10 bg-white/10' : 'border-transparent hover:bg-white/5'
            }`}
          >
            <span aria-hidden="true" class="text-xl">
              {game.emoji}
            </span>
            <span class={`truncate text-sm ${game.id === selected ? 'font-semibold text-white' : 'text-neutral-300'}`}>{game.title}</span>
            {installed?.has(game.id) && (
              <span class="ml-auto shrink-0 text-2xs text-play" title="Installé">
                ✓<span class="sr-only"> Installé</span>
              </span>
            )}
          </button>
        ))}
      </div>
    </div>
  );
}

/** The fixed details of a game the store does not run. */
const fixedFacts: Array<[string, string]> = [
  ['Temps de jeu', '128 h'],
  ['Dernière partie', 'hier'],
  ['Succès', '34 / 52'],
];

export function ShownGame({ game, actions, facts = fixedFacts }: { game: Game; actions: ComponentChildren; facts?: Array<[string, string]> }) {
  return (
    <div class="flex min-w-0 flex-1 flex-col gap-5">
      <div class="flex h-52 items-center justify-center overflow-hidden rounded-xl" style={backdrop(game.color)}>
        <span class="text-8xl leading-normal drop-shadow-2xl">{game.emoji}</span>
      </div>
      <div class="flex flex-wrap items-center gap-3">{actions}</div>
      <div class="flex flex-col gap-2 rounded-lg border border-white/5 bg-card p-4 text-xs text-neutral-400">
        <p class="mb-1 text-sm font-bold text-neutral-300">Détails</p>
        {facts.map(([label, value]) => (
          <FactRow key={label} label={label} value={value} />
        ))}
      </div>
    </div>
  );
}

/** "Jouer": a filled triangle, not one of the stroked icons. It starts nothing unless given what to start. */
export function PlayButton({ onClick, disabled }: { onClick?: () => void; disabled?: boolean } = {}) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      class="flex cursor-pointer disabled:cursor-default disabled:opacity-50 items-center gap-2 rounded bg-play px-6 py-2.5 text-sm font-bold text-black transition-colors hover:bg-play-hover"
    >
      <svg width="16" height="16" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
        <path d={icons.play} />
      </svg>
      Jouer
    </button>
  );
}
