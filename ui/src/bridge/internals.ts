// The page-side bridge that the host injects before the interface's own code
// (src/bridge/page/bridge.js in the host's sources), as the interface sees it.

export interface InvokeOptions {
  headers?: HeadersInit;
}

export interface BridgeChannel<T> {
  readonly id: number;
  onmessage: (message: T) => void;
  toJSON(): string;
}

export interface BridgeInternals {
  readonly osName: string;
  invoke(cmd: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  Channel: new <T>(onmessage?: (message: T) => void) => BridgeChannel<T>;
}

declare global {
  interface Window {
    __BRAMBLE_INTERNALS__?: BridgeInternals;
  }
}

// Outside the desktop program (a plain browser, the tests) there is no bridge.
export function bridgeInternals(): BridgeInternals | undefined {
  return typeof window === 'undefined' ? undefined : window.__BRAMBLE_INTERNALS__;
}
