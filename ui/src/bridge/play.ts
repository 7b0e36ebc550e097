import { Channel } from './channel';
import type { PlayEntry, PlayStatus } from './commands';
import { invoke } from './invoke';

/** The games the host started, as the library's play store uses them; tests hand in a fake. */
export interface PlayHost {
  status(): Promise<PlayStatus>;
  stop(id: number): Promise<unknown>;
  /** Every start, stop request and end from now on; a later watch replaces this one. */
  watch(onEvent: (entry: PlayEntry) => void): Promise<unknown>;
}

export const playHost: PlayHost = {
  status: () => invoke('plugin:play|status'),
  stop: (id) => invoke('plugin:play|stop', { id }),
  watch: (onEvent) => invoke('plugin:play|watch', { onEvent: new Channel(onEvent) }),
};
