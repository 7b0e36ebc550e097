import { effect, useComputed } from '@preact/signals';
import { useLayoutEffect } from 'preact/hooks';
import type { Store, ViewId } from './state/store';
import { FailureScreen, Frame, LoadingScreen } from './components/frame/Frame';
import { ScreenBoundary } from './components/frame/ScreenBoundary';
import { SideBar, type SideEntry } from './components/frame/SideBar';
import { ToastRegion } from './components/frame/Toast';
import { screenName, useScreenFocus, windowTitle } from './components/frame/screenFocus';
import { TopBar } from './components/frame/TopBar';
import { UserArea } from './components/frame/UserArea';
import { manageToggleId } from './components/library/PackageActions';
import { AdminView } from './views/AdminView';
import { CartView } from './views/CartView';
import { GamePage } from './views/GamePage';
import { LibraryView } from './views/LibraryView';
import { SettingsView } from './views/SettingsView';
import { SignInView } from './views/SignInView';
import { StoreView } from './views/StoreView';
import { UninstallDialog } from './views/UninstallDialog';
import { UpdateDialog } from './views/UpdateDialog';

// Each part of the frame below is its own component and reads only the signals it
// shows, so a change redraws that part alone: a toast does not redraw the catalogue.

function Screen({ store }: { store: Store }) {
  switch (store.screens.view.value) {
    case 'store':
      return (
        <StoreView
          games={store.catalogue.games}
          titles={store.catalogue.titles}
          cartIds={store.cart.ids}
          ownedIds={store.session.ownedIds}
          onOpen={store.openGame}
          addToCart={store.addToCart}
        />
      );
    case 'game': {
      const game = store.screens.selectedGame.value;
      if (!game) return null;
      return (
        <GamePage
          game={game}
          owned={store.session.ownedIds.value.has(game.id)}
          onBack={store.backToStore}
          onBuy={(picked) => store.addToCart(picked.id)}
        />
      );
    }
    case 'library': {
      const owned = store.session.ownedIds.value;
      const { delivery } = store;
      // Installed games, and downloads waiting to go on, are listed offline and signed out too.
      const installed = delivery.installed.value;
      const downloads = delivery.downloads.value;
      return (
        <LibraryView
          delivery={delivery}
          queue={store.queue}
          play={store.play}
          games={store.catalogue.games.value.filter((game) => owned.has(game.id) || installed.has(game.id) || downloads.has(game.id))}
          installing={store.session.installing.value}
          setInstalling={store.session.setInstalling}
        />
      );
    }
    case 'cart':
      return <CartView games={store.catalogue.games.value} cart={store.cart.items.value} clear={store.checkout} goStore={() => store.go('store')} />;
    case 'admin':
      return store.session.admin.value ? (
        <AdminView
          games={store.catalogue.games.value}
          refresh={store.refresh}
          notify={store.toasts.notify}
          notifyError={(text) => store.toasts.notify(text, 'error')}
          onRevoked={store.onRevoked}
          writes={store.writes}
        />
      ) : null;
    case 'settings': {
      const { delivery } = store;
      const installed = delivery.installed.value;
      return (
        <SettingsView
          host={store.downloadsHost}
          feedStatus={store.feedStatus}
          notify={store.toasts.notify}
          installedGames={store.catalogue.games.value.filter((game) => installed.has(game.id))}
          onRefresh={() => void delivery.refresh()}
        />
      );
    }
    case 'login':
      return store.session.user.value ? null : <SignInView onLogin={store.onLogin} accounts={store.accounts} />;
  }
}

/** The current screen, kept apart from the frame so that one that fails to draw leaves the frame usable. */
function MainView({ store }: { store: Store }) {
  const view = store.screens.view.value;
  // The control that led to another screen is usually gone with the one it was on.
  useScreenFocus(`${view}:${store.screens.selectedGame.value?.id ?? ''}`);
  // From the store itself, "back" means drawing it again from a fresh catalogue.
  const back = () => (view === 'store' ? store.refresh() : store.backToStore());
  return (
    <ScreenBoundary key={view} onBack={back}>
      <Screen store={store} />
    </ScreenBoundary>
  );
}

