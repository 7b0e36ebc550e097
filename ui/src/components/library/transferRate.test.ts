import { describe, expect, it } from 'vitest';
import { bytesPerSecond, observe, RATE_TICK_MS, startRate, type TransferRate, transferPhase } from './transferRate';

/** Feeds `counts` (bytes done, one every `every` ms from 0) and ticks in between; answers the rate at the end. */
function fed(counts: number[], every: number, ticksAfter = 0): { rate: TransferRate; now: number } {
  let rate = startRate(0, 0);
  let now = 0;
  for (const done of counts) {
    for (let t = RATE_TICK_MS; t < every; t += RATE_TICK_MS) rate = observe(rate, rate.samples.at(-1)!.done, now + t);
    now += every;
    rate = observe(rate, done, now);
  }
  for (let n = 0; n < ticksAfter; n += 1) {
    now += RATE_TICK_MS;
    rate = observe(rate, counts.at(-1) ?? 0, now);
  }
  return { rate, now };
}

describe('the counted speed', () => {
  it.each<[string, number[], number, number, number | null, string]>([
    ['half a second in', [50_000], 500, 0, null, 'starting'],
    ['a steady 1 Mo/s', [1e6, 2e6, 3e6, 4e6, 5e6], 1000, 0, 1e6, 'running'],
    ['a speed that halved three seconds ago', [2e6, 4e6, 6e6, 6.5e6, 7e6, 7.5e6], 1000, 0, 0.5e6, 'running'],
    ['one second without a byte', [1e6, 2e6, 3e6, 4e6], 1000, 2, 2e6 / 3, 'running'],
    ['three seconds without a byte', [1e6, 2e6, 3e6, 4e6], 1000, 6, 0, 'stalled'],
    ['no byte from the start', [], 1000, 6, 0, 'stalled'],
  ])('%s', (_, counts, every, ticks, expected, phase) => {
    const { rate, now } = fed(counts, every, ticks);
    const speed = bytesPerSecond(rate, now);
    if (expected === null) expect(speed).toBeNull();
    else expect(speed).toBeCloseTo(expected, 0);
    expect(transferPhase(rate, false, now)).toBe(phase);
  });

  it('keeps no more than the window, and starts over when the count goes back', () => {
    const { rate, now } = fed(
      Array.from({ length: 100 }, (_, n) => (n + 1) * 1e5),
      100,
    );
    expect(rate.samples.length).toBeLessThanOrEqual(32);
    const again = observe(rate, 0, now + 100);
    expect(bytesPerSecond(again, now + 100)).toBeNull();
    expect(transferPhase(again, true, now + 100)).toBe('paused');
  });
});
