import type { GameOutcome, GamesQueue, PlayerSettings, QueueMove, SettingsChange } from './commands';
import { invoke } from './invoke';

/** The host's download queue and the player's settings; tests hand in a fake. */
export interface DownloadsHost {
  queue(): Promise<GamesQueue>;
  move(id: number, to: QueueMove): Promise<unknown>;
  settings(): Promise<PlayerSettings>;
  setSettings(settings: SettingsChange): Promise<PlayerSettings>;
  addFolder(path: string): Promise<PlayerSettings>;
  removeFolder(path: string): Promise<PlayerSettings>;
  /** Answers once the game is in its new folder (or the move failed and it stayed). */
  moveGame(id: number, path: string): Promise<GameOutcome>;
}

export const downloadsHost: DownloadsHost = {
  queue: () => invoke('plugin:games|queue'),
  move: (id, to) => invoke('plugin:games|queue_move', { id, to }),
  settings: () => invoke('plugin:games|settings'),
  setSettings: (settings) => invoke('plugin:games|set_settings', { settings }),
  addFolder: (path) => invoke('plugin:games|add_library_folder', { path }),
  removeFolder: (path) => invoke('plugin:games|remove_library_folder', { path }),
  moveGame: (id, path) => invoke('plugin:games|move_game', { id, path }),
};