function UserAreaPart({ store }: { store: Store }) {
  return (
    <UserArea
      user={store.session.user.value}
      menuOpen={store.screens.menuOpen.value}
      onSignIn={() => store.go('login')}
      onToggle={store.screens.toggleMenu}
      onClose={store.screens.closeMenu}
      onProfile={store.openProfile}
      onSettings={() => {
        store.screens.closeMenu();
        store.pickEntry('settings');
      }}
      onSignOut={() => void store.signOut()}
    />
  );
}

function TopBarPart({ store }: { store: Store }) {
  return <TopBar loading={store.catalogue.loading.value} onRefresh={() => void store.refresh()} userArea={<UserAreaPart store={store} />} />;
}

function SideBarPart({ store }: { store: Store }) {
  const entries: SideEntry[] = [
    { id: 'store', label: 'Boutique', icon: 'store' },
    { id: 'library', label: 'Bibliothèque', icon: 'library' },
    ...(store.session.admin.value ? [{ id: 'admin', label: 'Admin', icon: 'settings' } as const] : []),
    { id: 'cart', label: 'Panier', icon: 'cart', badge: store.cart.count.value },
    { id: 'settings', label: 'Paramètres', icon: 'sliders' },
  ];
  return (
    <SideBar entries={entries} current={store.screens.view.value} live={store.catalogue.live.value} onPick={(id) => store.pickEntry(id as ViewId)} />
  );
}

// The notices' region is on the page from the start and stays at the same place in the
// tree, so it is never created together with its text; it shows nothing over the
// full-window screens.
function ToastPart({ store }: { store: Store }) {
  const shown = store.catalogue.hasGames.value;
  return (
    <ToastRegion text={shown ? store.toasts.text.value : null} kind={store.toasts.kind.value} spoken={shown ? store.toasts.spoken.value : null} />
  );
}

function UninstallPart({ store }: { store: Store }) {
  const asked = store.delivery.uninstallAsked.value;
  return asked ? (
    <UninstallDialog
      title={asked.title}
      askedFrom={manageToggleId(asked.id)}
      onCancel={store.delivery.cancelUninstall}
      onConfirm={() => void store.delivery.confirmUninstall()}
    />
  ) : null;
}

function UpdatePart({ store }: { store: Store }) {
  const offer = store.update.offer.value;
  return offer ? (
    <UpdateDialog
      info={offer}
      installing={store.update.installing.value}
      progress={store.update.progress.value}
      onClose={store.update.dismiss}
      onInstall={() => void store.update.installOffer()}
      onSkip={() => void store.update.skipOffer()}
    />
  ) : null;
}

/**
 * The frame: bars, the current view, the toast, the uninstall question and the update offer,
 * or a full-window screen while there is no game (the offer waits for the catalogue).
 */
export function App({ store }: { store: Store }) {
  useLayoutEffect(() => store.start(), []);
  // Bound to the page as signals: a change of screen or a dialog does not redraw the frame here.
  const screen = useComputed(() => screenName(store.screens.view.value, store.screens.selectedGame.value));
  // A dialog is open: the frame below is out of reach of the keyboard and the reader.
  const dialogOpen = useComputed(() => store.update.offer.value !== null || store.delivery.uninstallAsked.value !== null);
  // The window title follows the screen at once, not after the next paint.
  useLayoutEffect(
    () =>
      effect(() => {
        document.title = windowTitle(store.catalogue.hasGames.value ? screen.value : null);
      }),
    [],
  );

  if (!store.catalogue.hasGames.value) {
    return (
      <>
        {store.catalogue.loading.value ? <LoadingScreen /> : <FailureScreen onRetry={() => void store.refresh()} />}
        <ToastPart store={store} />
      </>
    );
  }

  return (
    <>
      <Frame label={screen} inert={dialogOpen} top={<TopBarPart store={store} />} side={<SideBarPart store={store} />}>
        <MainView store={store} />
      </Frame>
      <ToastPart store={store} />
      <UninstallPart store={store} />
      <UpdatePart store={store} />
    </>
  );
}
