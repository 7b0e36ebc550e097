import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UpdateDialog } from './UpdateDialog';

const info = (notes: string) => ({ version: '0.2.0', notes, downloadAndInstall: async () => undefined });

function show(notes: string, installing = false) {
  const onClose = vi.fn();
  const onInstall = vi.fn();
  const view = render(<UpdateDialog info={info(notes)} installing={installing} onClose={onClose} onInstall={onInstall} />);
  const button = (text: string) => screen.getByText(text).closest('button') as HTMLButtonElement;
  return { view, onClose, onInstall, button };
}

function showSkippable({ critical = false, installing = false } = {}) {
  const onSkip = vi.fn();
  render(<UpdateDialog info={{ ...info(''), critical }} installing={installing} onClose={vi.fn()} onInstall={vi.fn()} onSkip={onSkip} />);
  const names = screen.getAllByRole('button').map((b) => [b.textContent, (b as HTMLButtonElement).disabled]);
  return { onSkip, names };
}

afterEach(cleanup);

describe('UpdateDialog', () => {
  it('offers the version with its texts, and each button calls its handler', () => {
    const { onClose, onInstall, button } = show('');
    expect(screen.getByRole('dialog').textContent).toBe('Mise à jour disponible 🎉La version 0.2.0 est disponible.Plus tardMettre à jour');
    fireEvent.click(button('Plus tard'));
    fireEvent.click(button('Mettre à jour'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onInstall).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['no notes', '', null],
    ['one line', 'Corrections', 'Corrections'],
    ['several lines', 'Nouveautés :\n- un\n- deux', 'Nouveautés :\n- un\n- deux'],
  ])('shows a notes box for %s only when there are notes, line breaks kept', (_, notes, shown) => {
    const { view } = show(notes);
    const box = view.container.querySelector('.whitespace-pre-line');
    expect(box?.textContent ?? null).toBe(shown);
  });

  it('disables both buttons while installing and says so', () => {
    const { button } = show('', true);
    expect(button('Plus tard').disabled).toBe(true);
    expect(button('Installation...').disabled).toBe(true);
    expect(screen.queryByText('Mettre à jour')).toBeNull();
  });

  it('ignores clicks on the dimming layer', () => {
    const { view, onClose, onInstall } = show('');
    fireEvent.click(view.container.firstElementChild!);
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect(onInstall).not.toHaveBeenCalled();
  });

  it.each([
    ['before the first event', null, '0,0 Mo', '0'],
    ['with a known size', { received: 12_345_678, total: 29_000_000 }, '42 % · 12,3 / 29,0 Mo', '42'],
    ['without a size', { received: 1_500_000, total: null }, '1,5 Mo', '0'],
  ])('shows the download progress under the buttons while installing, %s', (_, progress, figures, width) => {
    const view = render(<UpdateDialog info={info('')} installing={true} progress={progress} onClose={vi.fn()} onInstall={vi.fn()} />);
    const bar = screen.getByTestId('update-progress');
    expect(bar.textContent?.replace(/\u202f|\u00a0/g, ' ')).toBe(figures);
    expect((bar.querySelector('.bg-accent') as HTMLElement).style.width).toBe(`${width}%`);
    view.unmount();
  });

  it('shows no progress while the offer waits', () => {
    show('');
    expect(screen.queryByTestId('update-progress')).toBeNull();
  });

  it('offers "Ignorer cette version" after the two buttons, as a button of the same look', () => {
    const { onSkip, names } = showSkippable();
    expect(names).toEqual([
      ['Plus tard', false],
      ['Mettre à jour', false],
      ['Ignorer cette version', false],
    ]);
    const skip = screen.getByRole('button', { name: 'Ignorer cette version' });
    expect(skip.className).toBe(screen.getByRole('button', { name: 'Plus tard' }).className);
    fireEvent.click(skip);
    expect(onSkip).toHaveBeenCalledTimes(1);
  });

  it('has no "Ignorer cette version" for a critical release, and disables it while installing', () => {
    expect(showSkippable({ critical: true }).names).toEqual([
      ['Plus tard', false],
      ['Mettre à jour', false],
    ]);
    cleanup();
    expect(showSkippable({ installing: true }).names).toEqual([
      ['Plus tard', true],
      ['Installation...', true],
      ['Ignorer cette version', true],
    ]);
  });
});
