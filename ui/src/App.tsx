import { useEffect, useState } from 'preact/hooks';
import { loadCatalog, type Game } from './services/catalog';

export function App() {
  const [games, setGames] = useState<Game[]>([]);
  const [loading, setLoading] = useState(false);

  async function refresh() {
    setLoading(true);
    try {
      const result = await loadCatalog();
      setGames(result.games);
    } finally {
      setLoading(false);
    }
  }

  useEffect(() => {
    void refresh();
  }, []);

  if (games.length === 0) {
    return (
      <div class="flex h-full flex-col items-center justify-center gap-4 bg-window">
        {loading ? (
          <p class="animate-pulse text-sm text-neutral-500">Chargement du catalogue...</p>
        ) : (
          <>
            <p class="px-8 text-center text-sm text-neutral-400">
              Impossible de charger le catalogue.
              <br />
              <span class="text-xs text-neutral-600">Vérifiez votre connexion internet, puis réessayez.</span>
            </p>
            <button
              class="cursor-pointer rounded bg-accent px-4 py-2 text-sm font-bold text-accent-ink hover:bg-accent-hover"
              onClick={() => void refresh()}
            >
              ⟳ Réessayer
            </button>
          </>
        )}
      </div>
    );
  }
  return <div class="p-6 text-neutral-200">{games.length} jeux</div>;
}
