import { describe, expect, it } from 'vitest';
import { fetchNewestVersions, fetchUpdateOffer } from './gamePackages';
import { storeBase as base, installFetch, reply, useFakeStore } from '../test/fakeFetch';

useFakeStore();

const answer = { version: '1.1.0', size: 9000, installed_size: 20000, signature: 'c2ln', launch: 'bin/g', url: 'https://s/g' };

describe('fetchNewestVersions', () => {
  it.each([
    [
      'the versions by id',
      () => reply(200, { owned: [3, 7, 9], newest: { 3: '1.1.0', 7: '2.0.0-rc.1' } }),
      [
        [3, '1.1.0'],
        [7, '2.0.0-rc.1'],
      ],
    ],
    [
      'only well-formed entries',
      () => reply(200, { owned: [], newest: { 3: 5, x: '1.0.0', '-2': '1.0.0', 0: '1.0.0', 4: '1.0.0' } }),
      [[4, '1.0.0']],
    ],
    ['nothing from a store that does not name them', () => reply(200, { owned: [3] }), []],
    ['nothing from a refusal', () => reply(401, { error: 'Connexion requise' }), []],
    ['nothing from a transport error', () => Promise.reject(new TypeError('down')), []],
  ])('gives %s', async (_, respond, expected) => {
    const sent = installFetch(respond);
    expect([...(await fetchNewestVersions('linux-x86_64'))]).toEqual(expected);
    expect(sent.map((request) => request.url)).toEqual([`${base}/api/library.php?action=list&platform=linux-x86_64`]);
  });
});

describe('fetchUpdateOffer', () => {
  it('asks for the package and the patches from the installed version', async () => {
    const withPatch = { ...answer, patches: [{ from: '1.0.0+b 1', version: '1.1.0', size: 300, signature: 'c2ln', url: 'https://s/p' }] };
    const sent = installFetch(() => reply(200, withPatch));
    expect(await fetchUpdateOffer(3, '1.0.0+b 1', 'linux-x86_64')).toEqual(withPatch);
    expect(sent[0].url).toBe(`${base}/api/library.php?action=package&id=3&platform=linux-x86_64&from=1.0.0%2Bb%201`);
  });

  it.each([
    ['a refusal', () => reply(403, { error: 'x' })],
    ['an answer without a package', () => reply(200, { patches: [] })],
    ['a transport error', () => Promise.reject(new TypeError('down'))],
  ])('gives null for %s', async (_, respond) => {
    installFetch(respond);
    expect(await fetchUpdateOffer(3, '1.0.0', 'linux-x86_64')).toBeNull();
  });
});
