// Texts built from numbers, outside prices (formatPrice lives in model/price).

/** The shortest decimal form that reads back as the same number: 12.5, 8, 93. */
export const shortNumber = (value: number) => String(value);

/** A fraction as a whole per cent, halves upwards: 0.125 -> 13. */
export const percent = (fraction: number) => Math.floor(fraction * 100 + 0.5);

/** Seconds as m:ss: 90 -> "1:30", 5 -> "0:05". */
export function minutesSeconds(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  return `${minutes}:${String(seconds % 60).padStart(2, '0')}`;
}
