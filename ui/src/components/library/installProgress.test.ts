import { describe, expect, it } from 'vitest';
import { installCaption, installSpeed, nextProgress } from './installProgress';

describe('install progress', () => {
  it('steps by at least 1 and less than 5, at a speed in [25, 65)', () => {
    expect([nextProgress(10, 0), nextProgress(10, 0.999999)]).toEqual([11, expect.closeTo(14.999996, 5)]);
    expect([installSpeed(0), installSpeed(0.999999)]).toEqual([25, expect.closeTo(64.99996, 4)]);
  });

  it.each([
    [0, 43.72, '43.7 Mo/s · 0%'],
    [12.49, 25, '25.0 Mo/s · 12%'],
    [12.5, 25, '25.0 Mo/s · 13%'],
    [99.5, 64.96, '65.0 Mo/s · 100%'], // still running: the bar completes at 100, not at 99.5
    [100, 30, 'Installé ✓'],
  ])('progress %s at %s Mo/s reads %j', (progress, speed, caption) => {
    expect(installCaption(progress, speed)).toBe(caption);
  });
});
