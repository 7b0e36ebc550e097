import { useState } from 'preact/hooks';
import { addTag, removeTag } from './tags';
import { Button } from '../Button';
import { fieldLook } from './Fields';

export function TagEditor({ tags, onChange }: { tags: string[]; onChange: (tags: string[]) => void }) {
  const [typed, setTyped] = useState('');
  const add = () => {
    const next = addTag(tags, typed);
    if (next !== tags) onChange(next);
    setTyped('');
  };
  return (
    <div>
      <div class="flex gap-2">
        <label for="tag-entry" class="sr-only">
          Nouvelle étiquette
        </label>
        <input
          id="tag-entry"
          type="text"
          value={typed}
          placeholder="Ex : Coop, puis Entrée"
          onInput={(event) => setTyped(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter') return;
            event.preventDefault();
            add();
          }}
          class={fieldLook}
        />
        <Button narrow onClick={add} label="Ajouter l'étiquette">
          +
        </Button>
      </div>
      {tags.length > 0 && (
        <div class="mt-2 flex flex-wrap gap-1.5">
          {tags.map((tag, index) => (
            <span key={index} class="flex items-center gap-1 rounded-full bg-white/10 py-1 pr-1.5 pl-2.5 text-xs text-neutral-200">
              {tag}
              <button
                type="button"
                onClick={() => onChange(removeTag(tags, tag))}
                aria-label={`Retirer l'étiquette ${tag}`}
                class="cursor-pointer text-neutral-500 transition-colors hover:text-white"
              >
                ✕
              </button>
            </span>
          ))}
        </div>
      )}
    </div>
  );
}
