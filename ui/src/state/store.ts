import { batch } from '@preact/signals';
import * as catalog from '../services/catalog';
import * as account from '../services/account';
import * as library from '../services/library';
import { readRememberedEmail, writeRememberedEmail } from '../services/rememberedEmail';
import type { AuthResult } from '../services/types';
import type { CatalogResult } from '../services/catalog';
import type { Game } from '../model/game';
import { userIn, type User } from '../model/user';
import { checkForUpdate, feedStatus, installUpdate, type DownloadProgress, type FeedStatus, type UpdateInfo } from '../bridge';
import type { GamePackageOffer, GameUpdateOffer } from '../bridge/commands';
import { gamesHost, type GamesHost } from '../bridge/games';
import { fetchNewestVersions, fetchPackage, fetchUpdateOffer } from '../services/gamePackages';
import { downloadsHost, type DownloadsHost } from '../bridge/downloads';
import { createQueueStore } from './queueStore';
import { playHost, type PlayHost } from '../bridge/play';
import { createPlayStore } from './playStore';
import { createCartStore } from './cartStore';
import { createCatalogueStore } from './catalogueStore';
import { createGamesStore } from './gamesStore';
import { createSessionStore } from './sessionStore';
import { createToastStore } from './toastStore';
import { createUpdateStore } from './updateStore';
import { createViewStore, type ViewId } from './viewStore';

export type { AuthResult, DownloadProgress, UpdateInfo, ViewId };
export { TOAST_MS, type ToastKind } from './toastStore';

/** What the frame needs from the outside world; tests hand in fakes. */
export interface Services {
  loadCatalog(): Promise<CatalogResult>;
  /** Resolves with the server's answer; a refusal rejects with an error whose `status` is the HTTP status. */
  saveGame(game: Game): Promise<unknown>;
  deleteGame(id: number): Promise<void>;
  fetchCurrentUser(): Promise<AuthResult>;
  signIn(email: string, password: string): Promise<AuthResult>;
  registerAccount(email: string, username: string, password: string): Promise<AuthResult>;
  signOut(): Promise<AuthResult>;
  readRememberedEmail(): string | null;
  writeRememberedEmail(email: string | null): void;
  listOwned(): Promise<number[]>;
  buyGames(ids: number[]): Promise<number | null>;
  /** The start-up update question: an offer, or none (also when the check failed). */
  checkForUpdate(): Promise<UpdateInfo | null>;
  /** Installs an offer, reporting the download's progress; false when it failed. Never rejects. */
  installUpdate(info: UpdateInfo, onProgress?: (progress: DownloadProgress) => void): Promise<boolean>;
  /** How fresh the signed program feed is; null without one. Never rejects. */
  feedStatus(): Promise<FeedStatus | null>;
  /** The games installed on this computer and their downloads. */
  gamesHost: GamesHost;
  /** The store's package of an owned game for this platform, or null (none, or no answer). Never rejects. */
  fetchPackage(id: number): Promise<GamePackageOffer | null>;
  /** The newest version of each owned game with a package for this platform; empty on any failure. Never rejects. */
  newestVersions(): Promise<ReadonlyMap<number, string>>;
  /** The store's package and patches of an owned game from an installed version, or null. Never rejects. */
  fetchUpdate(id: number, from: string): Promise<GameUpdateOffer | null>;
  /** The host's download queue and the player's settings. */
  downloadsHost: DownloadsHost;
  /** The games the host started: their running state and play time. */
  playHost: PlayHost;
}

/** The sign-in form's calls. */
export type AccountCalls = Pick<Services, 'signIn' | 'registerAccount' | 'readRememberedEmail' | 'writeRememberedEmail'>;
/** The administration's writes to the catalogue. */
export type CatalogueWrites = Pick<Services, 'saveGame' | 'deleteGame'>;

export const storeServices: Services = {
  loadCatalog: catalog.loadCatalog,
  saveGame: catalog.saveGame,
  deleteGame: catalog.deleteGame,
  fetchCurrentUser: account.fetchCurrentUser,
  signIn: account.signIn,
  registerAccount: account.registerAccount,
  signOut: account.signOut,
  readRememberedEmail,
  writeRememberedEmail,
  listOwned: library.listOwned,
  buyGames: library.buyGames,
  checkForUpdate,
  installUpdate,
  feedStatus,
  gamesHost,
  fetchPackage: (id) => fetchPackage(id),
  newestVersions: () => fetchNewestVersions(),
  fetchUpdate: (id, from) => fetchUpdateOffer(id, from),
  downloadsHost,
  playHost,
};

