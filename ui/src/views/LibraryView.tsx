export function LibraryView(_props: Record<string, unknown>) {
  return null;
}
