import { batch, computed, signal } from '@preact/signals';
import * as catalog from '../services/catalog';
import * as account from '../services/account';
import * as library from '../services/library';
import { isAdmin, type AuthResult, type Game, type User } from '../services/types';
import type { CatalogResult } from '../services/catalog';
import { checkForUpdate, installUpdate, type DownloadProgress, type UpdateInfo } from '../bridge';

export type { DownloadProgress, UpdateInfo };

export type ViewId = 'store' | 'game' | 'library' | 'cart' | 'admin' | 'login';

/** What the frame needs from the outside world; tests hand in fakes. */
export interface Services {
  loadCatalog(): Promise<CatalogResult>;
  fetchCurrentUser(): Promise<AuthResult>;
  signOut(): Promise<AuthResult>;
  listOwned(): Promise<number[]>;
  buyGames(ids: number[]): Promise<number | null>;
  /** The start-up update question: an offer, or none (also when the check failed). */
  checkForUpdate(): Promise<UpdateInfo | null>;
  /** Installs an offer, reporting the download's progress; false when it failed. Never rejects. */
  installUpdate(info: UpdateInfo, onProgress?: (progress: DownloadProgress) => void): Promise<boolean>;
}

export const storeServices: Services = {
  loadCatalog: catalog.loadCatalog,
  fetchCurrentUser: account.fetchCurrentUser,
  signOut: account.signOut,
  listOwned: library.listOwned,
  buyGames: library.buyGames,
  checkForUpdate,
  installUpdate,
};

export const TOAST_MS = 2500;

const without = (ids: number[], gone: number[]) => ids.filter((id) => !gone.includes(id));

/**
 * The frame's state and operations. Domain state (catalogue, cart, account) and view
 * state (current view, toast, menu) are signals; views read them and call the
 * operations, never write them.
 */
