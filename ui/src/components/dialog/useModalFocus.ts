import { useLayoutEffect, useRef, type MutableRef } from 'preact/hooks';
import { focusScreen } from '../frame/screenFocus';

const focusable = 'button:not([disabled]), [href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * Keeps the keyboard inside a modal card: the focus moves in when it opens, Tab and
 * Shift+Tab go round its controls, Escape runs `onEscape` (without one it does nothing: the
 * choice is made with the buttons). While `busy` disables every control the card itself
 * holds the focus, and the control marked `data-resumes-focus` (else the last one) gets it
 * back afterwards. On closing, the focus
 * returns to the element with the id `returnTo`, else where it was, else to the screen
 * below. (The frame turns inert as a dialog opens, which takes the focus away from the
 * control that opened it before the card is drawn: that control is named by its id.)
 */
export function useModalFocus(card: MutableRef<HTMLElement | null>, busy: boolean, onEscape?: () => void, returnTo?: string) {
  const wasBusy = useRef(busy);

  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const element = card.current!;
    (element.querySelector<HTMLElement>('button:not([disabled])') ?? element).focus();
    return () => {
      // The frame below is inert until the card is gone, and an inert control takes no focus:
      // the focus goes back once this drawing is over.
      setTimeout(() => {
        const opener = returnTo ? document.getElementById(returnTo) : null;
        if (opener) opener.focus();
        else if (before && before !== document.body && before.isConnected) before.focus();
        // Opened at start-up, with nothing focused: carry on from the screen below.
        else focusScreen();
      }, 0);
    };
  }, []);

  useLayoutEffect(() => {
    const element = card.current!;
    if (busy) element.focus();
    else if (wasBusy.current)
      (element.querySelector<HTMLElement>('[data-resumes-focus]') ?? [...element.querySelectorAll<HTMLElement>(focusable)].pop())?.focus();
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
