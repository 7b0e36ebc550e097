import { describe, expect, it, vi } from 'vitest';
import { handleAdminFailure, recordToSave, SAVE_FALLBACK } from './admin';
import { game } from '../test/fixtures';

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
  it.each([
    ['Erreur 403', ['revoked']],
    ['Erreur 401', ['revoked', 'Session expirée — reconnectez-vous']],
    ['Erreur 500', [SAVE_FALLBACK]],
    ['Load failed', [SAVE_FALLBACK]],
    ['Erreur 4031', ['revoked']], // the text is searched, 403 before 401
  ])('%s leads to %j', (text, effects) => {
    const seen: string[] = [];
    handleAdminFailure(new Error(text), SAVE_FALLBACK, {
      onRevoked: () => seen.push('revoked'),
      notify: (notice) => seen.push(notice),
    });
    expect(seen).toEqual(effects);
  });

  it('reads a failure that is not an Error by its text', () => {
    const notify = vi.fn();
    handleAdminFailure('Erreur 401', SAVE_FALLBACK, { onRevoked: vi.fn(), notify });
    expect(notify).toHaveBeenCalledWith('Session expirée — reconnectez-vous');
  });
});
