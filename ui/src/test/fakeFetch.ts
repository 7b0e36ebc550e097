import { afterEach, beforeEach, vi } from 'vitest';

/** The store address the service suites talk to. */
export const storeBase = 'http://127.0.0.1:8787';

/**
 * The hooks of every service suite: the page names `storeBase` as its store before each
 * test, and the fetch stand-in and any fake timers are undone after it.
 */
export function useFakeStore() {
  beforeEach(() => {
    window.__BRAMBLEDOCK__ = { storeUrl: storeBase };
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });
}

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
  credentials: RequestCredentials | undefined;
}

type Answer = Response | Promise<Response> | (() => Response | Promise<Response>);

/** Answers with a JSON body (or a raw text when `raw` is given) and the given status. */
export function reply(status: number, json?: unknown, raw?: string): Response {
  const text = raw ?? (json === undefined ? '' : JSON.stringify(json));
  return new Response(status === 204 ? null : text, { status });
}

/**
 * Replaces the global fetch with one that records every request and answers from
 * `answer` (called per request). A thrown error stands for a transport failure.
 */
export function installFetch(answer: (request: SentRequest) => Answer) {
  const sent: SentRequest[] = [];
  const fake = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, key) => {
      headers[key] = value;
    });
    const request: SentRequest = {
      url: String(input),
      method: init.method ?? 'GET',
      headers,
      body: typeof init.body === 'string' ? init.body : undefined,
      credentials: init.credentials,
    };
    sent.push(request);
    const result = answer(request);
    return typeof result === 'function' ? result() : result;
  });
  vi.stubGlobal('fetch', fake);
  return sent;
}

/** A server that accepts the request and never answers, unless the request is aborted. */
export function hangingFetch(signalAware: boolean) {
  const fake = vi.fn(
    (_input: RequestInfo | URL, init: RequestInit = {}) =>
      new Promise<Response>((_, reject) => {
        if (signalAware) init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      }),
  );
  vi.stubGlobal('fetch', fake);
  return fake;
}
