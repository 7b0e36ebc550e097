import { useEffect, useState } from 'preact/hooks';
import type { FeedStatus, PlayerSettings } from '../bridge/commands';
import type { DownloadsHost } from '../bridge/downloads';
import { Button } from '../components/Button';
import type { Game } from '../model/game';
import type { ToastKind } from '../state/toastStore';
import { LibraryFolders } from './LibraryFolders';
import { type SettingsForm, changeOf, formOf } from './settings';
import { uncheckedUpdatesText } from './updateFreshness';

export interface SettingsViewProps {
  host: DownloadsHost;
  /** How fresh the program's signed update feed is; said only once updates have gone unchecked for days. */
  feedStatus?: () => Promise<FeedStatus | null>;
  notify: (text: string, kind?: ToastKind) => void;
  /** Installed games, each of which may be kept at its version. */
  installedGames: Game[];
  onRefresh?: () => void;
}

const field = 'rounded border border-white/10 bg-white/5 px-3 py-2 text-sm text-white focus:border-accent focus:outline-none';
const group = 'flex flex-col gap-3 rounded-lg border border-white/5 bg-card p-4';
const legend = 'mb-1 text-sm font-bold text-neutral-300';

/** "Paramètres": the downloads and updates of games, read from the host and saved there. */
export function SettingsView({ host, feedStatus, notify, installedGames, onRefresh }: SettingsViewProps) {
  const [settings, setSettings] = useState<PlayerSettings | null>(null);
  const [form, setForm] = useState<SettingsForm | null>(null);
  const [error, setError] = useState('');
  const [unavailable, setUnavailable] = useState(false);
  const [unchecked, setUnchecked] = useState<string | null>(null);
  useEffect(() => {
    feedStatus?.().then(
      (status) => setUnchecked(uncheckedUpdatesText(status, Date.now())),
      () => undefined,
    );
  }, [feedStatus]);
  useEffect(() => {
    onRefresh?.();
    host.settings().then(
      (read) => {
        setSettings(read);
        setForm(formOf(read));
      },
      () => setUnavailable(true),
    );
  }, [host]);

  async function save(event: Event) {
    event.preventDefault();
    if (!form) return;
    const checked = changeOf(form);
    if ('error' in checked) {
      setError(checked.error);
      return;
    }
    try {
      const saved = await host.setSettings(checked.change);
      setSettings(saved);
      setForm(formOf(saved));
      setError('');
      notify('Paramètres enregistrés');
    } catch (refused) {
      setError(refused instanceof Error ? refused.message : String(refused));
    }
  }

  const edit = (change: Partial<SettingsForm>) => form && setForm({ ...form, ...change });
  return (
    <div class="mx-auto flex max-w-2xl flex-col gap-5">
      <h1 class="text-lg font-bold text-white">Paramètres</h1>
      {unchecked && <p class="-mt-3 text-xs text-neutral-500">{unchecked}</p>}
      {unavailable && <p class="text-sm text-neutral-400">Les paramètres ne sont disponibles que dans l’application.</p>}
      {form && settings && (
        <form onSubmit={save} class="flex flex-col gap-5" noValidate>
          <fieldset class={group}>
            <legend class={legend}>Téléchargements</legend>
            <label class="flex flex-col gap-1 text-xs text-neutral-400">
              Limite de débit (Mo/s)
              <input
                class={field}
                type="text"
                inputMode="decimal"
                name="limit"
                value={form.limit}
                aria-describedby="limit-hint"
                onInput={(event) => edit({ limit: (event.target as HTMLInputElement).value })}
              />
            </label>
            <p id="limit-hint" class="text-2xs text-neutral-500">
              Laisser vide pour ne pas limiter. La limite vaut pour tous les jeux ensemble.
            </p>
            <label class="flex flex-col gap-1 text-xs text-neutral-400">
              Téléchargements simultanés
              <select
                class={field}
                name="transfers"
                value={String(form.transfersAtOnce)}
                onChange={(event) => edit({ transfersAtOnce: Number((event.target as HTMLSelectElement).value) })}
              >
                {[1, 2, 3].map((count) => (
                  <option key={count} value={String(count)}>
                    {count}
                  </option>
                ))}
              </select>
            </label>
          </fieldset>
          <fieldset class={group}>
            <legend class={legend}>Mises à jour</legend>
            <label class="flex items-center gap-2 text-sm text-neutral-300">
              <input
                type="checkbox"
                name="automaticUpdates"
                checked={form.automaticUpdates}
                onChange={(event) => edit({ automaticUpdates: (event.target as HTMLInputElement).checked })}
              />
              Mettre à jour automatiquement les jeux installés
            </label>
            {installedGames.length > 0 && (
              <ul class="flex flex-col gap-2" aria-label="Jeux installés">
                {installedGames.map((game) => (
                  <li key={game.id} class="flex items-center justify-between gap-3 text-xs text-neutral-400">
                    <span class="truncate text-neutral-300">{game.title}</span>
                    <label class="flex items-center gap-2">
                      <input
                        type="checkbox"
                        aria-label={`Ne pas mettre à jour automatiquement ${game.title}`}
                        checked={form.notUpdatedAutomatically.has(game.id)}
                        onChange={(event) => {
                          const next = new Set(form.notUpdatedAutomatically);
                          if ((event.target as HTMLInputElement).checked) next.add(game.id);
                          else next.delete(game.id);
                          edit({ notUpdatedAutomatically: next });
                        }}
                      />
                      Ne pas mettre à jour automatiquement
                    </label>
                  </li>
                ))}
              </ul>
            )}
          </fieldset>
          <LibraryFolders
            settings={settings}
            installFolder={form.installFolder}
            onInstallFolder={(installFolder) => edit({ installFolder })}
            games={installedGames}
            host={host}
            notify={notify}
            onChanged={(changed) => {
              setSettings(changed);
              setForm({ ...form, installFolder: changed.installFolder ?? '' });
              onRefresh?.();
            }}
          />
          {error && (
            <p role="alert" class="text-sm text-red-400">
              {error}
            </p>
          )}
          <div>
            <Button type="submit">Enregistrer</Button>
          </div>
        </form>
      )}
    </div>
  );
}
