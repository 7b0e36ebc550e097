export { invoke } from './invoke';
export { Channel } from './channel';
export type { InvokeOptions } from './internals';
export type { CheckOptions, Commands, DownloadEvent, DownloadOptions, FeedStatus, UpdateMetadata } from './commands';
export { checkForUpdate, feedStatus, installUpdate, type DownloadProgress, type UpdateInfo } from './update';
