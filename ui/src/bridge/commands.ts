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

export interface Commands {
  greet: { args: { name: string }; result: string };
  'plugin:updater|check': { args: CheckOptions | undefined; result: UpdateMetadata | null };
  'plugin:updater|download_and_install': {
    args: DownloadOptions & { restartAfterInstall?: boolean };
    result: null;
  };
  'plugin:updater|download': { args: DownloadOptions; result: number };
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
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];