export function createStore(services: Services = storeServices) {
  // Domain
  const games = signal<Game[]>([]);
  const live = signal(true);
  const loading = signal(false);
  const cart = signal<number[]>([]);
  const owned = signal<number[]>([]);
  const installing = signal<number[]>([]);
  const user = signal<User | null>(null);
  const updateInfo = signal<UpdateInfo | null>(null);
  const updateInstalling = signal(false);
  const updateProgress = signal<DownloadProgress | null>(null);
  // View
  const view = signal<ViewId>('store');
  const selectedGame = signal<Game | null>(null);
  const toast = signal<string | null>(null);
  const menuOpen = signal(false);

  const admin = computed(() => isAdmin(user.value));
  const cartCount = computed(() => cart.value.length);

  let toastTimer: ReturnType<typeof setTimeout> | undefined;
  let ownedRound = 0;

  function notify(text: string) {
    toast.value = text;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => (toast.value = null), TOAST_MS);
  }

  async function refresh() {
    loading.value = true;
    try {
      const result = await services.loadCatalog();
      batch(() => {
        games.value = result.games;
        live.value = result.live;
        // The cart only holds games the user can see in it; an empty catalogue shows the
        // failure screen instead, so the cart waits for the next load.
        if (result.games.length > 0) {
          const known = new Set(result.games.map((game) => game.id));
          if (cart.value.some((id) => !known.has(id))) cart.value = cart.value.filter((id) => known.has(id));
        }
      });
      if (!result.live) notify('Serveur injoignable — catalogue local affiché');
    } finally {
      loading.value = false;
    }
  }

  /** Every change of view goes through here: a return to the store reloads the catalogue. */
  function go(next: ViewId) {
    const returning = next === 'store' && view.value !== 'store';
    view.value = next;
    if (returning) void refresh();
  }

  /** Side-bar entries; only "Panier" keeps the selected game. */
  function pickEntry(next: ViewId) {
    if (next !== 'cart') selectedGame.value = null;
    go(next);
  }

  function openGame(game: Game) {
    selectedGame.value = game;
    go('game');
  }

  function backToStore() {
    selectedGame.value = null;
    go('store');
  }

  function addToCart(id: number) {
    if (owned.value.includes(id)) {
      notify('Ce jeu est déjà dans votre bibliothèque');
      return;
    }
    const game = games.value.find((g) => g.id === id);
    if (!game) {
      // Removed from the catalogue since its page was opened: a line without a game
      // could be neither shown nor taken out of the cart.
      notify("Ce jeu n'est plus au catalogue");
      return;
    }
    if (!cart.value.includes(id)) cart.value = [...cart.value, id];
    notify(`« ${game.title} » ajouté au panier`);
  }

  /** Sets the signed-in user and brings the owned games in step with it. */
  function setUser(next: User | null) {
    user.value = next;
    const round = ++ownedRound;
    if (!next) {
      owned.value = [];
      return;
    }
    void services.listOwned().then((ids) => {
      // Only the synchronisation of the current user may set what he owns.
      if (round !== ownedRound) return;
      batch(() => {
        owned.value = ids;
        cart.value = without(cart.value, ids);
      });
    });
  }

  function onLogin(next: User | null | undefined) {
    setUser(next ?? null);
    go('store');
  }

  function onRevoked() {
    void services.fetchCurrentUser().then(
      (answer) => setUser(answer.ok && answer.data?.user ? answer.data.user : null),
      () => setUser(null),
    );
    go('store');
    notify('Vos droits administrateur ont été révoqués');
  }

  async function signOut() {
    menuOpen.value = false;
    try {
      await services.signOut();
    } catch {
      // Signed out in the interface whatever the server said.
    }
    batch(() => {
      setUser(null);
      go('login');
      selectedGame.value = null;
    });
  }

  /** Buys the cart as it stands; a purchase that gets no answer changes nothing. */
  async function checkout() {
    if (!user.value) {
      notify('Connectez-vous pour acheter');
      go('login');
      return;
    }
    const ids = [...cart.value];
    const added = await services.buyGames(ids);
    if (added === null) {
      notify('Erreur serveur — réessayez');
      return;
    }
    batch(() => {
      // Games added while the purchase ran were not bought; they stay in the cart.
      cart.value = without(cart.value, ids);
      if (added !== 0) owned.value = [...owned.value, ...without(ids, owned.value)];
    });
    notify(
      added === 0
        ? 'Aucun nouveau jeu — vous possédez déjà tout le panier'
        : `Paiement accepté · ${added} jeu(x) ajouté(s) à votre bibliothèque`,
    );
  }

  function setInstalling(id: number, running: boolean) {
    const others = installing.value.filter((other) => other !== id);
    installing.value = running ? [...others, id] : others;
  }

  function toggleMenu() {
    menuOpen.value = !menuOpen.value;
  }

  function closeMenu() {
    menuOpen.value = false;
  }

  function openProfile() {
    menuOpen.value = false;
    notify('Page profil — bientôt disponible 🙂');
  }

  /** "Plus tard": the offer is gone until the next start of the program. */
  function dismissUpdate() {
    void updateInfo.value?.release?.();
    updateInfo.value = null;
  }

  /** "Mettre à jour". Success ends the program; a failure leaves the offer for another try. */
  async function installOfferedUpdate() {
    const info = updateInfo.value;
    if (!info || updateInstalling.value) return;
    updateInstalling.value = true;
    updateProgress.value = null;
    const installed = await services
      .installUpdate(info, (progress) => (updateProgress.value = progress))
      .catch(() => false);
    updateInstalling.value = false;
    updateProgress.value = null;
    if (!installed) notify('Échec de la mise à jour — réessayez plus tard');
  }

  /** The start-up actions, started in this order without waiting for each other. */
  function start() {
    void services.checkForUpdate().then(
      (info) => (updateInfo.value = info),
      () => undefined,
    );
    setUser(user.value);
    void services.fetchCurrentUser().then(
      (answer) => {
        if (answer.ok && answer.data?.user) setUser(answer.data.user);
      },
      () => undefined,
    );
    void refresh();
  }

  return {
    games, live, loading, cart, owned, installing, user, updateInfo, updateInstalling, updateProgress,
    view, selectedGame, toast, menuOpen, admin, cartCount,
    start, notify, refresh, go, pickEntry, openGame, backToStore, addToCart,
    onLogin, onRevoked, signOut, checkout, setInstalling,
    toggleMenu, closeMenu, openProfile, dismissUpdate, installOfferedUpdate,
  };
}

export type Store = ReturnType<typeof createStore>;
