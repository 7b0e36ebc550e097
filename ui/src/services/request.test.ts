import { describe, expect, it, vi } from 'vitest';
import { storeBase as base, hangingFetch, installFetch, reply, useFakeStore } from '../test/fakeFetch';
import { storeRequest, TimeLimitError } from './request';

useFakeStore();

describe('storeRequest', () => {
  it.each([
    ['a JSON success', () => reply(200, { owned: [3] }), { ok: true, status: 200, data: { owned: [3] }, text: '{"owned":[3]}' }],
    ['a JSON refusal', () => reply(401, { error: 'x' }), { ok: false, status: 401, data: { error: 'x' }, text: '{"error":"x"}' }],
    ['a refusal that is a page', () => reply(502, undefined, '<h1>502</h1>'), { ok: false, status: 502, data: undefined, text: '<h1>502</h1>' }],
    ['an empty success', () => reply(204), { ok: true, status: 204, data: undefined, text: '' }],
    ['a JSON null', () => reply(200, undefined, 'null'), { ok: true, status: 200, data: null, text: 'null' }],
  ])('resolves %s with its status and body', async (_, answer, expected) => {
    installFetch(answer);
    expect(await storeRequest('/api/x')).toEqual(expected);
  });

  it('sends no header unless asked, the cookies always, and the body as compact JSON', async () => {
    const sent = installFetch(() => reply(200, {}));
    await storeRequest('/api/auth.php?action=login', { method: 'POST', body: { email: 'a', n: [1, 2] } });
    await storeRequest('/api/games.php/4', { method: 'DELETE', jsonType: true, readBody: false });
    expect(sent).toEqual([
      { url: `${base}/api/auth.php?action=login`, method: 'POST', headers: {}, body: '{"email":"a","n":[1,2]}', credentials: 'include' },
      { url: `${base}/api/games.php/4`, method: 'DELETE', headers: { 'content-type': 'application/json' }, body: undefined, credentials: 'include' },
    ]);
  });

  it('rejects with the transport error itself', async () => {
    const down = new TypeError('Load failed');
    installFetch(() => Promise.reject(down));
    await expect(storeRequest('/api/games.php')).rejects.toBe(down);
  });

  it('rejects with a TimeLimitError at its limit, and waits as long as it takes without one', async () => {
    vi.useFakeTimers();
    hangingFetch(false);
    const limited = storeRequest('/api/auth.php?action=me', { timeLimitMs: 1000 });
    const unlimited = vi.fn();
    void storeRequest('/api/games.php').then(unlimited, unlimited);
    const failure = expect(limited).rejects.toBeInstanceOf(TimeLimitError);
    await vi.advanceTimersByTimeAsync(1000);
    await failure;
    await vi.advanceTimersByTimeAsync(600_000);
    expect(unlimited).not.toHaveBeenCalled();
  });
});
