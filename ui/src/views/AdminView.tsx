import { useRef, useState } from 'preact/hooks';
import type { CatalogueWrites } from '../state/store';
import { blankGame } from '../model/game';
import type { Game } from '../model/game';
import { useScreenFocus } from '../components/frame/screenFocus';
import { AdminList } from '../components/admin/AdminList';
import { GameEditor } from '../components/admin/GameEditor';
import { DELETE_FALLBACK, SAVE_FALLBACK, handleAdminFailure, recordToSave } from './admin';

export interface AdminViewProps {
  games: Game[];
  refresh: () => Promise<void>;
  notify: (text: string) => void;
  /** Failure notices; plain `notify` when not given. */
  notifyError?: (text: string) => void;
  onRevoked: () => void;
  /** The catalogue writes; a refusal rejects with an error that carries the HTTP status. */
  writes: CatalogueWrites;
  /** The confirmation asked before a deletion. */
  confirmDelete?: (question: string) => boolean;
}

export function AdminView({ games, refresh, notify, notifyError, onRevoked, writes, confirmDelete = (q) => window.confirm(q) }: AdminViewProps) {
  const [edited, setEdited] = useState<Game | null>(null);
  const [busy, setBusy] = useState(false);
  // A second press while a save runs would create a new game twice on the server.
  const saving = useRef(false);
  // The list and the editor replace each other, and the pressed button with them.
  useScreenFocus(edited ? 'editor' : 'list');

  async function save() {
    if (!edited || saving.current) return;
    saving.current = true;
    setBusy(true);
    const record = recordToSave(edited);
    try {
      await writes.saveGame(record);
      await refresh();
      notify(`« ${record.title} » enregistré sur le serveur`);
      setEdited(null);
    } catch (error) {
      handleAdminFailure(error, SAVE_FALLBACK, { onRevoked, notify, notifyError });
    } finally {
      saving.current = false;
      setBusy(false);
    }
  }

  async function remove(game: Game) {
    if (!confirmDelete(`Supprimer « ${game.title} » du catalogue serveur ?`)) return;
    setBusy(true);
    try {
      await writes.deleteGame(game.id);
      await refresh();
      notify(`« ${game.title} » supprimé du serveur`);
    } catch (error) {
      handleAdminFailure(error, DELETE_FALLBACK, { onRevoked, notify, notifyError });
    } finally {
      setBusy(false);
    }
  }

  if (edited) {
    return <GameEditor game={edited} busy={busy} onChange={setEdited} onCancel={() => setEdited(null)} onSave={() => void save()} />;
  }
  return <AdminList games={games} busy={busy} onNew={() => setEdited(blankGame())} onEdit={setEdited} onDelete={(game) => void remove(game)} />;
}
