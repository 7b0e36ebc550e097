import { useLayoutEffect, useRef, useState, type MutableRef } from 'preact/hooks';
import { rowWindow, type RowWindow } from './rowWindow';

// Without layout (before the first paint, or in tests) the band is taken as this tall.
const UNKNOWN_HEIGHT = 1200;

function scrollingParent(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return null;
}

/**
 * The rows of a list with fixed-pitch rows that can be seen in its scrolling parent,
 * kept up to date on scroll and resize. Returns a ref for the list's element and the
 * window; it changes only when the rows to draw change.
 */
export function useRowWindow(rows: number, pitch: number): [MutableRef<HTMLDivElement | null>, RowWindow] {
  const list = useRef<HTMLDivElement | null>(null);
  const [shown, setShown] = useState<RowWindow>(() => rowWindow(rows, pitch, 0, UNKNOWN_HEIGHT));

  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    const scroller = scrollingParent(element);
    const measure = () => {
      const height = scroller?.clientHeight || UNKNOWN_HEIGHT;
      const top = scroller ? scroller.getBoundingClientRect().top - element.getBoundingClientRect().top : 0;
      const next = rowWindow(rows, pitch, top, height);
      setShown((now) => (now.first === next.first && now.end === next.end ? now : next));
    };
    measure();
    if (!scroller) return;
    scroller.addEventListener('scroll', measure, { passive: true });
    const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    resized?.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', measure);
      resized?.disconnect();
    };
  }, [rows, pitch]);

  return [list, { first: Math.min(shown.first, rows), end: Math.min(shown.end, rows) }];
}
