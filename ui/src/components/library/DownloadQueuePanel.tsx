import { useEffect } from 'preact/hooks';
import type { QueueItem } from '../../bridge/commands';
import type { GamesStore } from '../../state/gamesStore';
import { type QueueStore, queueRows } from '../../state/queueStore';
import { Button } from '../Button';
import { megabytes } from './deliveryText';

/** "12,4 / 200,0 Mo", with the speed while it runs. */
export function queueCaption(item: QueueItem): string {
  const sizes = `${megabytes(item.done)} / ${megabytes(item.total)} Mo`;
  return item.state === 'running' && item.bytesPerSecond > 0 ? `${sizes} · ${megabytes(item.bytesPerSecond)} Mo/s` : sizes;
}

/**
 * "Téléchargements": the host's queue in its order, each game with its state and the
 * player's intents (order, pause, resume, cancel, retry). Hidden while the queue is empty.
 */
export function DownloadQueuePanel({ queue, delivery, titleOf }: { queue: QueueStore; delivery: GamesStore; titleOf: (id: number) => string }) {
  useEffect(() => queue.watch(), [queue]);
  const rows = queueRows(queue.items.value);
  if (rows.length === 0) return null;
  const carryOn = (item: QueueItem, title: string) => (item.kind === 'update' ? delivery.update(item.id, title) : delivery.resume(item.id, title));
  return (
    <section aria-labelledby="downloads-heading" class="flex shrink-0 flex-col gap-2 lg:w-72">
      <h2 id="downloads-heading" class="px-1 text-xs font-bold tracking-widest text-neutral-500 uppercase">
        Téléchargements
      </h2>
      <ol class="flex flex-col gap-2">
        {rows.map(({ item, stateText, canMoveUp, canMoveDown }) => {
          const title = titleOf(item.id);
          const fraction = item.total > 0 ? Math.min(item.done / item.total, 1) : 0;
          const after = () => void queue.refresh();
          return (
            <li key={item.id} class="flex flex-col gap-2 rounded-lg border border-white/5 bg-card p-3 text-xs text-neutral-400">
              <div class="flex items-baseline justify-between gap-2">
                <span class="truncate font-semibold text-white">{title}</span>
                <span class={item.state === 'failed' ? 'text-red-400' : 'text-neutral-300'}>{stateText}</span>
              </div>
              <div
                role="progressbar"
                aria-label={`Téléchargement de ${title}`}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={Math.round(fraction * 100)}
                class="h-1.5 overflow-hidden rounded-full bg-white/10"
              >
                <div class="h-full rounded-full bg-accent" style={{ width: `${fraction * 100}%` }} />
              </div>
              <p class="text-2xs text-neutral-500">{queueCaption(item)}</p>
              <div class="flex flex-wrap gap-1.5">
                <Button variant="ghost" narrow disabled={!canMoveUp} label={`Monter ${title}`} onClick={() => void queue.move(item.id, 'up')}>
                  Monter
                </Button>
                <Button variant="ghost" narrow disabled={!canMoveDown} label={`Descendre ${title}`} onClick={() => void queue.move(item.id, 'down')}>
                  Descendre
                </Button>
                <Button variant="ghost" narrow disabled={!canMoveUp} label={`En premier ${title}`} onClick={() => void queue.move(item.id, 'first')}>
                  En premier
                </Button>
                {item.state === 'failed' ? (
                  <Button variant="ghost" narrow label={`Réessayer ${title}`} onClick={() => void carryOn(item, title).then(after)}>
                    Réessayer
                  </Button>
                ) : item.state === 'paused' ? (
                  <Button variant="ghost" narrow label={`Reprendre ${title}`} onClick={() => void carryOn(item, title).then(after)}>
                    Reprendre
                  </Button>
                ) : (
                  <Button variant="ghost" narrow label={`Pause ${title}`} onClick={() => void delivery.pause(item.id).then(after)}>
                    Pause
                  </Button>
                )}
                <Button variant="ghost" narrow label={`Annuler ${title}`} onClick={() => void delivery.cancel(item.id).then(after)}>
                  Annuler
                </Button>
              </div>
            </li>
          );
        })}
      </ol>
    </section>
  );
}
