/**
 * The heading of a screen whose design shows none: read by screen readers, and where the
 * focus lands when the screen opens.
 */
export function ScreenHeading({ children }: { children: string }) {
  return <h1 class="sr-only">{children}</h1>;
}
