export function CartView(_props: Record<string, unknown>) {
  return null;
}
