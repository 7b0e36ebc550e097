import type { GamePackageOffer } from '../bridge/commands';
import { STORE_TIME_LIMIT_MS, storeRequest } from './request';

/** The platform whose packages this program installs. */
export function packagePlatform(userAgent: string = navigator.userAgent): string {
  return /Windows/i.test(userAgent) ? 'windows-x86_64' : 'linux-x86_64';
}

/**
 * The store's package of an owned game: its offer, or null when there is none for this
 * platform, nobody is signed in, or the store cannot be reached in time. Never throws.
 */
export async function fetchPackage(id: number, platform: string = packagePlatform()): Promise<GamePackageOffer | null> {
  try {
    const answer = await storeRequest(`/api/library.php?action=package&id=${id}&platform=${encodeURIComponent(platform)}`, {
      timeLimitMs: STORE_TIME_LIMIT_MS,
    });
    return answer.ok && isOffer(answer.data) ? answer.data : null;
  } catch {
    return null;
  }
}

function isOffer(data: unknown): data is GamePackageOffer {
  if (typeof data !== 'object' || data === null) return false;
  const offer = data as Record<string, unknown>;
  return (
    typeof offer.version === 'string' &&
    typeof offer.size === 'number' &&
    typeof offer.installed_size === 'number' &&
    typeof offer.signature === 'string' &&
    typeof offer.url === 'string'
  );
}
