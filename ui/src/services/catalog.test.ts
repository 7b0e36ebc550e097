import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deleteGame, loadCatalog, readLocalCatalog, saveGame } from './catalog';
import { blankGame, type Game } from '../model/game';
import { storeBase as base, installFetch, reply, useFakeStore } from '../test/fakeFetch';
import { StatusError } from './request';

const forge: Game = { ...blankGame(), id: 1, title: 'Star Forge', price: 20 };

useFakeStore();
beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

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

  it('writes the local copy only when the catalogue changed', async () => {
    installFetch(() => reply(200, [forge]));
    const write = vi.spyOn(Storage.prototype, 'setItem');
    await loadCatalog();
    await loadCatalog();
    expect(write).toHaveBeenCalledTimes(1);
  });

  it('keeps the catalogue live when the local copy cannot be written, and says so once', async () => {
    localStorage.setItem('brambledock_catalog', '[]');
    installFetch(() => reply(200, [forge]));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const report = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await loadCatalog()).toEqual({ games: [forge], live: true });
    expect(await loadCatalog()).toEqual({ games: [forge], live: true });
    expect(report).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('brambledock_catalog')).toBe('[]');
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

  it.each([
    ['a save refused with a JSON body', () => saveGame(forge), () => reply(403, { error: 'forbidden' }), 403],
    ['a save refused with a page', () => saveGame(forge), () => reply(401, undefined, '<h1>401</h1>'), 401],
    ['a deletion refused without a body', () => deleteGame(3), () => reply(404), 404],
  ])('fails %s with the status, in the text and apart', async (_, call, answer, status) => {
    installFetch(answer);
    const failure = await call().then(
      () => undefined,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(StatusError);
    expect(failure).toMatchObject({ message: `Erreur ${status}`, status });
  });

  it('fails with the transport error itself, which has no status', async () => {
    const down = new TypeError('Load failed');
    installFetch(() => Promise.reject(down));
    await expect(saveGame(forge)).rejects.toBe(down);
  });

  it('takes any success as a deletion, whatever its body', async () => {
    installFetch(() => reply(200, undefined, 'deleted'));
    await expect(deleteGame(3)).resolves.toBeUndefined();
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
