import { computed, signal } from '@preact/signals';

/** The ids in the cart, in the order they were added. */
export function createCartStore() {
  const cart = signal<number[]>([]);
  const cartIds = computed(() => new Set(cart.value));
  const cartCount = computed(() => cart.value.length);
  return { cart, cartIds, cartCount };
}

export type CartStore = ReturnType<typeof createCartStore>;
