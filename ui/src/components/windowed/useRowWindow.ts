import { useLayoutEffect, useRef, useState, type MutableRef } from 'preact/hooks';
import { rowWindow, type RowWindow } from './rowWindow';

// Without layout (before the first paint, or in tests) the band is taken as tall as the
// window, or as this when there is none: a guess too tall draws rows that the first
// measure then takes away again.
const UNKNOWN_HEIGHT = 1200;
const guessedHeight = () => (typeof window !== 'undefined' && window.innerHeight) || UNKNOWN_HEIGHT;

function scrollingParent(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return null;
}

/**
 * A focused row about to leave the page would drop the focus to the body, and the next
 * Tab would start again from the top of the window: the list itself holds it instead,
 * so Tab goes on with the rows drawn then. Rows are told apart by where they sit.
 */
function holdFocus(list: HTMLElement, next: RowWindow, pitch: number) {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || active === list || !list.contains(active)) return;
  const row = Math.floor((active.getBoundingClientRect().top - list.getBoundingClientRect().top) / pitch);
  if (row >= next.first && row < next.end) return;
  list.tabIndex = -1;
  list.focus({ preventScroll: true });
}

/**
 * The rows of a list with fixed-pitch rows that can be seen in its scrolling parent,
 * kept up to date on scroll and resize. Returns a ref for the list's element and the
 * window; it changes only when the rows to draw change. `screens` sets the margin.
 */
export function useRowWindow(rows: number, pitch: number, screens = 1): [MutableRef<HTMLDivElement | null>, RowWindow] {
  const list = useRef<HTMLDivElement | null>(null);
  const [shown, setShown] = useState<RowWindow>(() => rowWindow(rows, pitch, 0, guessedHeight(), screens));
  const drawn = useRef(shown);

  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    // Looked up until found: before the style sheet applies, nothing scrolls yet.
    let scroller: HTMLElement | null = null;
    const measure = () => {
      scroller ??= scrollingParent(element);
      const height = scroller?.clientHeight || guessedHeight();
      const top = scroller ? scroller.getBoundingClientRect().top - element.getBoundingClientRect().top : 0;
      const next = rowWindow(rows, pitch, top, height, screens);
      const now = drawn.current;
      if (now.first === next.first && now.end === next.end) return;
      holdFocus(element, next, pitch);
      drawn.current = next;
      setShown(next);
    };
    measure();
    // Scroll events do not bubble; caught on the way down, they come from any scroller.
    document.addEventListener('scroll', measure, { capture: true, passive: true });
    window.addEventListener('resize', measure);
    // Tab scrolls a row into sight only after its focus event, and the scroll event can
    // come several frames later: the next Tab must find the rows below already drawn.
    let pending: ReturnType<typeof setTimeout> | undefined;
    const measureSoon = () => {
      clearTimeout(pending);
      pending = setTimeout(measure);
    };
    element.addEventListener('focusin', measureSoon);
    return () => {
      clearTimeout(pending);
      element.removeEventListener('focusin', measureSoon);
      document.removeEventListener('scroll', measure, { capture: true });
      window.removeEventListener('resize', measure);
    };
  }, [rows, pitch, screens]);

  // Until the next measure, a list that shrank keeps within its rows.
  return [list, { first: Math.min(shown.first, rows), end: Math.min(shown.end, rows) }];
}
