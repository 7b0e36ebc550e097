import { gameGradients } from './gradients';

// What each backdrop looks like, said in words: the pickers are named by their colours,
// not by the class names the store keeps. A Map, like the backdrops themselves: the
// text comes from the store and must not find an object's built-in members.
const names = new Map<string, string>([
  [gameGradients[0], 'Indigo, violet et noir'],
  [gameGradients[1], 'Ambre, brun pierre et noir'],
  [gameGradients[2], 'Cyan, bleu et noir'],
  [gameGradients[3], 'Sarcelle, ardoise et noir'],
  [gameGradients[4], 'Vert citron, vert et noir'],
  [gameGradients[5], 'Framboise, rouge et noir'],
  [gameGradients[6], 'Fuchsia, rose et noir'],
  [gameGradients[7], 'Bleu ciel, ardoise et noir'],
]);

/** The French name of a backdrop; an unknown one is named after the default backdrop it gets. */
export function gradientName(color: string): string {
  return names.get(color) ?? names.get(gameGradients[0])!;
}
