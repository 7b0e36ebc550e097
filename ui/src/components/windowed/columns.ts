import { useEffect, useMemo, useState } from 'preact/hooks';

/** Whether the window is at least `width` wide, followed as it is resized. */
export function useWideWindow(width: string): boolean {
  const query = useMemo(() => (typeof matchMedia === 'function' ? matchMedia(`(min-width: ${width})`) : null), [width]);
  const [wide, setWide] = useState(query?.matches ?? true);
  useEffect(() => {
    if (!query) return;
    const changed = () => setWide(query.matches);
    query.addEventListener('change', changed);
    return () => query.removeEventListener('change', changed);
  }, [query]);
  return wide;
}
