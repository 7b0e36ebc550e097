import type { Game } from '../../model/game';
import { effectivePrice, formatPrice } from '../../model/price';
import { gameEmojis } from '../../model/emojis';
import { backdrop, gameGradients, gradientFor } from '../../model/gradients';
import { gradientName } from '../../model/gradientNames';
import { percent } from '../../format';
import { Button } from '../Button';
import { Caption, FieldRow, FormField, NumberInput, TextArea, TextInput } from './Fields';
import { TagEditor } from './TagEditor';

export interface GameEditorProps {
  game: Game;
  busy: boolean;
  onChange: (game: Game) => void;
  onCancel: () => void;
  onSave: () => void;
}

export function GameEditor({ game, busy, onChange, onCancel, onSave }: GameEditorProps) {
  const set =
    <K extends keyof Game>(member: K) =>
    (value: Game[K]) =>
      onChange({ ...game, [member]: value });
  return (
    <div class="flex max-w-3xl flex-col gap-5">
      <div class="flex items-center justify-between">
        <h1 class="text-lg font-bold text-white">{game.id !== 0 ? `✏️ Éditer : ${game.title}` : '➕ Nouveau jeu'}</h1>
        <button
          type="button"
          onClick={onCancel}
          aria-label="Annuler la modification"
          class="cursor-pointer text-sm text-neutral-400 transition-colors hover:text-white"
        >
          ← Annuler
        </button>
      </div>

      <div class="flex flex-col gap-5 rounded-xl border border-white/10 bg-panel p-5">
        <FieldRow columns={2}>
          <FormField caption="Titre">
            <TextInput value={game.title} placeholder="Nom du jeu" onText={set('title')} />
          </FormField>
          <FormField caption="Genre">
            <TextInput value={game.genre} placeholder="Ex : RPG médiéval" onText={set('genre')} />
          </FormField>
        </FieldRow>
        <FormField caption="Description">
          <TextArea value={game.description} placeholder="Le pitch du jeu..." onText={set('description')} />
        </FormField>
        <FormField caption="Tags" group>
          <TagEditor tags={game.tags} onChange={set('tags')} />
        </FormField>
        <FieldRow columns={4}>
          <FormField caption="Prix (€)">
            <NumberInput value={game.price} step="0.01" min="0" onNumber={set('price')} />
          </FormField>
          <FormField caption="Remise">
            <input
              type="range"
              min="0"
              max="90"
              step="5"
              value={game.discount * 100}
              onInput={(event) => set('discount')(Number(event.currentTarget.value) / 100)}
              class="w-full cursor-pointer accent-accent"
            />
            <span class="text-xs text-neutral-400">{percent(game.discount)} %</span>
          </FormField>
          <FormField caption="Taille (Go)">
            <NumberInput value={game.size} step="0.1" min="0" onNumber={set('size')} />
          </FormField>
          <FormField caption="Note (%)">
            <NumberInput value={game.rating} min="0" max="100" onNumber={set('rating')} />
          </FormField>
        </FieldRow>
        <FieldRow columns={2}>
          <FormField caption="Icône" group>
            <div class="flex flex-wrap gap-1.5">
              {gameEmojis.map((emoji) => (
                <button
                  key={emoji}
                  type="button"
                  onClick={() => set('emoji')(emoji)}
                  aria-pressed={emoji === game.emoji}
                  class={`flex size-9 cursor-pointer items-center justify-center rounded-lg border text-lg transition-colors ${
                    emoji === game.emoji ? 'border-accent bg-accent/20' : 'border-white/10 bg-white/5 hover:bg-white/10'
                  }`}
                >
                  {emoji}
                </button>
              ))}
            </div>
          </FormField>
          <FormField caption="Dégradé" group>
            <div class="flex flex-wrap gap-1.5">
              {gameGradients.map((color) => (
                <button
                  key={color}
                  type="button"
                  title={gradientName(color)}
                  aria-label={gradientName(color)}
                  aria-pressed={color === game.color}
                  onClick={() => set('color')(color)}
                  style={{ backgroundImage: gradientFor(color) }}
                  class={`size-9 cursor-pointer rounded-lg transition ${
                    color === game.color ? 'scale-110 outline-2 outline-accent' : 'opacity-70 hover:opacity-100'
                  }`}
                />
              ))}
            </div>
          </FormField>
        </FieldRow>
      </div>

      <div>
        <div class="mb-2">
          <Caption>Aperçu en direct</Caption>
        </div>
        <div class="relative flex h-28 items-center justify-center overflow-hidden rounded-xl" style={backdrop(game.color)}>
          <span class="text-5xl leading-normal drop-shadow-2xl">{game.emoji}</span>
          <div class="absolute inset-x-0 bottom-0 bg-linear-to-t from-black/80 to-transparent p-3">
            <p class="text-sm font-bold text-white">{game.title === '' ? 'Sans titre' : game.title}</p>
            <p class="text-xs text-neutral-300">
              {game.genre === '' ? 'Genre' : game.genre} · {formatPrice(effectivePrice(game))} €{' '}
              {game.discount > 0 && <span class="font-bold text-accent">-{percent(game.discount)}%</span>}
            </p>
          </div>
        </div>
      </div>

      <div class="flex justify-end gap-3">
        <Button variant="ghost" onClick={onCancel}>
          Annuler
        </Button>
        <Button onClick={onSave}>{busy ? 'Enregistrement...' : '💾 Enregistrer sur le serveur'}</Button>
      </div>
    </div>
  );
}
