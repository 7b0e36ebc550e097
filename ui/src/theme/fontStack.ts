// The text font, looked up once. WebKit resolves a font list anew for every size and
// weight the page uses, asking the system for each family in turn until one is there:
// with six families that exist only on other systems before the one found, a screen's
// first frame spent half a second in those lookups. The list is cut, at start, to the
// families this system has (plus everything from the generic family on, which only
// serves characters the text font lacks), so every text is drawn in the very same font.

const GENERIC = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'ui-sans-serif']);

/** The families of a CSS font list, as written (quotes kept), split at the commas outside quotes. */
export function fontFamilies(list: string): string[] {
  const families: string[] = [];
  let current = '';
  let quote = '';
  for (const char of list) {
    if (quote) {
      if (char === quote) quote = '';
    } else if (char === '"' || char === "'") {
      quote = char;
    } else if (char === ',') {
      families.push(current.trim());
      current = '';
      continue;
    }
    current += char;
  }
  families.push(current.trim());
  return families.filter((family) => family !== '');
}

/**
 * The list without the families before the generic one that `installed` says are
 * missing; the generic family and those after it stay as they are. Null when nothing
 * would change.
 */
export function presentFontList(list: string, installed: (family: string) => boolean): string | null {
  const families = fontFamilies(list);
  const generic = families.findIndex((family) => GENERIC.has(family.toLowerCase()));
  const named = generic < 0 ? families : families.slice(0, generic);
  const kept = named.filter(installed);
  if (kept.length === named.length) return null;
  return [...kept, ...families.slice(named.length)].join(', ');
}

const SAMPLE = 'mmmmmmmmmmlli WwQq 0123';

/**
 * Whether the system draws `family`: text in it, falling back on a generic family, is
 * measured against the generic family alone, for two generic families of unlike widths
 * (a font could match one of them by chance, not both). A name the canvas does not take
 * counts as drawn: the list keeps it.
 */
function drawsFamily(context: CanvasRenderingContext2D, family: string): boolean {
  return ['monospace', 'serif'].some((generic) => {
    context.font = `72px ${generic}`;
    const genericFont = context.font;
    const alone = context.measureText(SAMPLE).width;
    context.font = `72px ${family}, ${generic}`;
    return context.font === genericFont || context.measureText(SAMPLE).width !== alone;
  });
}

/** Cuts the page's `--font-sans` list to the families this system has; once, before drawing. */
export function settleTextFont(root: HTMLElement = document.documentElement): void {
  const list = getComputedStyle(root).getPropertyValue('--font-sans').trim();
  if (!list) return;
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = document.createElement('canvas').getContext('2d');
  } catch {
    // No canvas: the list stays whole.
  }
  if (!context) return;
  const shorter = presentFontList(list, (family) => drawsFamily(context, family));
  if (shorter) root.style.setProperty('--font-sans', shorter);
}
