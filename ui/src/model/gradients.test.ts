import { describe, expect, it } from 'vitest';
import { gameGradients, gradientFor } from './gradients';

describe('gradientFor', () => {
  const fallback = gradientFor(gameGradients[0]);

  it('gives each of the eight colours its own backdrop', () => {
    expect(new Set(gameGradients.map(gradientFor)).size).toBe(8);
  });

  // Texts that an object lookup would answer with a built-in member.
  it.each(['constructor', '__proto__', 'toString', 'hasOwnProperty', 'valueOf', '', 'from-black'])('draws %j on the default backdrop', (color) => {
    expect(gradientFor(color)).toBe(fallback);
  });
});
