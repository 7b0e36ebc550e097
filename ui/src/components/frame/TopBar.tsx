import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { Icon } from '../Icon';

export function TopBar({ loading, onRefresh, userArea }: { loading: boolean; onRefresh: () => void; userArea: ComponentChildren }) {
  const refresh = useRef<HTMLButtonElement>(null);
  const hadFocus = useRef(false);
  useLayoutEffect(() => {
    if (loading) return;
    // Disabled while the catalogue loads, the button dropped the focus: give it back.
    if (hadFocus.current && document.activeElement === document.body) refresh.current?.focus();
    hadFocus.current = false;
  }, [loading]);
  return (
    <header class="flex shrink-0 items-center justify-between border-b border-white/10 bg-panel px-4 py-2">
      <div class="flex items-center gap-3">
        <div aria-hidden="true" class="flex gap-1.5">
          <span class="size-3 rounded-full bg-dot-red" />
          <span class="size-3 rounded-full bg-dot-amber" />
          <span class="size-3 rounded-full bg-dot-green" />
        </div>
        <span class="text-sm font-extrabold tracking-tight">
          <span class="text-accent">Bramble</span>
          <span class="text-white">Dock</span>
        </span>
        <span class="rounded border border-white/10 px-1.5 py-0.5 text-2xs text-neutral-500">BÊTA · Prototype</span>
      </div>
      <div class="flex items-center gap-3 text-neutral-400">
        <button
          type="button"
          title="Rafraîchir le catalogue depuis le serveur"
          aria-label="Rafraîchir le catalogue depuis le serveur"
          ref={refresh}
          disabled={loading}
          onClick={() => {
            hadFocus.current = document.activeElement === refresh.current;
            onRefresh();
          }}
          class="cursor-pointer transition-colors hover:text-white disabled:cursor-default disabled:opacity-40"
        >
          <Icon name="refresh" size={16} class={loading ? 'animate-spin' : undefined} />
        </button>
        <Icon name="chat" size={16} class="cursor-pointer transition-colors hover:text-white" />
        <Icon name="settings" size={16} class="cursor-pointer transition-colors hover:text-white" />
        {userArea}
      </div>
    </header>
  );
}
