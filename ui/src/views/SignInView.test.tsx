import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SignInView } from './SignInView';
import type { AuthResult } from '../services/types';
import { readRememberedEmail, writeRememberedEmail } from '../services/rememberedEmail';
import { tick } from '../test/fixtures';

const KEY = 'brambledock_remember_email';
const ana = { username: 'ana', email: 'ana@example.org' };

function setup(answer: AuthResult | (() => never), onLogin = vi.fn()) {
  const call = vi.fn(async () => (typeof answer === 'function' ? answer() : answer));
  const accounts = { signIn: call, registerAccount: call, readRememberedEmail, writeRememberedEmail };
  const view = render(<SignInView onLogin={onLogin} accounts={accounts} />);
  const field = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;
  const submit = () => view.container.querySelector('button[type=submit]') as HTMLButtonElement;
  return {
    call,
    onLogin,
    field,
    submit,
    type(placeholder: string, text: string) {
      fireEvent.input(field(placeholder), { target: { value: text } });
    },
    async send() {
      fireEvent.submit(view.container.querySelector('form')!);
      await tick(0);
    },
  };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the remembered e-mail', () => {
  it.each([
    ['no key', null, '', false],
    ['an empty value', '', '', true],
    ['an address', 'ana@example.org', 'ana@example.org', true],
  ])('with %s opens with the field %j and the box ticked: %s', (_, stored, email, ticked) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    const { field } = setup({ ok: true, data: {} });
    expect(field('Email').value).toBe(email);
    expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(ticked);
  });

  it.each([
    ['ticked', true, 'ana@example.org'],
    ['unticked', false, null],
  ])('is stored after a success with the box %s, replacing an earlier one', async (_, tick, kept) => {
    localStorage.setItem(KEY, 'old@example.org');
    const s = setup({ ok: true, data: { user: ana } });
    if (!tick) fireEvent.click(screen.getByRole('checkbox'));
    s.type('Email', 'ana@example.org');
    s.type('Mot de passe (8 caractères min.)', 'password1');
    await s.send();
    expect(s.call).toHaveBeenCalledWith('ana@example.org', 'password1');
    expect(s.onLogin).toHaveBeenCalledWith(ana);
    expect(localStorage.getItem(KEY)).toBe(kept);
  });

  it('is left alone by a refusal', async () => {
    localStorage.setItem(KEY, 'old@example.org');
    const s = setup({ ok: false, data: { error: 'Identifiants invalides' } });
    s.type('Email', 'other@example.org');
    await s.send();
    expect(localStorage.getItem(KEY)).toBe('old@example.org');
    expect(screen.getByRole('alert').textContent).toBe('Identifiants invalides');
  });
});

describe('registration', () => {
  it('sends the name and signs the new user in, a success without user included', async () => {
    const s = setup({ ok: true, data: {} });
    fireEvent.click(screen.getByText('Inscription'));
    expect(screen.getByRole('heading').textContent).toBe('Créer un compte');
    expect(s.submit().textContent).toBe("S'inscrire");
    s.type('Email', 'bo@example.org');
    s.type('Pseudo', 'bo');
    s.type('Mot de passe (8 caractères min.)', 'password1');
    await s.send();
    expect(s.call).toHaveBeenCalledWith('bo@example.org', 'bo', 'password1');
    expect(s.onLogin).toHaveBeenCalledWith(null);
  });
});

describe('refusals', () => {
  it('counts retry_in down on the button, which comes back at 0', async () => {
    const s = setup({ ok: false, data: { error: 'Trop de tentatives', retry_in: 125 } });
    await s.send();
    expect(s.submit().textContent).toBe('Réessayez dans 2:05');
    expect(s.submit().disabled).toBe(true);
    await tick(1000);
    expect(s.submit().textContent).toBe('Réessayez dans 2:04');
    await tick(124_000);
    expect(s.submit().textContent).toBe('Se connecter');
    expect(s.submit().disabled).toBe(false);
    expect(screen.getByRole('alert').textContent).toBe('Trop de tentatives');
  });

  it.each([
    ['0', 0],
    ['a negative number', -5],
    ['text', '60'],
  ])('starts no countdown for retry_in as %s', async (_, retryIn) => {
    const s = setup({ ok: false, data: { error: 'x', retry_in: retryIn } });
    await s.send();
    expect(s.submit().textContent).toBe('Se connecter');
    expect(s.submit().disabled).toBe(false);
  });

  it.each([
    ['without error', { ok: false, data: {} } as AuthResult, 'Erreur inconnue'],
    ['when unreachable', { ok: false, data: { error: 'Serveur injoignable' } } as AuthResult, 'Serveur injoignable'],
  ])('shows the right text %s', async (_, answer, text) => {
    const s = setup(answer);
    await s.send();
    expect(screen.getByRole('alert').textContent).toBe(text);
  });

  it('shows "Erreur inattendue — réessayez" when handling the answer throws', async () => {
    const s = setup(
      { ok: true, data: { user: ana } },
      vi.fn(() => {
        throw new Error('boom');
      }),
    );
    await s.send();
    expect(screen.getByRole('alert').textContent).toBe('Erreur inattendue — réessayez');
    expect(s.submit().disabled).toBe(false);
  });

  it('keeps values and countdown but clears the error on a change of mode', async () => {
    const s = setup({ ok: false, data: { error: 'Non', retry_in: 90 } });
    s.type('Email', 'ana@example.org');
    s.type('Mot de passe (8 caractères min.)', 'password1');
    await s.send();
    fireEvent.click(screen.getByText('Inscription'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(s.submit().textContent).toBe('Réessayez dans 1:30');
    expect(s.field('Email').value).toBe('ana@example.org');
    expect(s.field('Mot de passe (8 caractères min.)').value).toBe('password1');
  });
});
