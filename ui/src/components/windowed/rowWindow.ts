/** The rows of a list to draw: [first, end) in row numbers. */
export interface RowWindow {
  first: number;
  end: number;
}

/**
 * The rows of fixed `pitch` (row height plus gap) that meet the visible band, plus a
 * margin of `screens` bands' worth of rows above and below, so scrolling by a screen
 * at a time never shows a gap. `top` is where the band starts in the list's own coordinates
 * (negative while the list starts lower down), `height` the band's height.
 */
export function rowWindow(rows: number, pitch: number, top: number, height: number, screens = 1): RowWindow {
  const margin = Math.max(2, Math.ceil((screens * height) / pitch));
  const first = Math.min(rows, Math.max(0, Math.floor(Math.max(0, top) / pitch) - margin));
  const end = Math.min(rows, Math.ceil(Math.max(0, top + height) / pitch) + margin);
  return { first, end: Math.max(first, end) };
}