const without = (ids: number[], gone: number[]) => {
  const leaving = new Set(gone);
  return ids.filter((id) => !leaving.has(id));
};

/**
 * The frame's state and operations, made of smaller stores (catalogue, session, cart,
 * screens, toasts, update, delivery of real games), each a member of its own, whose signals each part of the
 * window reads where it draws them, so a toast or the menu does not redraw the
 * catalogue. Views read the signals and call the operations, never write them, and
 * reach the store server only through the calls handed out here.
 */
export function createStore(services: Services = storeServices) {
  const catalogue = createCatalogueStore();
  const session = createSessionStore();
  const cart = createCartStore();
  const screens = createViewStore();
  const toasts = createToastStore();
  const update = createUpdateStore((info, onProgress) => services.installUpdate(info, onProgress), toasts.notify);
  const delivery = createGamesStore(services.gamesHost, services.fetchPackage, toasts.notify, toasts.announce, {
    newestVersions: () => services.newestVersions(),
    fetchUpdate: (id, from) => services.fetchUpdate(id, from),
  });
  const queue = createQueueStore(services.downloadsHost, toasts.notify);
  const play = createPlayStore(services.playHost, toasts.notify);
  const { games, live, loading } = catalogue;
  const { user, owned } = session;
  const { items } = cart;
  const { view, selectedGame, menuOpen } = screens;
  const { notify } = toasts;

  let ownedRound = 0;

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
          const known = catalogue.gameIds.value;
          if (items.value.some((id) => !known.has(id))) items.value = items.value.filter((id) => known.has(id));
        }
      });
      if (!result.live) notify('Serveur injoignable — catalogue local affiché', 'error');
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
    if (session.ownedIds.value.has(id)) {
      notify('Ce jeu est déjà dans votre bibliothèque', 'error');
      return;
    }
    const game = games.value.find((g) => g.id === id);
    if (!game) {
      // Removed from the catalogue since its page was opened: a line without a game
      // could be neither shown nor taken out of the cart.
      notify("Ce jeu n'est plus au catalogue", 'error');
      return;
    }
    if (!cart.ids.value.has(id)) items.value = [...items.value, id];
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
        items.value = without(items.value, ids);
      });
    });
  }

  function onLogin(next: User | null | undefined) {
    setUser(next ?? null);
    go('store');
  }

  function onRevoked() {
    void services.fetchCurrentUser().then(
      (answer) => setUser(answer.ok ? userIn(answer.data) : null),
      () => setUser(null),
    );
    go('store');
    notify('Vos droits administrateur ont été révoqués', 'error');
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
      notify('Connectez-vous pour acheter', 'error');
      go('login');
      return;
    }
    const ids = [...items.value];
    const added = await services.buyGames(ids);
    if (added === null) {
      notify('Erreur serveur — réessayez', 'error');
      return;
    }
    batch(() => {
      // Games added while the purchase ran were not bought; they stay in the cart.
      items.value = without(items.value, ids);
      if (added !== 0) owned.value = [...owned.value, ...without(ids, owned.value)];
    });
    notify(
      added === 0 ? 'Aucun nouveau jeu — vous possédez déjà tout le panier' : `Paiement accepté · ${added} jeu(x) ajouté(s) à votre bibliothèque`,
    );
  }

  function openProfile() {
    menuOpen.value = false;
    notify('Page profil — bientôt disponible 🙂');
  }

  /** The start-up actions, started in this order without waiting for each other. */
  function start() {
    void services.checkForUpdate().then(
      (info) => (update.offer.value = info),
      () => undefined,
    );
    setUser(user.value);
    void services.fetchCurrentUser().then(
      (answer) => {
        const signedIn = answer.ok ? userIn(answer.data) : null;
        if (signedIn) setUser(signedIn);
      },
      () => undefined,
    );
    void refresh();
  }

  return {
    catalogue,
    session,
    cart,
    screens,
    toasts,
    update,
    delivery,
    queue,
    play,
    downloadsHost: services.downloadsHost,
    feedStatus: services.feedStatus,
    accounts: {
      signIn: services.signIn,
      registerAccount: services.registerAccount,
      readRememberedEmail: services.readRememberedEmail,
      writeRememberedEmail: services.writeRememberedEmail,
    } satisfies AccountCalls,
    writes: { saveGame: services.saveGame, deleteGame: services.deleteGame } satisfies CatalogueWrites,
    start,
    refresh,
    go,
    pickEntry,
    openGame,
    backToStore,
    addToCart,
    onLogin,
    onRevoked,
    signOut,
    checkout,
    openProfile,
  };
}

export type Store = ReturnType<typeof createStore>;
