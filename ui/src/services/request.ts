// The one request routine behind every call to the store server.
import { storeBaseUrl } from './storeUrl';

/** What the server answered. */
export interface StoreAnswer {
  /** The status is in 200..299. */
  ok: boolean;
  status: number;
  /** The body parsed as JSON, whatever the status; undefined when it is empty, not JSON or not read. */
  data: unknown;
  /** The body as received; empty when it was not read. */
  text: string;
}

export interface StoreRequest {
  method?: 'GET' | 'POST' | 'PUT' | 'DELETE';
  /** Sent as compact JSON text. */
  body?: unknown;
  /** Labels the request "application/json" (even without a body); without it no header is set at all. */
  jsonType?: boolean;
  /** Abandons the call when its body has not been read by then, counted from its start. */
  timeLimitMs?: number;
  /** False leaves the body unread. */
  readBody?: boolean;
}

/**
 * How long the window waits for the store's answer to a call it depends on (the catalogue,
 * the account, the library): a server that accepts and never answers must not leave the
 * user waiting on it.
 */
export const STORE_TIME_LIMIT_MS = 15_000;

/** The rejection of a call abandoned at its time limit. */
export class TimeLimitError extends Error {
  constructor(limitMs: number) {
    super(`no answer within ${limitMs} ms`);
    this.name = 'TimeLimitError';
  }
}

function parsed(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

async function exchange(path: string, request: StoreRequest, signal?: AbortSignal): Promise<StoreAnswer> {
  const { method = 'GET', body, jsonType = false, readBody = true } = request;
  const response = await fetch(`${storeBaseUrl()}${path}`, {
    method,
    // The server's session cookie goes with every call, and the cookies it sets are kept.
    credentials: 'include',
    ...(jsonType ? { headers: { 'Content-Type': 'application/json' } } : {}),
    body: body === undefined ? undefined : JSON.stringify(body),
    ...(signal ? { signal } : {}),
  });
  const text = readBody ? await response.text() : '';
  return { ok: response.ok, status: response.status, data: parsed(text), text };
}

/**
 * Sends one request to the store server at `path` (under its base address). Every answer
 * resolves, whatever its status or body; the call rejects only when no answer came: the
 * transport's own error, or a TimeLimitError.
 */
export async function storeRequest(path: string, request: StoreRequest = {}): Promise<StoreAnswer> {
  const { timeLimitMs } = request;
  if (timeLimitMs === undefined) return exchange(path, request);
  const abort = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      abort.abort();
      reject(new TimeLimitError(timeLimitMs));
    }, timeLimitMs);
  });
  try {
    // The race also covers a transport that ignores the abort signal.
    return await Promise.race([exchange(path, request, abort.signal), expired]);
  } finally {
    clearTimeout(timer);
  }
}

/** The failure of a call that the server refused: "Erreur <status>", with the status kept apart. */
export class StatusError extends Error {
  readonly status: number;

  constructor(status: number) {
    super(`Erreur ${status}`);
    this.name = 'StatusError';
    this.status = status;
  }
}
