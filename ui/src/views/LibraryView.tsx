import { useEffect, useState } from 'preact/hooks';
import type { Game } from '../model/game';
import { Button } from '../components/Button';
import { Icon } from '../components/Icon';
import { ScreenHeading } from '../components/frame/ScreenHeading';
import { InstallBar } from '../components/library/InstallBar';
import { PackageActions } from '../components/library/PackageActions';
import { DownloadQueuePanel } from '../components/library/DownloadQueuePanel';
import type { GamesStore } from '../state/gamesStore';
import type { QueueStore } from '../state/queueStore';
import type { PlayStore } from '../state/playStore';
import { LibraryControls } from '../components/library/LibraryControls';
import { arrangeLibrary, type LibraryChoice, libraryTags, readChoice, saveChoice } from '../components/library/libraryOrder';
import { playFacts } from '../components/library/playText';
import { EmptyLibrary, LibraryColumns, LibraryList, PlayButton, ShownGame } from '../components/library/LibrarySections';

export interface LibraryViewProps {
  games: Game[];
  installing: number[];
  setInstalling: (id: number, running: boolean) => void;
  /** Real games: a game with a package installs and starts for real; others keep the simulated bar. */
  delivery?: GamesStore;
  /** The host's download queue, shown beside the game while it holds anything. */
  queue?: QueueStore;
  /** The games the host started: their running state and real play figures. */
  play?: PlayStore;
}

export function LibraryView({ games: owned, installing, setInstalling, delivery, queue, play }: LibraryViewProps) {
  // The sort and filters are remembered; the selection is forgotten whenever the view is
  // left: the frame mounts a fresh one each time.
  const [choice, setChoice] = useState<LibraryChoice>(readChoice);
  const choose = (next: LibraryChoice) => {
    setChoice(next);
    saveChoice(next);
  };
  const games = arrangeLibrary(owned, choice, (id) => {
    const entry = play?.games.value.get(id);
    return { installedSize: delivery?.installed.value.get(id)?.size, seconds: entry?.seconds, lastPlayed: entry?.lastPlayed };
  });
  const [selected, setSelected] = useState<number | null>(games[0]?.id ?? null);
  const shownId = (games.find((game) => game.id === selected) ?? games[0])?.id;
  useEffect(() => void delivery?.refresh(), [delivery]);
  // Asked again whenever the owned games change (a sign-in that lands while the view is shown).
  const ownedKey = owned.map((game) => game.id).join(',');
  useEffect(() => void delivery?.checkUpdates(), [delivery, ownedKey]);
  useEffect(() => void play?.refresh(), [play]);
  useEffect(() => {
    if (delivery && shownId !== undefined) void delivery.lookUp(shownId);
  }, [delivery, shownId]);
  if (owned.length === 0) {
    return (
      <>
        <ScreenHeading>Bibliothèque</ScreenHeading>
        <EmptyLibrary />
      </>
    );
  }
  const shown = games.find((game) => game.id === selected) ?? games[0];
  const real = Boolean(shown && delivery && hasPackage(delivery, shown.id));
  return (
    <LibraryColumns>
      <ScreenHeading>Bibliothèque</ScreenHeading>
      <LibraryList
        games={games}
        selected={shown?.id ?? 0}
        onSelect={setSelected}
        installed={delivery ? new Set(delivery.installed.value.keys()) : undefined}
        controls={<LibraryControls choice={choice} tags={libraryTags(owned)} onChange={choose} />}
      />
      {!shown ? (
        <p class="flex-1 text-sm text-neutral-400">Aucun jeu ne correspond à ces filtres.</p>
      ) : (
        <ShownGame
          game={shown}
          facts={real ? playFacts(play?.games.value.get(shown.id)) : undefined}
          actions={
            real && delivery ? (
              <PackageActions game={shown} delivery={delivery} play={play} />
            ) : (
              <>
                <PlayButton />
                {installing.includes(shown.id) ? (
                  <InstallBar key={shown.id} onDone={() => setInstalling(shown.id, false)} />
                ) : (
                  <Button variant="ghost" onClick={() => setInstalling(shown.id, true)}>
                    <Icon name="download" size={16} /> Vérifier les mises à jour
                  </Button>
                )}
                <Button variant="ghost">Gérer</Button>
              </>
            )
          }
        />
      )}
      {delivery && queue && (
        <DownloadQueuePanel queue={queue} delivery={delivery} titleOf={(id) => owned.find((game) => game.id === id)?.title ?? `Jeu ${id}`} />
      )}
    </LibraryColumns>
  );
}

/** Installed, downloading, or offered by the store: the game's actions are real. */
function hasPackage(delivery: GamesStore, id: number): boolean {
  return Boolean(delivery.offers.value.get(id)) || delivery.installed.value.has(id) || delivery.downloads.value.has(id);
}
