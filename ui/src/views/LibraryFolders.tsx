import { useState } from 'preact/hooks';
import type { PlayerSettings } from '../bridge/commands';
import type { DownloadsHost } from '../bridge/downloads';
import { Button } from '../components/Button';
import type { Game } from '../model/game';
import type { ToastKind } from '../state/toastStore';
import { freeSpaceText, gameCountText } from './settings';

export interface LibraryFoldersProps {
  settings: PlayerSettings;
  /** The form's choice of where new games go; empty: the first folder. */
  installFolder: string;
  onInstallFolder: (path: string) => void;
  games: Game[];
  host: DownloadsHost;
  notify: (text: string, kind?: ToastKind) => void;
  onChanged: (settings: PlayerSettings) => void;
}

const field = 'rounded border border-white/10 bg-white/5 px-3 py-2 text-sm text-white focus:border-accent focus:outline-none';
const group = 'flex flex-col gap-3 rounded-lg border border-white/5 bg-card p-4';
const legend = 'mb-1 text-sm font-bold text-neutral-300';

const failureText = (refused: unknown) => (refused instanceof Error ? refused.message : String(refused));

/** The library folders of "Paramètres": their free space and games, adding and removing one,
 *  where new games go, and moving a game to another folder. */
export function LibraryFolders({ settings, installFolder, onInstallFolder, games, host, notify, onChanged }: LibraryFoldersProps) {
  const [adding, setAdding] = useState('');
  const [error, setError] = useState('');
  const [moving, setMoving] = useState<number | null>(null);
  const [targets, setTargets] = useState<Record<number, string>>({});
  const folders = settings.libraryFolders;
  const title = (id: number) => games.find((game) => game.id === id)?.title ?? `Jeu ${id}`;

  async function run(work: () => Promise<PlayerSettings>) {
    try {
      onChanged(await work());
      setError('');
      return true;
    } catch (refused) {
      setError(failureText(refused));
      return false;
    }
  }

  async function add(event?: Event) {
    event?.preventDefault();
    if (adding.trim() === '') return;
    if (await run(() => host.addFolder(adding.trim()))) {
      setAdding('');
      notify('Dossier ajouté');
    }
  }

  async function move(id: number, from: string) {
    const to = targets[id] ?? folders.find((folder) => folder.path !== from)?.path;
    if (!to) return;
    setMoving(id);
    try {
      const outcome = await host.moveGame(id, to);
      if (outcome.status === 'moved') {
        notify(`${title(id)} a été déplacé`);
        setError('');
      } else {
        setError(outcome.message ?? 'Le jeu n’a pas pu être déplacé');
      }
      onChanged(await host.settings());
    } catch (refused) {
      setError(failureText(refused));
    } finally {
      setMoving(null);
    }
  }

  return (
    <section class={group} aria-labelledby="folders-heading">
      <h2 id="folders-heading" class={legend}>
        Dossiers de bibliothèque
      </h2>
      <ul class="flex flex-col gap-3 text-xs text-neutral-400" aria-label="Dossiers de bibliothèque">
        {folders.map((folder) => (
          <li key={folder.path} class="flex flex-col gap-2">
            <div class="flex items-center justify-between gap-3">
              <span class="truncate font-mono text-neutral-300">{folder.path}</span>
              <span class="shrink-0">
                {freeSpaceText(folder.free)} · {gameCountText(folder.games.length)}
              </span>
              {folder.removable && (
                <Button
                  type="button"
                  variant="ghost"
                  narrow
                  label={`Retirer le dossier ${folder.path}`}
                  onClick={() => void run(() => host.removeFolder(folder.path))}
                >
                  Retirer
                </Button>
              )}
            </div>
            {folders.length > 1 && folder.games.length > 0 && (
              <ul class="flex flex-col gap-1 pl-3" aria-label={`Jeux de ${folder.path}`}>
                {folder.games.map((id) => (
                  <li key={id} class="flex items-center justify-between gap-2">
                    <span class="truncate text-neutral-300">{title(id)}</span>
                    <select
                      class={field}
                      aria-label={`Déplacer ${title(id)} vers`}
                      value={targets[id] ?? folders.find((other) => other.path !== folder.path)?.path}
                      onChange={(event) => setTargets({ ...targets, [id]: (event.target as HTMLSelectElement).value })}
                    >
                      {folders
                        .filter((other) => other.path !== folder.path)
                        .map((other) => (
                          <option key={other.path} value={other.path}>
                            {other.path}
                          </option>
                        ))}
                    </select>
                    <Button
                      type="button"
                      variant="ghost"
                      disabled={moving !== null}
                      narrow
                      label={`Déplacer ${title(id)}`}
                      onClick={() => void move(id, folder.path)}
                    >
                      Déplacer
                    </Button>
                  </li>
                ))}
              </ul>
            )}
          </li>
        ))}
      </ul>
      {folders.length > 1 && (
        <label class="flex flex-col gap-1 text-xs text-neutral-400">
          Installer les nouveaux jeux dans
          <select
            class={field}
            name="installFolder"
            value={installFolder}
            onChange={(event) => onInstallFolder((event.target as HTMLSelectElement).value)}
          >
            {folders.map((folder, index) => (
              <option key={folder.path} value={index === 0 ? '' : folder.path}>
                {folder.path} ({freeSpaceText(folder.free)})
              </option>
            ))}
          </select>
        </label>
      )}
      <div class="flex items-end gap-2">
        <label class="flex flex-1 flex-col gap-1 text-xs text-neutral-400">
          Ajouter un dossier (chemin complet)
          <input
            class={field}
            type="text"
            name="newFolder"
            value={adding}
            onInput={(event) => setAdding((event.target as HTMLInputElement).value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') void add(event);
            }}
          />
        </label>
        <Button type="button" variant="ghost" onClick={() => void add()}>
          Ajouter
        </Button>
      </div>
      {error && (
        <p role="alert" class="text-sm text-red-400">
          {error}
        </p>
      )}
    </section>
  );
}
