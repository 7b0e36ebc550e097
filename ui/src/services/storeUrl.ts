// The store server's base address. The desktop host injects the one it was built
// with; outside the host (vite dev) the build-time variable serves.
export function storeBaseUrl(): string {
  return window.__BRAMBLEDOCK__?.storeUrl ?? import.meta.env.VITE_STORE_URL ?? 'http://127.0.0.1:8787';
}
