import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  blankGame,
  deleteGame,
  drawableGames,
  effectivePrice,
  formatPrice,
  loadCatalog,
  readLocalCatalog,
  saveGame,
  type Game,
} from './catalog';
import { installFetch, reply } from '../test/fakeFetch';

const base = 'http://127.0.0.1:8787';
const forge: Game = { ...blankGame(), id: 1, title: 'Star Forge', price: 20 };

beforeEach(() => {
  localStorage.clear();
  window.__BRAMBLEDOCK__ = { storeUrl: base };
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('formatPrice', () => {
  it.each([
    [19.99, '19,99'],
    [0, '0,00'],
    [1234.5, '1234,50'],
    [0.125, '0,13'], // an exact tie goes away from zero
    [1.005, '1,00'], // the stored double lies below 1.005
    [1.115, '1,11'], // x * 100 would give 111.5 and round the wrong way
    [-0.125, '-0,13'],
    [-2.5, '-2,50'],
    [-0.001, '0,00'],
    [1e6, '1000000,00'],
    [effectivePrice({ price: 29.99, discount: 0.5 }), '14,99'], // 14.995 in double precision
  ])('%s -> %s', (value, text) => {
    expect(formatPrice(value)).toBe(text);
  });
});

describe('loadCatalog', () => {
  it('returns the list as live and keeps it as the local copy', async () => {
    const sent = installFetch(() => reply(200, [forge]));
    expect(await loadCatalog()).toEqual({ games: [forge], live: true });
    expect(sent[0]).toMatchObject({ url: `${base}/api/games.php`, method: 'GET', credentials: 'include' });
    expect(JSON.parse(localStorage.getItem('brambledock_catalog')!)).toEqual([forge]);
  });

  it('takes an empty list as live and stores "[]"', async () => {
    installFetch(() => reply(200, []));
    expect(await loadCatalog()).toEqual({ games: [], live: true });
    expect(localStorage.getItem('brambledock_catalog')).toBe('[]');
  });

  it.each([
    ['a 500 status', () => reply(500, [])],
    ['an object instead of a list', () => reply(200, { error: 'x' })],
    ['a body that is not JSON', () => reply(200, undefined, '<html>')],
    ['a transport error', () => Promise.reject(new TypeError('Load failed'))],
  ])('falls back to the untouched local copy on %s', async (_, answer) => {
    localStorage.setItem('brambledock_catalog', JSON.stringify([forge]));
    installFetch(answer);
    expect(await loadCatalog()).toEqual({ games: [forge], live: false });
    expect(localStorage.getItem('brambledock_catalog')).toBe(JSON.stringify([forge]));
  });

  it('counts a failed write of the local copy as a failed load', async () => {
    installFetch(() => reply(200, [forge]));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(await loadCatalog()).toEqual({ games: [], live: false });
  });

  it('gives an empty list offline on a first start', async () => {
    installFetch(() => Promise.reject(new TypeError('Load failed')));
    expect(await loadCatalog()).toEqual({ games: [], live: false });
  });
});

describe('readLocalCatalog', () => {
  it.each([
    ['missing', null],
    ['empty', ''],
    ['not JSON', '[{'],
    ['not a list', '{"id":1}'],
  ])('gives an empty list when the copy is %s', (_, stored) => {
    if (stored !== null) localStorage.setItem('brambledock_catalog', stored);
    expect(readLocalCatalog()).toEqual([]);
  });
});

describe('saveGame and deleteGame', () => {
  it('creates a record with id 0 by POST, with the id in the body', async () => {
    const sent = installFetch(() => reply(201, { id: 5 }));
    expect(await saveGame({ ...forge, id: 0 })).toEqual({ id: 5 });
    expect(sent[0]).toMatchObject({ url: `${base}/api/games.php`, method: 'POST', credentials: 'include' });
    expect(sent[0].headers['content-type']).toBe('application/json');
    expect(JSON.parse(sent[0].body!).id).toBe(0);
  });

  it('updates by PUT to the id path and sends back members it does not know', async () => {
    const sent = installFetch(() => reply(200, { ok: true }));
    await saveGame({ ...forge, id: 12, publisher_note: 'kept' });
    expect(sent[0]).toMatchObject({ url: `${base}/api/games.php/12`, method: 'PUT' });
    expect(JSON.parse(sent[0].body!).publisher_note).toBe('kept');
  });

  it('fails with the status in the text', async () => {
    installFetch(() => reply(403, { error: 'forbidden' }));
    await expect(saveGame(forge)).rejects.toThrow('Erreur 403');
    installFetch(() => reply(404));
    await expect(deleteGame(3)).rejects.toThrow('Erreur 404');
  });

  it('fails a save whose success answer is not JSON', async () => {
    installFetch(() => reply(200, undefined, 'saved'));
    await expect(saveGame(forge)).rejects.toThrow();
  });

  it('deletes by DELETE with a content type and no body', async () => {
    const sent = installFetch(() => reply(204));
    await deleteGame(7);
    expect(sent[0]).toMatchObject({ url: `${base}/api/games.php/7`, method: 'DELETE', body: undefined });
    expect(sent[0].headers['content-type']).toBe('application/json');
  });
});

describe('drawableGames', () => {
  it('leaves out elements without a numeric id and mends odd members, keeping unknown ones', () => {
    const games = drawableGames([
      null,
      'x',
      { title: 'no id' },
      { id: 4, title: 'Odd', tags: 'Coop', price: '12', discount: null, extra: true },
    ]);
    expect(games).toEqual([
      { ...blankGame(), id: 4, title: 'Odd', extra: true },
    ]);
  });

  it('leaves complete records as they are', () => {
    const complete = { ...blankGame(), id: 2, title: 'Full', tags: ['a'], price: 9.5, discount: 0.1 };
    expect(drawableGames([complete])).toEqual([complete]);
  });
});
