/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Store server base address for running the interface outside the desktop host. */
  readonly VITE_STORE_URL?: string;
}

interface Window {
  /** Set by the desktop host before the page's own scripts run. */
  __BRAMBLEDOCK__?: { readonly storeUrl?: string };
}
