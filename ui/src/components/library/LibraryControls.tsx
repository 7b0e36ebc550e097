import type { LibraryChoice, LibrarySort } from './libraryOrder';
import { sortNames } from './libraryOrder';

const field = 'w-full rounded border border-white/10 bg-card px-2 py-1 text-xs text-neutral-300';

/** The library's sort and filters, above its list. */
export function LibraryControls({ choice, tags, onChange }: { choice: LibraryChoice; tags: string[]; onChange: (choice: LibraryChoice) => void }) {
  return (
    <div class="mb-2 flex flex-col gap-2 px-1 text-xs text-neutral-400">
      <label class="flex items-center justify-between gap-2">
        <span class="shrink-0">Trier par</span>
        <select
          class={field}
          value={choice.sort}
          onChange={(event) => onChange({ ...choice, sort: (event.currentTarget as HTMLSelectElement).value as LibrarySort })}
        >
          {sortNames.map(([key, name]) => (
            <option key={key} value={key}>
              {name}
            </option>
          ))}
        </select>
      </label>
      <div class="flex items-center gap-3">
        <label class="flex min-w-0 flex-1 items-center gap-2">
          <span class="shrink-0">Étiquette</span>
          <select
            class={field}
            value={choice.tag}
            onChange={(event) => onChange({ ...choice, tag: (event.currentTarget as HTMLSelectElement).value })}
          >
            <option value="">Toutes</option>
            {/* A remembered tag that no game carries any more stays choosable, so it can be left. */}
            {(choice.tag && !tags.includes(choice.tag) ? [...tags, choice.tag] : tags).map((tag) => (
              <option key={tag} value={tag}>
                {tag}
              </option>
            ))}
          </select>
        </label>
        <label class="flex shrink-0 items-center gap-1">
          <input
            type="checkbox"
            class="accent-accent"
            checked={choice.installedOnly}
            onChange={(event) => onChange({ ...choice, installedOnly: (event.currentTarget as HTMLInputElement).checked })}
          />
          Installés
        </label>
      </div>
    </div>
  );
}
