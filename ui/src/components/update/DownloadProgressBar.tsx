import type { DownloadProgress } from '../../bridge';

const megabytes = (bytes: number) => (bytes / 1_000_000).toLocaleString('fr-FR', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

/** The release download under "Installation...": a bar and its figures, in percent and megabytes. */
export function DownloadProgressBar({ progress }: { progress: DownloadProgress | null }) {
  const received = progress?.received ?? 0;
  const total = progress?.total ?? null;
  const percent = total ? Math.min(100, Math.floor((received * 100) / total)) : null;
  const figures = percent === null ? `${megabytes(received)} Mo` : `${percent} % · ${megabytes(received)} / ${megabytes(total ?? 0)} Mo`;
  return (
    <div class="mt-3" data-testid="update-progress">
      <div
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent ?? undefined}
        aria-label="Téléchargement de la mise à jour"
        class="h-2 overflow-hidden rounded bg-white/10"
      >
        <div class="h-full bg-accent transition-[width]" style={{ width: `${percent ?? 0}%` }} />
      </div>
      <p class="mt-1 text-right text-xs text-neutral-400">{figures}</p>
    </div>
  );
}
