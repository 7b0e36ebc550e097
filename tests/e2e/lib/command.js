// Runs a command of the harness (the store's command line, minisign, cmake, sqlite3) to its end.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

import { repoRoot } from './paths.js';

/**
 * Resolves with the command's output (standard and error output together); rejects with its
 * output when it fails. `stdin` is its input, `log` a file that also keeps the output.
 * @param {string} command
 * @param {string[]} args
 * @param {{ cwd?: string, log?: string, stdin?: string }} [options]
 * @returns {Promise<string>}
 */
export function run(command, args, { cwd = repoRoot, log, stdin } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd, stdio: [stdin === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe'] });
    let output = '';
    const keep = (chunk) => {
      output += chunk;
      if (log) fs.appendFileSync(log, chunk);
    };
    child.stdout.on('data', keep);
    child.stderr.on('data', keep);
    child.on('error', reject);
    child.on('exit', (code) =>
      code === 0 ? resolve(output) : reject(new Error(`${command} ${args.join(' ')}: exit ${code}\n${output.slice(-4000)}`)),
    );
    if (stdin !== undefined) child.stdin.end(stdin);
  });
}
