import { computed, signal } from '@preact/signals';

/** The ids in the cart, in the order they were added. */
export function createCartStore() {
  const items = signal<number[]>([]);
  const ids = computed(() => new Set(items.value));
  const count = computed(() => items.value.length);
  return { items, ids, count };
}

export type CartStore = ReturnType<typeof createCartStore>;
