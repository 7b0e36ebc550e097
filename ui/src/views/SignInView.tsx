import { useLayoutEffect, useState } from 'preact/hooks';
import type { AccountCalls } from '../state/store';
import { userIn, type User } from '../model/user';
import { SignInForm, type Mode } from '../components/signin/SignInForm';
import { refusalText, retrySeconds, submitLabel } from './signIn';

export interface SignInViewProps {
  onLogin: (user: User | null) => void;
  accounts: AccountCalls;
}

export function SignInView({ onLogin, accounts }: SignInViewProps) {
  // Read once when the screen is shown.
  const [remembered] = useState(accounts.readRememberedEmail);
  const [mode, setMode] = useState<Mode>('login');
  const [email, setEmail] = useState(remembered ?? '');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(remembered !== null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [retry, setRetry] = useState(0);

  const counting = retry > 0;
  // Started as soon as the value turns positive, not after the next paint.
  useLayoutEffect(() => {
    if (!counting) return;
    const timer = setInterval(() => setRetry((left) => Math.max(0, left - 1)), 1000);
    return () => clearInterval(timer);
  }, [counting]);

  async function submit() {
    if (busy || counting) return;
    setError(null);
    setRetry(0);
    setBusy(true);
    try {
      const result = mode === 'login' ? await accounts.signIn(email, password) : await accounts.registerAccount(email, username, password);
      if (result.ok) {
        accounts.writeRememberedEmail(remember ? email : null);
        onLogin(userIn(result.data));
      } else {
        setError(refusalText(result.data));
        setRetry(retrySeconds(result.data));
      }
    } catch {
      setError('Erreur inattendue — réessayez');
    } finally {
      setBusy(false);
    }
  }

  return (
    <SignInForm
      mode={mode}
      email={email}
      username={username}
      password={password}
      remember={remember}
      error={error}
      submitLabel={submitLabel(mode, busy, retry)}
      submitDisabled={busy || counting}
      onMode={(next) => {
        setMode(next);
        setError(null);
      }}
      onEmail={setEmail}
      onUsername={setUsername}
      onPassword={setPassword}
      onRemember={setRemember}
      onSubmit={() => void submit()}
    />
  );
}
