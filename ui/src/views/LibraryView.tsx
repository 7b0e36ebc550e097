import { useState } from 'preact/hooks';
import type { Game } from '../model/game';
import { Button } from '../components/Button';
import { Icon } from '../components/Icon';
import { ScreenHeading } from '../components/frame/ScreenHeading';
import { InstallBar } from '../components/library/InstallBar';
import { EmptyLibrary, LibraryColumns, LibraryList, PlayButton, ShownGame } from '../components/library/LibrarySections';

export interface LibraryViewProps {
  games: Game[];
  installing: number[];
  setInstalling: (id: number, running: boolean) => void;
}

export function LibraryView({ games, installing, setInstalling }: LibraryViewProps) {
  // Forgotten whenever the view is left: the frame mounts a fresh one each time.
  const [selected, setSelected] = useState<number | null>(games[0]?.id ?? null);
  if (games.length === 0) {
    return (
      <>
        <ScreenHeading>Bibliothèque</ScreenHeading>
        <EmptyLibrary />
      </>
    );
  }
  const shown = games.find((game) => game.id === selected) ?? games[0];
  return (
    <LibraryColumns>
      <ScreenHeading>Bibliothèque</ScreenHeading>
      <LibraryList games={games} selected={shown.id} onSelect={setSelected} />
      <ShownGame
        game={shown}
        actions={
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
        }
      />
    </LibraryColumns>
  );
}
