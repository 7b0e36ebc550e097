import { useRef, useState } from 'preact/hooks';
import type { Game } from '../../model/game';
import type { GamesStore } from '../../state/gamesStore';
import type { PlayStore } from '../../state/playStore';
import { Button } from '../Button';
import { PlayButton } from './LibrarySections';

/** "Jouer", or while the game runs "En cours" and "Arrêter": one copy of a game at a time. */
export function PlayControl({ game, delivery, play, installed }: { game: Game; delivery: GamesStore; play?: PlayStore; installed: boolean }) {
  const [starting, setStarting] = useState(false);
  // A second press can come before the disabled button is drawn.
  const pressed = useRef(false);
  const state = play?.games.value.get(game.id)?.state ?? 'idle';
  if (state === 'idle') {
    return (
      <PlayButton
        disabled={!installed || starting}
        onClick={async () => {
          if (pressed.current) return;
          pressed.current = true;
          setStarting(true);
          if (await delivery.launch(game.id, game.title)) await play?.refresh();
          pressed.current = false;
          setStarting(false);
        }}
      />
    );
  }
  return (
    <>
      <span role="status" class="flex items-center gap-2 rounded bg-play/15 px-4 py-2.5 text-sm font-bold text-play">
        <span aria-hidden="true" class="size-2 animate-pulse rounded-full bg-play" />
        En cours
      </span>
      <Button variant="ghost" disabled={state === 'stopping'} onClick={() => void play?.stop(game.id, game.title)}>
        Arrêter
      </Button>
    </>
  );
}
