import { signal } from '@preact/signals';
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { gameGradients } from '../model/gradients';
import { gradientName } from '../model/gradientNames';
import { titleIndex } from '../model/search';
import { catalogue, fakeServices } from '../test/fixtures';
import { AdminView } from './AdminView';
import { SignInView } from './SignInView';
import { StoreView } from './StoreView';

afterEach(cleanup);

// The store screen over the test catalogue, fed the signals the frame hands it.
function StoreScreen({ cart, owned }: { cart: number[]; owned: number[] }) {
  return (
    <StoreView
      games={signal(catalogue)}
      titles={signal(titleIndex(catalogue))}
      cartIds={signal(new Set(cart))}
      ownedIds={signal(new Set(owned))}
      onOpen={vi.fn()}
      addToCart={vi.fn()}
    />
  );
}

const names = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.getAttribute('aria-label'));

describe('controls say what they do to which game', () => {
  it('names each card cart button after its game and state', () => {
    render(<StoreScreen cart={[7]} owned={[9]} />);
    expect([...document.querySelectorAll('article button[title]')].map((b) => b.textContent)).toEqual([
      'Ajouter Star Forge au panier',
      'Forge Tactics : déjà dans le panier',
      'Tide Runner : déjà possédé',
    ]);
    expect(screen.getByLabelText('Voir la page de Star Forge')).toBeTruthy();
  });

  it('names the admin row buttons, the tag removals and the pickers', () => {
    render(<AdminView games={catalogue} refresh={vi.fn(async () => undefined)} notify={vi.fn()} onRevoked={vi.fn()} writes={fakeServices()} />);
    expect(names('main li button, li button')).toEqual(catalogue.flatMap((game) => [`Modifier ${game.title}`, `Supprimer ${game.title}`]));
    fireEvent.click(screen.getByLabelText('Modifier Star Forge'));
    expect(screen.getByLabelText("Retirer l'étiquette Espace")).toBeTruthy();
    expect(screen.getByLabelText("Retirer l'étiquette Solo")).toBeTruthy();
    expect(screen.getByLabelText('Nouvelle étiquette')).toBeTruthy();
    const pressed = (group: string) =>
      [...screen.getByRole('group', { name: group }).querySelectorAll('[aria-pressed=true]')].map(
        (b) => b.getAttribute('aria-label') ?? b.textContent,
      );
    expect(pressed('Icône')).toEqual(['🎮']);
    expect(pressed('Dégradé')).toEqual([gradientName(gameGradients[0])]);
    fireEvent.click(screen.getByLabelText(gradientName(gameGradients[4])));
    expect(pressed('Dégradé')).toEqual([gradientName(gameGradients[4])]);
  });

  it('gives every gradient a distinct French name instead of its class names', () => {
    const all = gameGradients.map(gradientName);
    expect(new Set(all).size).toBe(gameGradients.length);
    for (const name of all) expect(name).not.toMatch(/from-|via-|to-/);
    expect(gradientName('from-sky-500 to-indigo-600')).toBe(gradientName(gameGradients[0]));
  });
});

describe('fields have labels and autocomplete', () => {
  it.each([
    [
      'login',
      [
        ['Adresse e-mail', 'email'],
        ['Mot de passe', 'current-password'],
      ],
    ],
    [
      'register',
      [
        ['Adresse e-mail', 'email'],
        ['Pseudo', 'username'],
        ['Mot de passe', 'new-password'],
      ],
    ],
  ] as const)('in the %s form', (mode, fields) => {
    render(<SignInView onLogin={vi.fn()} accounts={fakeServices()} />);
    if (mode === 'register') fireEvent.click(screen.getByText('Inscription'));
    expect(screen.getByText(mode === 'login' ? 'Connexion' : 'Inscription', { selector: 'button' }).getAttribute('aria-pressed')).toBe('true');
    for (const [label, autocomplete] of fields) {
      expect(screen.getByLabelText(label).getAttribute('autocomplete')).toBe(autocomplete);
    }
  });

  it('labels the catalogue search', () => {
    render(<StoreScreen cart={[]} owned={[]} />);
    expect(screen.getByLabelText('Rechercher un jeu par son titre').getAttribute('placeholder')).toBe('Rechercher dans le catalogue...');
  });
});
