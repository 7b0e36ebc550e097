import { useLayoutEffect, useRef, type MutableRef } from 'preact/hooks';
import { focusScreen } from '../frame/screenFocus';

const focusable = 'button:not([disabled]), [href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * Keeps the keyboard inside a modal card: the focus moves in when it opens, Tab and
 * Shift+Tab go round its controls, Escape runs `onEscape` (without one it does nothing: the
 * choice is made with the buttons). While `busy` disables every control the card itself
 * holds the focus, and the last control gets it back afterwards. On closing, the focus
 * returns where it was, or to the screen below.
 */
export function useModalFocus(card: MutableRef<HTMLElement | null>, busy: boolean, onEscape?: () => void) {
  const wasBusy = useRef(busy);

  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const element = card.current!;
    (element.querySelector<HTMLElement>('button:not([disabled])') ?? element).focus();
    return () => {
      if (before && before !== document.body && before.isConnected) before.focus();
      // Opened at start-up, with nothing focused: carry on from the screen below.
      else focusScreen();
    };
  }, []);

  useLayoutEffect(() => {
    const element = card.current!;
    if (busy) element.focus();
    else if (wasBusy.current) [...element.querySelectorAll<HTMLElement>(focusable)].pop()?.focus();
    wasBusy.current = busy;
  }, [busy]);

  return (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      if (!busy) onEscape?.();
      return;
    }
    if (event.key !== 'Tab') return;
    const controls = [...card.current!.querySelectorAll<HTMLElement>(focusable)];
    event.preventDefault();
    if (controls.length === 0) return;
    const at = controls.indexOf(document.activeElement as HTMLElement);
    const step = event.shiftKey ? -1 : 1;
    const next = at === -1 ? (event.shiftKey ? controls.length - 1 : 0) : (at + step + controls.length) % controls.length;
    controls[next].focus();
  };
}
