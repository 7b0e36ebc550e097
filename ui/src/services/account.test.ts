import { describe, expect, it, vi } from 'vitest';
import { authRequest, fetchCurrentUser, registerAccount, signIn, signOut } from './account';
import { storeBase as base, hangingFetch, installFetch, reply, useFakeStore } from '../test/fakeFetch';

const unreachable = { ok: false, data: { error: 'Serveur injoignable' } };

useFakeStore();

describe('account requests', () => {
  it('posts register and login bodies as typed, without any header', async () => {
    const sent = installFetch(() => reply(200, { user: { username: 'ana' } }));
    await registerAccount(' Ana@Example.org ', 'ana', 'secret pass');
    await signIn('ana@example.org', 'pw');
    expect(sent.map((r) => [r.url, r.method, r.body])).toEqual([
      [`${base}/api/auth.php?action=register`, 'POST', '{"email":" Ana@Example.org ","username":"ana","password":"secret pass"}'],
      [`${base}/api/auth.php?action=login`, 'POST', '{"email":"ana@example.org","password":"pw"}'],
    ]);
    for (const request of sent) {
      expect(request.headers).toEqual({});
      expect(request.credentials).toBe('include');
    }
  });

  it('asks "me" and "logout" by GET without a body', async () => {
    const sent = installFetch(() => reply(200, {}));
    await fetchCurrentUser();
    await signOut();
    expect(sent.map((r) => [r.url, r.method, r.body])).toEqual([
      [`${base}/api/auth.php?action=me`, 'GET', undefined],
      [`${base}/api/auth.php?action=logout`, 'GET', undefined],
    ]);
  });

  it.each([
    ['a 2xx with a user', () => reply(200, { user: { username: 'ana' } }), { ok: true, data: { user: { username: 'ana' } } }],
    ['a 2xx "me" without a user', () => reply(200, {}), { ok: true, data: {} }],
    [
      'a refusal with retry_in',
      () => reply(429, { error: 'Trop d’essais', retry_in: 90 }),
      { ok: false, data: { error: 'Trop d’essais', retry_in: 90 } },
    ],
    ['retry_in as text, passed through', () => reply(429, { error: 'x', retry_in: '90' }), { ok: false, data: { error: 'x', retry_in: '90' } }],
    ['a 2xx with an empty body', () => reply(200, undefined, ''), unreachable],
    ['a 2xx that is not JSON', () => reply(200, undefined, 'OK'), unreachable],
    ['a refusal that is not JSON', () => reply(502, undefined, '<h1>Bad gateway</h1>'), unreachable],
  ])('answers %s', async (_, response, expected) => {
    installFetch(response);
    expect(await authRequest('login', {})).toEqual(expected);
  });

  it('answers "Serveur injoignable" on a transport error', async () => {
    installFetch(() => Promise.reject(new TypeError('Could not connect')));
    expect(await fetchCurrentUser()).toEqual(unreachable);
  });

  it.each([
    ['that honours the abort', true],
    ['that ignores the abort', false],
  ])('gives up after 15 s, not later, on a server that never answers (transport %s)', async (_, signalAware) => {
    vi.useFakeTimers();
    const fake = hangingFetch(signalAware);
    let result: unknown;
    void fetchCurrentUser().then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(14_999);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toEqual(unreachable);
    expect((fake.mock.calls[0][1] as RequestInit).signal?.aborted).toBe(true);
  });

  it('counts the reading of the body within the limit', async () => {
    vi.useFakeTimers();
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('{"user":'));
      },
    });
    installFetch(() => new Response(body, { status: 200 }));
    let result: unknown;
    void fetchCurrentUser().then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(15_000);
    expect(result).toEqual(unreachable);
  });
});
