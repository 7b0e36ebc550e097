import { useEffect, useRef, useState } from 'preact/hooks';
import type { Game } from '../../model/game';
import type { GameDownload, GamesStore } from '../../state/gamesStore';
import type { PlayStore } from '../../state/playStore';
import { Button } from '../Button';
import { Icon } from '../Icon';
import { ProgressBar } from '../ProgressBar';
import { PlayControl } from './PlayControl';
import { downloadCaption, installLabel, updateLabel } from './deliveryText';
import { useTransfer } from './useTransfer';

/** The actions of a game whose store publishes a package: real install, play and manage. */
export function PackageActions({ game, delivery, play }: { game: Game; delivery: GamesStore; play?: PlayStore }) {
  const installed = delivery.installed.value.get(game.id);
  const download = delivery.downloads.value.get(game.id);
  const offer = delivery.offers.value.get(game.id);
  const update = delivery.updates.value.get(game.id);
  return (
    <>
      <PlayControl game={game} delivery={delivery} play={play} installed={Boolean(installed)} />
      {download ? (
        <DownloadBar game={game} delivery={delivery} />
      ) : !installed ? (
        offer && (
          <Button variant="ghost" onClick={() => void delivery.install(game.id, game.title)}>
            <Icon name="download" size={16} /> {installLabel(offer.size)}
          </Button>
        )
      ) : (
        update && (
          <>
            <span class="text-sm font-semibold text-accent">Mise à jour disponible</span>
            <Button variant="ghost" onClick={() => void delivery.update(game.id, game.title)}>
              <Icon name="download" size={16} /> {updateLabel(update.size)}
            </Button>
          </>
        )
      )}
      <ManageMenu game={game} delivery={delivery} enabled={Boolean(installed) && !download} />
    </>
  );
}

function DownloadBar({ game, delivery }: { game: Game; delivery: GamesStore }) {
  const download = delivery.downloads.value.get(game.id);
  return download ? <DownloadRow game={game} delivery={delivery} download={download} /> : null;
}

function DownloadRow({ game, delivery, download }: { game: Game; delivery: GamesStore; download: GameDownload }) {
  const transfer = useTransfer(game.title, download.done, download.total, download.paused, delivery.announce);
  const percent = download.total > 0 ? (download.done / download.total) * 100 : 0;
  const isUpdate = delivery.updating.value.has(game.id);
  // An update carries on through the update command, which starts again from what it had.
  const resume = isUpdate ? delivery.update : delivery.resume;
  return (
    <div class="flex items-center gap-3">
      {/* Its changes of pace are spoken through the page's live region, not read at every tick. */}
      <ProgressBar
        label={`${isUpdate ? 'Mise à jour' : 'Téléchargement'} de ${game.title}`}
        percent={percent}
        caption={downloadCaption(transfer)}
        class="w-64 shrink-0"
      />
      {download.paused ? (
        <Button variant="ghost" narrow onClick={() => void resume(game.id, game.title)}>
          Reprendre
        </Button>
      ) : (
        <Button variant="ghost" narrow onClick={() => void delivery.pause(game.id)}>
          Pause
        </Button>
      )}
      <Button variant="ghost" narrow onClick={() => void delivery.cancel(game.id)}>
        Annuler
      </Button>
    </div>
  );
}

/** The id of a game's "Gérer" button, where the focus comes back from the uninstall question. */
export const manageToggleId = (id: number) => `manage-game-${id}`;

function ManageMenu({ game, delivery, enabled }: { game: Game; delivery: GamesStore; enabled: boolean }) {
  const [open, setOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (open) menu.current?.querySelector<HTMLButtonElement>('[role="menuitem"]')?.focus();
  }, [open]);
  const close = () => {
    setOpen(false);
    toggle.current?.focus();
  };
  const choose = (action: () => void) => () => {
    setOpen(false);
    // The toggle holds the focus once the menu is gone, so that a dialog opened from the
    // menu gives it back there.
    toggle.current?.focus();
    action();
  };
  const items = [
    { text: 'Vérifier les fichiers', run: () => void delivery.verify(game.id, game.title) },
    { text: 'Ouvrir le dossier', run: () => void delivery.openFolder(game.id) },
    { text: 'Désinstaller', run: () => delivery.askUninstall(game.id, game.title) },
  ];
  return (
    <div class="relative">
      <button
        ref={toggle}
        id={manageToggleId(game.id)}
        type="button"
        disabled={!enabled}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        class="cursor-pointer rounded border border-white/10 bg-white/5 px-4 py-2 text-sm text-neutral-300 transition-colors hover:bg-white/10 disabled:cursor-default disabled:opacity-50"
      >
        Gérer
      </button>
      {open && (
        <div
          ref={menu}
          role="menu"
          aria-label={`Gérer ${game.title}`}
          onKeyDown={(event) => {
            if (event.key === 'Escape') close();
            if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
              event.preventDefault();
              const entries = [...(menu.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? [])];
              const at = entries.indexOf(document.activeElement as HTMLButtonElement);
              const step = event.key === 'ArrowDown' ? 1 : -1;
              entries[(at + step + entries.length) % entries.length]?.focus();
            }
          }}
          class="absolute left-0 z-10 mt-1 flex w-52 flex-col rounded-lg border border-white/10 bg-card p-1 shadow-xl"
        >
          {items.map((item) => (
            <button
              key={item.text}
              type="button"
              role="menuitem"
              onClick={choose(item.run)}
              class="cursor-pointer rounded px-3 py-2 text-left text-sm text-neutral-300 hover:bg-white/10 focus:bg-white/10"
            >
              {item.text}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
