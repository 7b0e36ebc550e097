import { describe, expect, it } from 'vitest';
import { buyGames, listOwned } from './library';
import { storeBase as base, installFetch, reply, useFakeStore } from '../test/fakeFetch';

useFakeStore();

describe('listOwned', () => {
  it.each([
    ['the owned ids', () => reply(200, { owned: [3, 7] }), [3, 7]],
    ['a refusal', () => reply(401, { error: 'x' }), []],
    ['an answer without owned', () => reply(200, {}), []],
    ['owned null', () => reply(200, { owned: null }), []],
    ['a body that is not JSON', () => reply(200, undefined, 'nope'), []],
    ['a transport error', () => Promise.reject(new TypeError('down')), []],
  ])('gives %s', async (_, answer, expected) => {
    const sent = installFetch(answer);
    expect(await listOwned()).toEqual(expected);
    expect(sent[0]).toMatchObject({ url: `${base}/api/library.php?action=list`, method: 'GET', body: undefined, headers: {} });
  });
});

describe('buyGames', () => {
  it('posts the ids in order as JSON', async () => {
    const sent = installFetch(() => reply(200, { added: 2 }));
    expect(await buyGames([4, 9])).toBe(2);
    expect(sent[0]).toMatchObject({
      url: `${base}/api/library.php?action=buy`,
      method: 'POST',
      body: '{"game_ids":[4,9]}',
      credentials: 'include',
    });
    expect(sent[0].headers['content-type']).toBe('application/json');
  });

  it.each([
    ['added 0', () => reply(200, { added: 0 }), 0],
    ['an answer without added', () => reply(200, {}), 0],
    ['a refusal', () => reply(401, { error: 'x' }), null],
    ['a 2xx that is not JSON', () => reply(200, undefined, 'ok'), null],
    ['a transport error', () => Promise.reject(new TypeError('down')), null],
  ])('gives %s', async (_, answer, expected) => {
    installFetch(answer);
    expect(await buyGames([1])).toBe(expected);
  });
});
