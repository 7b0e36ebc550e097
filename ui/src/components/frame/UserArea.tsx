import { useLayoutEffect, useRef } from 'preact/hooks';
import type { User } from '../../model/user';
import { Icon } from '../Icon';

export interface UserAreaProps {
  user: User | null;
  menuOpen: boolean;
  onSignIn: () => void;
  onToggle: () => void;
  onClose: () => void;
  onProfile: () => void;
  /** "Paramètres"; the menu has no such item without it. */
  onSettings?: () => void;
  onSignOut: () => void;
}

const menuItem = 'flex w-full cursor-pointer items-center gap-2 px-3 py-2 text-left text-xs transition-colors';

/** "Se connecter", or the signed-in name with its menu. */
export function UserArea({ user, menuOpen, onSignIn, onToggle, onClose, onProfile, onSettings, onSignOut }: UserAreaProps) {
  if (!user) {
    return (
      <button type="button" onClick={onSignIn} class="flex cursor-pointer items-center gap-1.5 transition-colors hover:text-white">
        <Icon name="user" size={16} />
        <span class="text-xs font-semibold text-accent">Se connecter</span>
      </button>
    );
  }
  return (
    <SignedInArea
      user={user}
      menuOpen={menuOpen}
      onToggle={onToggle}
      onClose={onClose}
      onProfile={onProfile}
      onSettings={onSettings}
      onSignOut={onSignOut}
    />
  );
}

/**
 * The name with its menu, a disclosure: opening moves the focus to the first item, the
 * arrow keys go through the items, Escape closes and the focus returns to the name.
 */
function SignedInArea({ user, menuOpen, onToggle, onClose, onProfile, onSettings, onSignOut }: Omit<UserAreaProps, 'onSignIn'> & { user: User }) {
  const toggle = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const wasOpen = useRef(menuOpen);
  useLayoutEffect(() => {
    if (menuOpen) menu.current?.querySelector('button')?.focus();
    // Closed from inside the menu: its items are gone and the focus fell to the page.
    else if (wasOpen.current && (document.activeElement === null || document.activeElement === document.body)) toggle.current?.focus();
    wasOpen.current = menuOpen;
  }, [menuOpen]);

  function onKeyDown(event: KeyboardEvent) {
    if (!menuOpen) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
      return;
    }
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    const items = [...(menu.current?.querySelectorAll('button') ?? [])];
    if (items.length === 0) return;
    event.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    items[at === -1 ? 0 : (at + step + items.length) % items.length].focus();
  }

  return (
    // biome-ignore lint/a11y/noStaticElementInteractions: the arrow keys and Escape of the menu and of its button, caught where both sit
    <div class="relative" onKeyDown={onKeyDown}>
      <button
        ref={toggle}
        type="button"
        onClick={onToggle}
        aria-expanded={menuOpen}
        aria-controls="user-menu"
        class="flex cursor-pointer items-center gap-1.5 transition-colors hover:text-white"
      >
        <span class="flex size-6 items-center justify-center rounded-full bg-linear-to-br from-accent to-accent-deep text-black/70">
          <Icon name="user" size={14} />
        </span>
        <span class="text-xs">{user.username}</span>
        <span aria-hidden="true" class={`text-3xs transition-transform ${menuOpen ? 'rotate-180' : ''}`}>
          ▼
        </span>
      </button>
      {menuOpen && (
        <>
          <div class="fixed inset-0 z-40" aria-hidden="true" onClick={onClose} />
          <div ref={menu} id="user-menu" class="absolute top-8 right-0 z-50 w-44 rounded-lg border border-white/10 bg-card py-1 shadow-2xl">
            <div class="border-b border-white/10 px-3 py-2">
              <p class="truncate text-xs font-semibold text-white">{user.username}</p>
              <p class="truncate text-2xs text-neutral-500">{user.email}</p>
            </div>
            <button type="button" onClick={onProfile} class={`${menuItem} text-neutral-300 hover:bg-white/5 hover:text-white`}>
              <Icon name="user" size={14} /> Profil
            </button>
            {onSettings && (
              <button type="button" onClick={onSettings} class={`${menuItem} text-neutral-300 hover:bg-white/5 hover:text-white`}>
                <Icon name="sliders" size={14} /> Paramètres
              </button>
            )}
            <button type="button" onClick={onSignOut} class={`${menuItem} text-red-400 hover:bg-red-400/10`}>
              Se déconnecter
            </button>
          </div>
        </>
      )}
    </div>
  );
}
