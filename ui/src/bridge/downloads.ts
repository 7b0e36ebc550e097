import type { GamesQueue, PlayerSettings, QueueMove, SettingsChange } from './commands';
import { invoke } from './invoke';

/** The host's download queue and the player's settings; tests hand in a fake. */
export interface DownloadsHost {
  queue(): Promise<GamesQueue>;
  move(id: number, to: QueueMove): Promise<unknown>;
  settings(): Promise<PlayerSettings>;
  setSettings(settings: SettingsChange): Promise<PlayerSettings>;
}

export const downloadsHost: DownloadsHost = {
  queue: () => invoke('plugin:games|queue'),
  move: (id, to) => invoke('plugin:games|queue_move', { id, to }),
  settings: () => invoke('plugin:games|settings'),
  setSettings: (settings) => invoke('plugin:games|set_settings', { settings }),
};
