import { describe, expect, it } from 'vitest';
import { handleAdminFailure, recordToSave, SAVE_FALLBACK } from './admin';
import { game } from '../test/fixtures';
import { StatusError } from '../services/request';

describe('recordToSave', () => {
  it.each([
    ['  Star Forge  ', 'Star Forge'],
    ['   ', 'Sans titre'],
    ['', 'Sans titre'],
  ])('sends the title %j as %j', (title, sent) => {
    expect(recordToSave(game(0, title)).title).toBe(sent);
  });

  it('keeps the id and members the editor does not show', () => {
    const record = recordToSave({ ...game(12, 'x'), studio_note: 'kept' });
    expect(record).toMatchObject({ id: 12, studio_note: 'kept' });
  });
});

describe('handleAdminFailure', () => {
  it.each<[string, unknown, string[]]>([
    ['a refusal 403', new StatusError(403), ['revoked']],
    ['a refusal 401', new StatusError(401), ['revoked', 'Session expirée — reconnectez-vous']],
    ['a refusal 500', new StatusError(500), [SAVE_FALLBACK]],
    ['a transport error', new TypeError('Load failed'), [SAVE_FALLBACK]],
    ['an unreadable answer', new SyntaxError('Unexpected token'), [SAVE_FALLBACK]],
    // The status is read, never searched for in a text.
    ['an error that only says 403', new Error('Erreur 403'), [SAVE_FALLBACK]],
    ['a status that is not a number', { status: '401' }, [SAVE_FALLBACK]],
    ['no error at all', undefined, [SAVE_FALLBACK]],
  ])('%s leads to %j', (_, error, effects) => {
    const seen: string[] = [];
    handleAdminFailure(error, SAVE_FALLBACK, {
      onRevoked: () => seen.push('revoked'),
      notify: (notice) => seen.push(notice),
    });
    expect(seen).toEqual(effects);
  });
});
