import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AdminView } from './AdminView';
import { catalogue, fakeServices, game, tick } from '../test/fixtures';
import type { Game } from '../model/game';
import { StatusError } from '../services/request';

interface Options {
  saveGame?: (game: Game) => Promise<unknown>;
  deleteGame?: (id: number) => Promise<void>;
  confirm?: boolean;
}

function setup({ saveGame = vi.fn(async () => ({})), deleteGame = vi.fn(async () => undefined), confirm = true }: Options = {}) {
  const props = {
    games: catalogue,
    refresh: vi.fn(async () => undefined),
    notify: vi.fn(),
    onRevoked: vi.fn(),
    writes: { saveGame, deleteGame },
    confirmDelete: vi.fn(() => confirm),
  };
  const view = render(<AdminView {...props} />);
  return { ...props, view };
}

const press = (text: string) => fireEvent.click(screen.getByText(text));
const type = (placeholder: string, text: string) => fireEvent.input(screen.getByPlaceholderText(placeholder), { target: { value: text } });

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the list', () => {
  it('counts games with an unchanging word and shows both prices of a reduced game', () => {
    const { view } = setup();
    expect(screen.getByText('3 jeux · écrit directement dans la base serveur')).toBeTruthy();
    const row = screen.getByText('Star Forge').closest('li')!;
    expect(row.textContent).toContain('14,99 €29,99 €'); // 29.99 at -50 %, over the struck list price
    const plain = screen.getByText('Forge Tactics').closest('li')!;
    expect(plain.querySelector('.line-through')).toBeNull();
    expect(view.container.querySelectorAll('li')).toHaveLength(3);
  });

  it('shows the first three tags only, and size and rating in short form', () => {
    const many = game(1, 'Many', { tags: ['a', 'b', 'c', 'd'], size: 12.5, rating: 8, genre: 'RPG' });
    render(<AdminView games={[many]} refresh={vi.fn()} notify={vi.fn()} onRevoked={vi.fn()} writes={fakeServices()} />);
    expect(screen.getByText('RPG · 12.5 Go · note 8%')).toBeTruthy();
    expect(screen.queryByText('d')).toBeNull();
  });
});

describe('saving', () => {
  it('creates a new game once however often the button is pressed while it runs', async () => {
    let finish!: () => void;
    const saveGame = vi.fn((_game: Game) => new Promise<unknown>((resolve) => (finish = () => resolve({ id: 4 }))));
    const s = setup({ saveGame });
    press('➕ Nouveau jeu');
    type('Nom du jeu', '  Moss Garden ');
    press('💾 Enregistrer sur le serveur');
    press('Enregistrement...');
    press('Enregistrement...');
    expect(saveGame).toHaveBeenCalledTimes(1);
    expect(saveGame.mock.calls[0]).toEqual([expect.objectContaining({ id: 0, title: 'Moss Garden', rating: 70, size: 1, emoji: '🎮' })]);
    finish();
    await tick();
    expect(s.refresh).toHaveBeenCalledTimes(1);
    expect(s.notify).toHaveBeenCalledWith('« Moss Garden » enregistré sur le serveur');
    expect(screen.getByText('Gestion du catalogue')).toBeTruthy();
  });

  it('keeps the editor open with the edits after a failure', async () => {
    const s = setup({ saveGame: vi.fn(async () => Promise.reject(new StatusError(500))) });
    fireEvent.click(screen.getAllByTitle('Éditer')[1]);
    expect(screen.getByText('✏️ Éditer : Forge Tactics')).toBeTruthy();
    type('Nom du jeu', 'Forge Tactics II');
    press('💾 Enregistrer sur le serveur');
    await tick();
    expect(s.notify).toHaveBeenCalledWith("Échec de l'enregistrement — serveur injoignable ?");
    expect(screen.getByText('✏️ Éditer : Forge Tactics II')).toBeTruthy();
    expect(screen.getByText('💾 Enregistrer sur le serveur')).toBeTruthy();
  });

  it('hands a 401 to the revoked handler, then says the session expired', async () => {
    const s = setup({ saveGame: vi.fn(async () => Promise.reject(new StatusError(401))) });
    press('➕ Nouveau jeu');
    press('💾 Enregistrer sur le serveur');
    await tick();
    expect(s.onRevoked).toHaveBeenCalledTimes(1);
    expect(s.notify).toHaveBeenLastCalledWith('Session expirée — reconnectez-vous');
  });

  it('previews "Sans titre" for an empty title only, and the reduction', () => {
    setup();
    press('➕ Nouveau jeu');
    expect(screen.getByText('Sans titre')).toBeTruthy();
    type('Nom du jeu', '   ');
    expect(screen.queryByText('Sans titre')).toBeNull();
    fireEvent.input(screen.getByRole('slider'), { target: { value: '25' } });
    expect(screen.getByText('25 %')).toBeTruthy();
    expect(screen.getByText('-25%')).toBeTruthy();
  });
});

describe('deleting', () => {
  it('asks first and does nothing when declined', () => {
    const s = setup({ confirm: false });
    fireEvent.click(screen.getAllByTitle('Supprimer')[0]);
    expect(s.confirmDelete).toHaveBeenCalledWith('Supprimer « Star Forge » du catalogue serveur ?');
    expect(s.writes.deleteGame).not.toHaveBeenCalled();
  });

  it('deletes, reloads and says so, with the row buttons blocked meanwhile', async () => {
    const s = setup();
    fireEvent.click(screen.getAllByTitle('Supprimer')[2]);
    expect((screen.getAllByTitle('Éditer')[0] as HTMLButtonElement).disabled).toBe(true);
    await tick();
    expect(s.writes.deleteGame).toHaveBeenCalledWith(9);
    expect(s.refresh).toHaveBeenCalled();
    expect(s.notify).toHaveBeenCalledWith('« Tide Runner » supprimé du serveur');
    expect((screen.getAllByTitle('Éditer')[0] as HTMLButtonElement).disabled).toBe(false);
  });
});
