import { useLayoutEffect } from 'preact/hooks';
import type { Store, ViewId } from './state/store';
import { FailureScreen, Frame, LoadingScreen } from './components/frame/Frame';
import { SideBar, type SideEntry } from './components/frame/SideBar';
import { Toast } from './components/frame/Toast';
import { TopBar } from './components/frame/TopBar';
import { UserArea } from './components/frame/UserArea';
import { AdminView } from './views/AdminView';
import { CartView } from './views/CartView';
import { GamePage } from './views/GamePage';
import { LibraryView } from './views/LibraryView';
import { SignInView } from './views/SignInView';
import { StoreView } from './views/StoreView';
import { UpdateDialog } from './views/UpdateDialog';

function MainView({ store }: { store: Store }) {
  const games = store.games.value;
  switch (store.view.value) {
    case 'store':
      return (
        <StoreView
          games={games}
          cart={store.cart.value}
          owned={store.owned.value}
          onOpen={store.openGame}
          addToCart={store.addToCart}
        />
      );
    case 'game': {
      const game = store.selectedGame.value;
      if (!game) return null;
      return (
        <GamePage
          game={game}
          owned={store.owned.value.includes(game.id)}
          onBack={store.backToStore}
          onBuy={(picked) => store.addToCart(picked.id)}
        />
      );
    }
    case 'library': {
      const owned = store.owned.value;
      return (
        <LibraryView
          games={games.filter((game) => owned.includes(game.id))}
          installing={store.installing.value}
          setInstalling={store.setInstalling}
        />
      );
    }
    case 'cart':
      return <CartView games={games} cart={store.cart.value} clear={store.checkout} goStore={() => store.go('store')} />;
    case 'admin':
      return store.admin.value ? (
        <AdminView games={games} refresh={store.refresh} notify={store.notify} onRevoked={store.onRevoked} />
      ) : null;
    case 'login':
      return store.user.value ? null : <SignInView onLogin={store.onLogin} />;
  }
}

/**
 * The frame: bars, the current view, the toast and the update offer, or a full-window screen
 * while there is no game (the offer waits for the catalogue).
 */
export function App({ store }: { store: Store }) {
  useLayoutEffect(() => store.start(), []);

  if (store.games.value.length === 0) {
    return store.loading.value ? <LoadingScreen /> : <FailureScreen onRetry={() => void store.refresh()} />;
  }

  const entries: SideEntry[] = [
    { id: 'store', label: 'Boutique', icon: 'store' },
    { id: 'library', label: 'Bibliothèque', icon: 'library' },
    ...(store.admin.value ? [{ id: 'admin', label: 'Admin', icon: 'settings' } as const] : []),
    { id: 'cart', label: 'Panier', icon: 'cart', badge: store.cartCount.value },
  ];
  const toast = store.toast.value;
  const offer = store.updateInfo.value;

  return (
    <>
      <Frame
        top={
          <TopBar
            loading={store.loading.value}
            onRefresh={() => void store.refresh()}
            userArea={
              <UserArea
                user={store.user.value}
                menuOpen={store.menuOpen.value}
                onSignIn={() => store.go('login')}
                onToggle={store.toggleMenu}
                onClose={store.closeMenu}
                onProfile={store.openProfile}
                onSignOut={() => void store.signOut()}
              />
            }
          />
        }
        side={
          <SideBar
            entries={entries}
            current={store.view.value}
            live={store.live.value}
            onPick={(id) => store.pickEntry(id as ViewId)}
          />
        }
      >
        <MainView store={store} />
      </Frame>
      {toast !== null && <Toast text={toast} />}
      {offer && (
        <UpdateDialog
          info={offer}
          installing={store.updateInstalling.value}
          progress={store.updateProgress.value}
          onClose={store.dismissUpdate}
          onInstall={() => void store.installOfferedUpdate()}
        />
      )}
    </>
  );
}
