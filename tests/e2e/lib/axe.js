// Runs axe-core (the npm package) in the real window: its source is handed to the page
// through WebDriver, then it checks the document as the user sees it at that moment.
import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const source = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/** Impacts that fail a screen; "moderate" and "minor" are printed but let through. */
export const blocking = ['serious', 'critical'];

/** The violations on screen now: [{ id, impact, help, targets }]. */
export async function axeViolations(session) {
  const present = await session.execute('return typeof window.axe === "object";');
  // Inside the script's function `var axe` is local: hand it to the window.
  if (!present) await session.execute(`${source}\nwindow.axe = axe;\nreturn true;`);
  const answer = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.axe
      .run(document, { resultTypes: ['violations'] })
      .then((result) => done(result.violations.map((v) => ({
        id: v.id, impact: v.impact, help: v.help, targets: v.nodes.map((n) => n.target.join(' ')),
      }))))
      .catch((error) => done({ error: String(error) }));
  `);
  if (answer?.error) throw new Error(`axe-core failed: ${answer.error}`);
  return answer;
}

/**
 * Checks one screen: prints how many violations of each impact it has and returns the
 * blocking ones, so that a journey can list every screen before it fails.
 */
export async function auditScreen(session, screen) {
  const violations = await axeViolations(session);
  const byImpact = {};
  for (const v of violations) byImpact[v.impact] = (byImpact[v.impact] ?? 0) + 1;
  const detail = violations.map((v) => `${v.id} (${v.impact}, ${v.targets.length})`).join(', ');
  console.log(`axe ${screen}: ${violations.length} violation(s) ${JSON.stringify(byImpact)}${detail ? ` — ${detail}` : ''}`);
  return violations.filter((v) => blocking.includes(v.impact)).map((v) => `${screen}: ${v.id} ${v.help} at ${v.targets.join(' | ')}`);
}
