import { bridgeInternals, type BridgeChannel } from './internals';

// A progress channel: passed inside a command's arguments, it receives that command's
// messages in order. Without the desktop bridge it is inert (the command itself fails).
export class Channel<T = unknown> {
  readonly #inner: BridgeChannel<T> | undefined;
  #onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.#onmessage = onmessage;
    const internals = bridgeInternals();
    this.#inner = internals ? new internals.Channel<T>((message) => this.#onmessage(message)) : undefined;
  }

  get id(): number | undefined {
    return this.#inner?.id;
  }

  set onmessage(handler: (message: T) => void) {
    this.#onmessage = handler;
  }

  get onmessage(): (message: T) => void {
    return this.#onmessage;
  }

  // What the channel becomes in the JSON arguments: "__CHANNEL__:<id>".
  toJSON(): string | null {
    return this.#inner ? this.#inner.toJSON() : null;
  }
}
