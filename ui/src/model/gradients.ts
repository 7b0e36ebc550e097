import names from './gameGradients.json';

/**
 * The eight backdrops a game can be drawn on; the first is the default. Kept in a JSON
 * file so that the catalogue benchmark draws its generated games on the same ones.
 */
export const gameGradients: readonly string[] = names;

// The backdrop of each `color` text: towards the bottom-right corner, mixed in OKLab,
// from the first stop through the second at 50 % to black. A Map, not an object: the
// text comes from the store, and "constructor" or "__proto__" must find nothing.
const stops = new Map<string, readonly [string, string]>([
  [gameGradients[0], ['oklch(35.9% 0.144 278.697)', 'oklch(38.1% 0.176 304.987)']],
  [gameGradients[1], ['oklch(41.4% 0.112 45.904)', 'oklch(26.8% 0.007 34.298)']],
  [gameGradients[2], ['oklch(45% 0.085 224.283)', 'oklch(37.9% 0.146 265.522)']],
  [gameGradients[3], ['oklch(38.6% 0.063 188.416)', 'oklch(20.8% 0.042 265.755)']],
  [gameGradients[4], ['oklch(45.3% 0.124 130.933)', 'oklch(39.3% 0.095 152.535)']],
  [gameGradients[5], ['oklch(41% 0.159 10.272)', 'oklch(39.6% 0.141 25.723)']],
  [gameGradients[6], ['oklch(40.1% 0.17 325.612)', 'oklch(40.8% 0.153 2.432)']],
  [gameGradients[7], ['oklch(44.3% 0.11 240.79)', 'oklch(20.8% 0.042 265.755)']],
]);

/** The CSS gradient of a game's `color`; any other text gets the default backdrop. */
export function gradientFor(color: string): string {
  const [from, via] = stops.get(color) ?? stops.get(gameGradients[0])!;
  return `linear-gradient(to bottom right in oklab, ${from} 0%, ${via} 50%, #000 100%)`;
}

export const backdrop = (color: string) => ({ backgroundImage: gradientFor(color) });
