export function AdminView(_props: Record<string, unknown>) {
  return null;
}
