import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useState } from 'preact/hooks';
import { LibraryView } from './LibraryView';
import { catalogue, tick } from '../test/fixtures';

/** The view with `installing` kept outside it, as the frame does. */
function Harness() {
  const [installing, setList] = useState<number[]>([]);
  return (
    <LibraryView
      games={catalogue}
      installing={installing}
      setInstalling={(id, running) => setList((list) => (running ? [...list, id] : list.filter((x) => x !== id)))}
    />
  );
}

const caption = () => screen.getByText(/Mo\/s/).textContent;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(Math, 'random').mockReturnValue(0.5); // 45 Mo/s, 3 % a tick
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('the library', () => {
  it('shows its heading and an empty state', () => {
    render(<Harness />);
    expect(screen.getByText('Bibliothèque (3)')).toBeTruthy();
    cleanup();
    render(<LibraryView games={[]} installing={[]} setInstalling={vi.fn()} />);
    expect(screen.getByText('Votre bibliothèque est vide')).toBeTruthy();
  });

  it('runs the bar to the end and brings the button back', async () => {
    render(<Harness />);
    fireEvent.click(screen.getByText('Vérifier les mises à jour'));
    expect(caption()).toBe('45.0 Mo/s · 0%');
    await tick(120 * 10);
    expect(caption()).toBe('45.0 Mo/s · 30%');
    await tick(120 * 24); // 34 ticks of 3 reach 102
    expect(screen.queryByText(/Mo\/s/)).toBeNull();
    expect(screen.getByText('Vérifier les mises à jour')).toBeTruthy();
  });

  it('restarts the bar from 0 when its game is shown again', async () => {
    render(<Harness />);
    fireEvent.click(screen.getByText('Vérifier les mises à jour'));
    await tick(120 * 5);
    expect(caption()).toBe('45.0 Mo/s · 15%');
    fireEvent.click(screen.getByText('Forge Tactics'));
    expect(screen.getByText('Vérifier les mises à jour')).toBeTruthy();
    fireEvent.click(screen.getByText('Star Forge'));
    expect(caption()).toBe('45.0 Mo/s · 0%');
  });
});
