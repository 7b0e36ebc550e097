import type { User } from '../../model/user';
import { Icon } from '../Icon';

export interface UserAreaProps {
  user: User | null;
  menuOpen: boolean;
  onSignIn: () => void;
  onToggle: () => void;
  onClose: () => void;
  onProfile: () => void;
  onSignOut: () => void;
}

const menuItem = 'flex w-full cursor-pointer items-center gap-2 px-3 py-2 text-left text-xs transition-colors';

/** "Se connecter", or the signed-in name with its menu. */
export function UserArea({ user, menuOpen, onSignIn, onToggle, onClose, onProfile, onSignOut }: UserAreaProps) {
  if (!user) {
    return (
      <button type="button" onClick={onSignIn} class="flex cursor-pointer items-center gap-1.5 transition-colors hover:text-white">
        <Icon name="user" size={16} />
        <span class="text-xs font-semibold text-accent">Se connecter</span>
      </button>
    );
  }
  return (
    <div class="relative">
      <button type="button" onClick={onToggle} class="flex cursor-pointer items-center gap-1.5 transition-colors hover:text-white">
        <span class="flex size-6 items-center justify-center rounded-full bg-linear-to-br from-accent to-accent-deep text-black/70">
          <Icon name="user" size={14} />
        </span>
        <span class="text-xs">{user.username}</span>
        <span class={`text-3xs transition-transform ${menuOpen ? 'rotate-180' : ''}`}>▼</span>
      </button>
      {menuOpen && (
        <>
          <div class="fixed inset-0 z-40" onClick={onClose} />
          <div class="absolute top-8 right-0 z-50 w-44 rounded-lg border border-white/10 bg-card py-1 shadow-2xl">
            <div class="border-b border-white/10 px-3 py-2">
              <p class="truncate text-xs font-semibold text-white">{user.username}</p>
              <p class="truncate text-2xs text-neutral-500">{user.email}</p>
            </div>
            <button type="button" onClick={onProfile} class={`${menuItem} text-neutral-300 hover:bg-white/5 hover:text-white`}>
              <Icon name="user" size={14} /> Profil
            </button>
            <button type="button" onClick={onSignOut} class={`${menuItem} text-red-400 hover:bg-red-400/10`}>
              Se déconnecter
            </button>
          </div>
        </>
      )}
    </div>
  );
}
