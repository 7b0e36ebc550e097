import type { DownloadProgress } from '../../bridge';
import { ProgressBar } from '../ProgressBar';

const megabytes = (bytes: number) => (bytes / 1_000_000).toLocaleString('fr-FR', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

/** The release download under "Installation...": a bar and its figures, in percent and megabytes. */
export function DownloadProgressBar({ progress }: { progress: DownloadProgress | null }) {
  const received = progress?.received ?? 0;
  const total = progress?.total ?? null;
  const percent = total ? Math.min(100, Math.floor((received * 100) / total)) : null;
  const figures = percent === null ? `${megabytes(received)} Mo` : `${percent} % · ${megabytes(received)} / ${megabytes(total ?? 0)} Mo`;
  return (
    <ProgressBar label="Téléchargement de la mise à jour" percent={percent} caption={figures} look="dialog" class="mt-3" testId="update-progress" />
  );
}
