// Helpers for driving the store interface's screens: find by visible text, type into
// fields, wait for notices, and keep screenshots for the documentation.
import fs from 'node:fs';
import path from 'node:path';

import { run } from './command.js';
import { paths, repoRoot } from './paths.js';
import { waitFor } from './webdriver.js';

/** Waits until the page's visible text contains `text`, and returns that text. */
export function waitForText(session, text, { timeout = 15000 } = {}) {
  return waitFor(
    async () => {
      const body = await session.bodyText();
      return body.includes(text) && body;
    },
    { timeout, what: `"${text}" on screen` },
  );
}

/** Waits until the page's visible text no longer contains `text`. */
export function waitForNoText(session, text, { timeout = 15000 } = {}) {
  return waitFor(async () => !(await session.bodyText()).includes(text), { timeout, what: `"${text}" to go` });
}

/** Clicks the element (by default a button) whose visible text is exactly `text`. */
export async function press(session, text, css = 'button') {
  const element = await waitFor(() => session.findByText(text, css), { what: `"${text}" among ${css}` });
  await session.click(element);
}

/** Clicks the element that `script` returns, once it returns one; `what` names it in a time-out. */
export async function pressFound(session, what, script, ...args) {
  const element = await waitFor(() => session.findByScript(script, ...args), { what });
  await session.click(element);
}

/** Types `text` into the first element matching `css`, after emptying it. */
export async function type(session, css, text) {
  const element = await waitFor(() => session.find(css), { what: css });
  await session.command('POST', `/element/${element}/clear`, {});
  if (text !== '') await session.command('POST', `/element/${element}/value`, { text });
  return element;
}

/** The text of the toast on screen, or null. The notices' region is there empty between notices. */
export function toastText(session) {
  return session.execute("const text = document.querySelector('[role=status]')?.innerText; return text ? text : null;");
}

/** Waits for the toast to read exactly `text` (line breaks around it aside). */
export function waitForToast(session, text, { timeout = 15000 } = {}) {
  return waitFor(async () => (await toastText(session))?.trim() === text, { timeout, what: `the notice "${text}"` });
}

/** What the update dialog reads (its visible text), or null while there is none. */
export function dialogText(session) {
  return session.execute("return document.querySelector('[role=dialog]')?.innerText ?? null;");
}

/** The update dialog's buttons as [text, disabled] pairs. */
export function dialogButtons(session) {
  return session.execute("return [...document.querySelectorAll('[role=dialog] button')].map((b) => [b.innerText.trim(), b.disabled]);");
}

/** The side bar's entries as the user reads them, e.g. ["Boutique", "Bibliothèque", "Panier2"]. */
/**
 * Asks the host to install the offered update the way the dialog does and resolves with
 * the host's refusal text, or 'installed' when it went through.
 */
export function installRefusal(session) {
  return session.executeAsync(`
    const done = arguments[0];
    const bridge = window.__BRAMBLE_INTERNALS__;
    bridge.invoke('plugin:updater|check')
      .then((offer) => bridge.invoke('plugin:updater|download_and_install', { rid: offer.rid, onEvent: new bridge.Channel() }))
      .then(() => done('installed'), (e) => done(String(e)));
  `);
}

export function sideEntries(session) {
  return session.execute("return [...document.querySelectorAll('nav button')].map((b) => b.innerText.replace(/\\s+/g, ''));");
}

/** Opens a side-bar entry by its label. */
export function openEntry(session, label) {
  return pressFound(
    session,
    `the side-bar entry ${label}`,
    "return [...document.querySelectorAll('nav button')].find((b) => b.innerText.trim().startsWith(arguments[0])) ?? null;",
    label,
  );
}

/**
 * Saves what the window shows under docs/screenshots/, when BRAMBLEDOCK_E2E_SCREENSHOTS is
 * set; ordinary runs leave the committed pictures alone.
 */
export async function keepScreenshot(session, name) {
  if (!process.env.BRAMBLEDOCK_E2E_SCREENSHOTS) return;
  // Let colour transitions (150 ms) settle first.
  await new Promise((resolve) => setTimeout(resolve, 400));
  const dir = path.join(repoRoot, 'docs/screenshots');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, name), await session.screenshot());
}

/**
 * Runs a brambledock-store command against the store's database; `stdin` is its input.
 * `args` start with the command's words ("user", "add" or "publish"), then its options.
 */
export function storeCommand(store, args, stdin = '') {
  const words = args.findIndex((arg) => arg.startsWith('--'));
  const at = words === -1 ? args.length : words;
  return run(paths.storeBinary, [...args.slice(0, at), '--db', store.db, ...args.slice(at)], { stdin });
}

/** Creates an account on the store from its command line. */
export function addUser(store, { email, username, password, admin = false }) {
  return storeCommand(store, ['user', 'add', '--email', email, '--username', username, ...(admin ? ['--admin'] : [])], `${password}\n`);
}

/** A fresh reference store with one account, and the program showing its catalogue, signed out. */
export async function launchWithAccount(referenceStore, launch, account) {
  const store = await referenceStore();
  await addUser(store, account);
  const { session } = await launch({ storeUrl: store.url });
  await waitForText(session, '(14 jeux)');
  return { store, session };
}

/** Fills the sign-in form and sends it. */
export async function signIn(session, email, password) {
  await waitForText(session, 'Se souvenir de mon email');
  await type(session, 'input[name=email]', email);
  await type(session, 'input[name=password]', password);
  await press(session, 'Se connecter', 'form button');
}

/** Opens the signed-in user's menu from the top bar. */
export function openUserMenu(session, username) {
  return pressFound(
    session,
    `the user area of ${username}`,
    "return [...document.querySelectorAll('header button')].find((b) => b.innerText.includes(arguments[0])) ?? null;",
    username,
  );
}

/**
 * Starts the program once against the running store, so that it keeps a local copy of the
 * catalogue, then stops the store and starts the program again on the same data: the second
 * program (returned) opens with the store gone.
 */
export async function launchWithStoreGone(store, launch) {
  const first = await launch({ storeUrl: store.url });
  await waitForText(first.session, 'En ligne');
  const code = await first.close();
  if (code !== 0) throw new Error(`the first program ended with ${code}`);
  await store.close();
  return launch({ storeUrl: store.url, dataHome: first.dataHome });
}
