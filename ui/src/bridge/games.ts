import { Channel } from './channel';
import type { GameOutcome, GamePackageOffer, GameProgress, GamesStatus, GameUpdateOffer, GameUpdateOutcome } from './commands';
import { invoke } from './invoke';

/** The host's games, as the library view's store uses them; tests hand in a fake. */
export interface GamesHost {
  /** With `offers` (the store's update answers by game id), also which installed games they update. */
  status(offers?: Record<string, GameUpdateOffer>): Promise<GamesStatus>;
  install(id: number, offer: GamePackageOffer, onProgress: (progress: GameProgress) => void): Promise<GameOutcome>;
  resume(id: number, offer: GamePackageOffer, onProgress: (progress: GameProgress) => void): Promise<GameOutcome>;
  /** Paused and cancelled as an install is; called again, it carries on from what it had. */
  update(id: number, offer: GameUpdateOffer, onProgress: (progress: GameProgress) => void): Promise<GameUpdateOutcome>;
  verify(id: number, offer: GamePackageOffer | null, onProgress: (progress: GameProgress) => void): Promise<GameOutcome>;
  pause(id: number): Promise<unknown>;
  cancel(id: number): Promise<unknown>;
  launch(id: number): Promise<unknown>;
  uninstall(id: number): Promise<unknown>;
  openFolder(id: number): Promise<unknown>;
}

export const gamesHost: GamesHost = {
  status: (offers) => invoke('plugin:games|status', offers ? { offers } : undefined),
  install: (id, offer, onProgress) => invoke('plugin:games|install', { id, offer, onProgress: new Channel(onProgress) }),
  resume: (id, offer, onProgress) => invoke('plugin:games|resume', { id, offer, onProgress: new Channel(onProgress) }),
  update: (id, offer, onProgress) => invoke('plugin:games|update', { id, offer, onProgress: new Channel(onProgress) }),
  verify: (id, offer, onProgress) => invoke('plugin:games|verify', offer ? { id, offer, onProgress: new Channel(onProgress) } : { id }),
  pause: (id) => invoke('plugin:games|pause', { id }),
  cancel: (id) => invoke('plugin:games|cancel', { id }),
  launch: (id) => invoke('plugin:games|launch', { id }),
  uninstall: (id) => invoke('plugin:games|uninstall', { id }),
  openFolder: (id) => invoke('plugin:games|open_folder', { id }),
};
