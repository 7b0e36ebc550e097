import type { GamePackageOffer, GameUpdateOffer } from '../bridge/commands';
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

/**
 * The store's update answer for an installed game: its package and the patches from `from`,
 * or null as for `fetchPackage`. Never throws.
 */
export async function fetchUpdateOffer(id: number, from: string, platform: string = packagePlatform()): Promise<GameUpdateOffer | null> {
  try {
    const answer = await storeRequest(
      `/api/library.php?action=package&id=${id}&platform=${encodeURIComponent(platform)}&from=${encodeURIComponent(from)}`,
      { timeLimitMs: STORE_TIME_LIMIT_MS },
    );
    return answer.ok && isOffer(answer.data) ? answer.data : null;
  } catch {
    return null;
  }
}

/**
 * The newest version of each owned game with a package for this platform, by id, in one
 * request; an empty map when signed out or the store cannot be reached. Never throws.
 */
export async function fetchNewestVersions(platform: string = packagePlatform()): Promise<ReadonlyMap<number, string>> {
  try {
    const answer = await storeRequest(`/api/library.php?action=list&platform=${encodeURIComponent(platform)}`, { timeLimitMs: STORE_TIME_LIMIT_MS });
    return new Map(answer.ok ? newestOf(answer.data) : []);
  } catch {
    return new Map();
  }
}

function newestOf(data: unknown): Array<[number, string]> {
  const newest = typeof data === 'object' && data !== null ? (data as Record<string, unknown>).newest : undefined;
  if (typeof newest !== 'object' || newest === null) return [];
  return Object.entries(newest).flatMap(([id, version]) =>
    /^[1-9]\d*$/.test(id) && typeof version === 'string' ? [[Number(id), version] as [number, string]] : [],
  );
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
