import type { ComponentChildren } from 'preact';
import type { ReadonlySignal } from '@preact/signals';
import { Button } from '../Button';

/** The window: top bar, then side bar and main area; only the main area scrolls. */
export function Frame({
  top,
  side,
  label,
  inert = false,
  children,
}: {
  top: ComponentChildren;
  side: ComponentChildren;
  /** The screen's name, for the main region. */
  label: string | ReadonlySignal<string>;
  /** Out of reach while a modal dialog is open above it. */
  inert?: boolean | ReadonlySignal<boolean>;
  children: ComponentChildren;
}) {
  return (
    <div inert={inert} class="flex h-full flex-col overflow-hidden bg-window font-sans text-neutral-200">
      {top}
      <div class="flex min-h-0 flex-1">
        {side}
        <main aria-label={label} class="min-w-0 flex-1 overflow-y-auto p-6 focus:outline-none">
          {children}
        </main>
      </div>
    </div>
  );
}

/** The loading and failure screens that stand in for the frame while there is no game. */
export function FullScreen({ children }: { children: ComponentChildren }) {
  return <div class="flex h-full flex-col items-center justify-center gap-4 bg-window font-sans">{children}</div>;
}

export function LoadingScreen() {
  return (
    <FullScreen>
      <p class="animate-pulse text-sm text-neutral-500">Chargement du catalogue...</p>
    </FullScreen>
  );
}

export function FailureScreen({ onRetry }: { onRetry: () => void }) {
  return (
    <FullScreen>
      <p class="px-8 text-center text-sm text-neutral-400">
        Impossible de charger le catalogue.
        <br />
        <span class="text-xs text-neutral-600">Vérifiez votre connexion internet, puis réessayez.</span>
      </p>
      <Button onClick={onRetry}>⟳ Réessayer</Button>
    </FullScreen>
  );
}
