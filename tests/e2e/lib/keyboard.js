// Drives the window from the keyboard alone, with WebDriver key actions (no clicks).
import { waitFor } from './webdriver.js';

export const KEY = {
  tab: '\uE004',
  enter: '\uE007',
  escape: '\uE00C',
  shift: '\uE008',
  control: '\uE009',
  end: '\uE010',
  backspace: '\uE003',
  arrowDown: '\uE015',
};

/** Presses each of `keys` in turn (a key is a character or a KEY value); `held` stay down meanwhile. */
export function pressKeys(session, keys, held = []) {
  const actions = [];
  for (const key of held) actions.push({ type: 'keyDown', value: key });
  for (const key of keys) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
  for (const key of [...held].reverse()) actions.push({ type: 'keyUp', value: key });
  return session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

/** Types `text` into whatever has the focus. */
export function typeKeys(session, text) {
  return pressKeys(session, [...text]);
}

/** A description of the focused element: its tag, name and text, and where it sits. */
export function focused(session) {
  return session.execute(`
    const e = document.activeElement;
    return e && {
      tag: e.tagName.toLowerCase(),
      label: e.getAttribute('aria-label'),
      text: (e.innerText ?? '').trim(),
      id: e.id,
      type: e.getAttribute('type'),
      inDialog: !!e.closest('[role=dialog]'),
      inNav: !!e.closest('nav'),
    };
  `);
}

/**
 * Presses Tab (Shift+Tab when `backwards`) until the focused element satisfies `wanted`;
 * fails after `limit` presses. Returns the focused element's description.
 */
export async function tabTo(session, what, wanted, { backwards = false, limit = 60 } = {}) {
  for (let n = 0; n < limit; n++) {
    const now = await focused(session);
    if (now && wanted(now)) return now;
    await pressKeys(session, [KEY.tab], backwards ? [KEY.shift] : []);
  }
  throw new Error(`Tab never reached ${what} (last: ${JSON.stringify(await focused(session))})`);
}

/** Waits until the focused element satisfies `wanted`. */
export function waitForFocus(session, what, wanted) {
  return waitFor(
    async () => {
      const now = await focused(session);
      return now && wanted(now) ? now : null;
    },
    { what: `the focus on ${what}` },
  );
}
