import type { Channel } from './channel';

// Every host command the interface may call, with its arguments and result. `invoke`
// takes its types from here, so the compiler checks each call.

export type UpdaterHeaders = Array<[string, string]>;

// The check's answer when a newer release exists.
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
  /** Only for a release the signed feed marks critical: it cannot be skipped. */
  critical?: true;
}

/** How fresh the signed program feed is (Unix seconds); null from a build without one. */
export interface FeedStatus {
  /** When a current feed was last had. */
  verifiedAt: number | null;
  /** Before the first, since when one has been asked for. */
  uncheckedSince: number | null;
}

// The messages of the download's progress channel.
export type DownloadEvent =
  { event: 'Started'; data: { contentLength: number | null } } | { event: 'Progress'; data: { chunkLength: number } } | { event: 'Finished' };

export interface CheckOptions {
  headers?: UpdaterHeaders;
  timeout?: number;
  proxy?: string;
  target?: string;
  allowDowngrades?: boolean;
}

export interface DownloadOptions {
  rid: number;
  onEvent: Channel<DownloadEvent>;
  headers?: UpdaterHeaders;
  timeout?: number;
}

// The store's "package" answer, handed to the host as it came.
export interface GamePackageOffer {
  version: string;
  size: number;
  installed_size: number;
  signature: string;
  launch: string;
  url: string;
}

/** An installed game the offers name a newer version of, and the bytes of the cheaper way there. */
export interface GameUpdateStatus {
  id: number;
  installed: string;
  offered: string;
  route: 'patches' | 'package';
  size: number;
}

export interface GamesStatus {
  installed: Array<{ id: number; version: string; size: number; launch: string; folder?: string }>;
  downloads: Array<{ id: number; version: string; done: number; total: number; state: 'running' | 'paused' }>;
  /** Only when the status was asked with offers. */
  updates?: GameUpdateStatus[];
}

// A game the store started or saw played: its state and its play figures (seconds since the
// epoch for lastPlayed).
export interface PlayEntry {
  id: number;
  state: 'running' | 'stopping' | 'idle';
  seconds: number;
  lastPlayed: number | null;
  sessions: number;
}

export interface PlayStatus {
  games: PlayEntry[];
}

// The messages of an installation's progress channel.
export interface GameProgress {
  done: number;
  total: number;
  bytesPerSecond: number;
  secondsLeft: number | null;
}

// How an installation or a check ended.
export interface GameOutcome {
  status: 'installed' | 'paused' | 'cancelled' | 'failed' | 'intact' | 'damaged' | 'repaired' | 'moved';
  reason?: string;
  message?: string;
  files?: string[];
}

// One game of the host's download queue, in the player's order.
export interface QueueItem {
  id: number;
  /** An update carries on along its own route (patches or the package), not as an install. */
  kind?: 'install' | 'update';
  version: string;
  state: 'waiting' | 'running' | 'paused' | 'failed';
  done: number;
  total: number;
  bytesPerSecond: number;
  reason: string;
  message: string;
}

export interface GamesQueue {
  items: QueueItem[];
}

export type QueueMove = 'up' | 'down' | 'first';

// The player's settings as the host keeps them; the folders are the host's to say.
export interface PlayerSettings {
  bandwidthLimit: number | null;
  transfersAtOnce: number;
  automaticUpdates: boolean;
  notUpdatedAutomatically: number[];
  /** Every library folder, the data folder's games first (which cannot be removed). */
  libraryFolders: LibraryFolder[];
  /** Where new games install; null: the first folder. */
  installFolder: string | null;
}

export interface LibraryFolder {
  path: string;
  free: number | null;
  games: number[];
  removable: boolean;
}

export type SettingsChange = Partial<Omit<PlayerSettings, 'libraryFolders'>>;

interface GameInstallArgs {
  id: number;
  offer: GamePackageOffer;
  onProgress: Channel<GameProgress>;
}

/** The store's answer for an installed game with `from`: its package and the patches from the installed version. */
export interface GameUpdateOffer extends GamePackageOffer {
  patches?: { from: string; version: string; size: number; signature: string; url: string }[];
}

/** An update that ended, the way it came, and why the patches were not used when the package came instead. */
export type GameUpdateOutcome = { status: 'updated'; route: 'patches' | 'package'; version: string; notice?: string } | GameOutcome;

export interface Commands {
  greet: { args: { name: string }; result: string };
  'plugin:updater|check': { args: CheckOptions | undefined; result: UpdateMetadata | null };
  'plugin:updater|download_and_install': {
    args: DownloadOptions & { restartAfterInstall?: boolean };
    result: null;
  };
  'plugin:updater|download': { args: DownloadOptions; result: number };
  // Refused for a critical release.
  'plugin:updater|skip_version': { args: { rid: number }; result: null };
  'plugin:updater|feed_status': { args: undefined; result: FeedStatus | null };
  'plugin:updater|install': {
    args: { updateRid: number; bytesRid: number; restartAfterInstall?: boolean };
    result: null;
  };
  // Never answers: the program restarts.
  'plugin:process|restart': { args: undefined; result: never };
  'plugin:opener|open_url': { args: { url: string }; result: null };
  'plugin:opener|reveal_item_in_dir': { args: { paths: string[] }; result: null };
  'plugin:resources|close': { args: { rid: number }; result: null };
  'plugin:app|version': { args: undefined; result: string };
  'plugin:app|name': { args: undefined; result: string };
  'plugin:app|identifier': { args: undefined; result: string };
  // With the store's update offers by game id, the status also says which installed games they update.
  'plugin:games|status': { args: { offers: Record<string, GameUpdateOffer> } | undefined; result: GamesStatus };
  'plugin:games|install': { args: GameInstallArgs; result: GameOutcome };
  'plugin:games|resume': { args: GameInstallArgs; result: GameOutcome };
  'plugin:games|update': { args: { id: number; offer: GameUpdateOffer; onProgress: Channel<GameProgress> }; result: GameUpdateOutcome };
  'plugin:games|verify': { args: Partial<GameInstallArgs> & { id: number }; result: GameOutcome };
  'plugin:games|pause': { args: { id: number }; result: null };
  'plugin:games|cancel': { args: { id: number }; result: null };
  'plugin:games|launch': { args: { id: number }; result: null };
  'plugin:games|uninstall': { args: { id: number }; result: null };
  'plugin:games|open_folder': { args: { id: number }; result: null };
  'plugin:games|retry': { args: GameInstallArgs; result: GameOutcome };
  'plugin:games|queue': { args: undefined; result: GamesQueue };
  'plugin:games|queue_move': { args: { id: number; to: QueueMove }; result: null };
  'plugin:games|settings': { args: undefined; result: PlayerSettings };
  'plugin:games|set_settings': { args: { settings: SettingsChange }; result: PlayerSettings };
  'plugin:games|add_library_folder': { args: { path: string }; result: PlayerSettings };
  'plugin:games|remove_library_folder': { args: { path: string }; result: PlayerSettings };
  'plugin:games|move_game': { args: { id: number; path: string }; result: GameOutcome };
  'plugin:play|status': { args: undefined; result: PlayStatus };
  'plugin:play|stop': { args: { id: number }; result: null };
  'plugin:play|watch': { args: { onEvent: Channel<PlayEntry> }; result: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];
