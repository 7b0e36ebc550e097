import type { JSX } from 'preact';
import { Button } from '../Button';

export type Mode = 'login' | 'register';

export interface SignInFormProps {
  mode: Mode;
  email: string;
  username: string;
  password: string;
  remember: boolean;
  error: string | null;
  submitLabel: string;
  submitDisabled: boolean;
  onMode: (mode: Mode) => void;
  onEmail: (text: string) => void;
  onUsername: (text: string) => void;
  onPassword: (text: string) => void;
  onRemember: (on: boolean) => void;
  onSubmit: () => void;
}

const field =
  'w-full rounded border border-white/35 bg-panel px-3 py-2 text-sm text-neutral-200 placeholder:text-neutral-600 focus:border-accent/50 focus:outline-none';

function ModeButton({ label, active, onClick }: { label: string; active: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={active}
      class={`flex-1 cursor-pointer py-2 text-sm font-semibold transition-colors focus-visible:-outline-offset-4 ${
        active ? 'bg-accent/15 text-accent' : 'text-neutral-400 hover:bg-white/5'
      }`}
    >
      {label}
    </button>
  );
}

/** A field's label for screen readers, where the design shows the placeholder alone. */
function HiddenLabel({ of, children }: { of: string; children: string }) {
  return (
    <label for={of} class="sr-only">
      {children}
    </label>
  );
}

const text = (set: (value: string) => void) => (event: JSX.TargetedEvent<HTMLInputElement>) => set(event.currentTarget.value);

export function SignInForm(props: SignInFormProps) {
  const { mode } = props;
  return (
    <div class="mx-auto mt-10 max-w-sm">
      <h1 class="mb-6 text-center text-2xl font-extrabold tracking-tight text-white">{mode === 'login' ? 'Connexion' : 'Créer un compte'}</h1>
      <div class="mb-5 flex overflow-hidden rounded border border-white/10">
        <ModeButton label="Connexion" active={mode === 'login'} onClick={() => props.onMode('login')} />
        <ModeButton label="Inscription" active={mode === 'register'} onClick={() => props.onMode('register')} />
      </div>
      <form
        class="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          props.onSubmit();
        }}
      >
        <HiddenLabel of="signin-email">Adresse e-mail</HiddenLabel>
        <input
          id="signin-email"
          type="email"
          name="email"
          autocomplete="email"
          required
          placeholder="Email"
          value={props.email}
          onInput={text(props.onEmail)}
          class={field}
        />
        {mode === 'register' && <HiddenLabel of="signin-username">Pseudo</HiddenLabel>}
        {mode === 'register' && (
          <input
            id="signin-username"
            autocomplete="username"
            type="text"
            name="username"
            required
            minLength={3}
            placeholder="Pseudo"
            value={props.username}
            onInput={text(props.onUsername)}
            class={field}
          />
        )}
        <HiddenLabel of="signin-password">Mot de passe</HiddenLabel>
        <input
          id="signin-password"
          type="password"
          autocomplete={mode === 'login' ? 'current-password' : 'new-password'}
          name="password"
          required
          minLength={8}
          placeholder="Mot de passe (8 caractères min.)"
          value={props.password}
          onInput={text(props.onPassword)}
          class={field}
        />
        <label class="flex cursor-pointer items-center gap-2 text-xs text-neutral-400">
          <input
            type="checkbox"
            name="remember"
            checked={props.remember}
            onChange={(event) => props.onRemember(event.currentTarget.checked)}
            class="size-3.5 cursor-pointer accent-accent"
          />
          Se souvenir de mon email
        </label>
        {props.error ? (
          <p role="alert" class="rounded border border-red-400/30 bg-red-400/10 px-3 py-2 text-xs text-red-400">
            {props.error}
          </p>
        ) : null}
        <Button type="submit" wide disabled={props.submitDisabled}>
          {props.submitLabel}
        </Button>
      </form>
      <p class="mt-4 text-center text-2xs text-neutral-600">Prototype — les données transitent chiffrées (HTTPS)</p>
    </div>
  );
}
