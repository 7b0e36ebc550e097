import type { IconName } from '../Icon';
import { Icon } from '../Icon';

export interface SideEntry {
  id: string;
  label: string;
  icon: IconName;
  badge?: number;
}

export function SideBar({ entries, current, live, onPick }: { entries: SideEntry[]; current: string; live: boolean; onPick: (id: string) => void }) {
  return (
    <nav aria-label="Navigation principale" class="flex w-44 shrink-0 flex-col gap-1 border-r border-white/10 bg-panel p-3">
      {entries.map((entry) => (
        <button
          key={entry.id}
          type="button"
          onClick={() => onPick(entry.id)}
          aria-current={entry.id === current ? 'page' : undefined}
          // The badge alone would read as a bare number after the label.
          aria-label={entry.badge ? `${entry.label}, ${entry.badge} jeu(x)` : undefined}
          class={`relative flex w-full cursor-pointer items-center gap-2.5 rounded px-3 py-2 text-sm transition-colors ${
            entry.id === current ? 'bg-accent/15 font-semibold text-accent' : 'text-neutral-400 hover:bg-white/5 hover:text-white'
          }`}
        >
          <Icon name={entry.icon} size={16} />
          {entry.label}
          {entry.badge ? (
            <span
              aria-hidden="true"
              class="absolute top-1.5 right-2 flex size-4 items-center justify-center rounded-full bg-accent text-2xs font-bold text-black"
            >
              {entry.badge}
            </span>
          ) : null}
        </button>
      ))}
      <div class="mt-auto border-t border-white/10 pt-3">
        <p class="px-3 text-2xs leading-relaxed text-neutral-600">
          Prototype UI —
          <br />
          WebKitGTK 2 + Preact
        </p>
        {/* "Hors-ligne · catalogue local" needs the bar's whole inner width to stay on one line. */}
        <div class="mt-2 flex items-center gap-2 pt-2">
          <span aria-hidden="true" class={`size-2 shrink-0 rounded-full ${live ? 'bg-accent' : 'animate-pulse bg-amber-500'}`} />
          <span class={`text-2xs font-semibold whitespace-nowrap ${live ? 'text-neutral-500' : 'text-amber-400'}`}>
            {live ? 'En ligne' : 'Hors-ligne · catalogue local'}
          </span>
        </div>
      </div>
    </nav>
  );
}
