import type { FeedStatus } from '../bridge/commands';

const dayMs = 86_400_000;

/** Past this long without a current feed, the player is told. */
export const UNCHECKED_AFTER_DAYS = 3;

/**
 * "Mises à jour non vérifiées depuis 4 jours" once no current feed has been had for longer
 * than the threshold (since the last one, or since the first check when none ever came);
 * null otherwise, and without a signed feed.
 */
export function uncheckedUpdatesText(status: FeedStatus | null, nowMs: number, afterDays = UNCHECKED_AFTER_DAYS): string | null {
  const since = status?.verifiedAt ?? status?.uncheckedSince ?? null;
  if (since === null) return null;
  const elapsed = nowMs - since * 1000;
  if (elapsed <= afterDays * dayMs) return null;
  const days = Math.floor(elapsed / dayMs);
  return `Mises à jour non vérifiées depuis ${days} ${days === 1 ? 'jour' : 'jours'}`;
}
