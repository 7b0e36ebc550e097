// Launches the real brambledock through WebKitWebDriver and hands back a session that
// drives its main window, plus what the driver cannot tell: the process's pid, its
// error output and its exit code.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { paths } from './paths.js';
import { freePort } from './ports.js';
import { endProcess } from './processes.js';
import { tempDir } from './temp.js';
import { Session, waitFor } from './webdriver.js';

export const live = new Set();

export class Program {
  constructor({ driver, session, runDir, dataHome, storeUrl }) {
    this.driver = driver;
    this.session = session;
    this.runDir = runDir;
    this.dataHome = dataHome;
    this.storeUrl = storeUrl;
  }

  get pid() {
    const text = readIfExists(path.join(this.runDir, 'pid'));
    return text ? Number(text) : undefined;
  }
  // Everything the program wrote to its error output so far.
  stderr() {
    return readIfExists(path.join(this.runDir, 'stderr')) ?? '';
  }
  // The exit code once the process has ended, or undefined.
  exitCodeNow() {
    const text = readIfExists(path.join(this.runDir, 'exit'));
    return text === undefined ? undefined : Number(text);
  }
  async exitCode({ timeout = 15000 } = {}) {
    await waitFor(() => this.exitCodeNow() !== undefined, { timeout, what: 'the program to end' });
    return this.exitCodeNow();
  }

  // Closes the main window as its close button would and returns the exit code.
  async close() {
    await this.session.closeWindow().catch(() => {});
    const code = await this.exitCode();
    await this.dispose();
    return code;
  }

  // Ends everything this launch started, whatever state it is in.
  async dispose() {
    if (!live.has(this)) return;
    live.delete(this);
    await Promise.race([this.session.delete().catch(() => {}), sleep(3000)]);
    const pid = this.pid;
    if (pid && this.exitCodeNow() === undefined) await endProcess(pid);
    this.driver.kill('SIGTERM');
  }
}

// Options:
//   storeUrl  the store's base address (BRAMBLEDOCK_STORE_URL; test builds honour it)
//   dataHome  XDG_DATA_HOME for the program; a fresh folder when omitted (pass the
//             previous launch's dataHome to simulate a restart)
//   args      extra command-line arguments
//   env       extra environment variables
//   binary    another brambledock executable than the test build's
/** @param {{ storeUrl?: string, dataHome?: string, args?: string[], env?: Record<string, string>, binary?: string }} [options] */
export async function launch({ storeUrl, dataHome = tempDir(), args = [], env = {}, binary = paths.binary } = {}) {
  const runDir = tempDir('brambledock-run-');
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      XDG_DATA_HOME: dataHome,
      ...(storeUrl ? { BRAMBLEDOCK_STORE_URL: storeUrl } : {}),
      BRAMBLEDOCK_E2E_BINARY: binary,
      BRAMBLEDOCK_E2E_RUN_DIR: runDir,
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driver.stderr.on('data', (chunk) => (driverLog += chunk));
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor(async () => (await (await fetch(`${base}/status`)).json()).value.ready, {
      timeout: 10000,
      what: 'WebKitWebDriver',
    });
    const session = await Session.create(base, {
      'webkitgtk:browserOptions': { binary: paths.recordExit, args: ['--automation', ...args] },
    });
    const program = new Program({ driver, session, runDir, dataHome, storeUrl });
    live.add(program);
    return program;
  } catch (error) {
    driver.kill('SIGTERM');
    const stderr = readIfExists(path.join(runDir, 'stderr')) ?? '';
    throw new Error(`cannot launch brambledock: ${error.message}\n${stderr}${driverLog}`);
  }
}

// Runs the program without a driver (for start-up failures) and resolves with its exit
// code and error output once it ends.
export function runDirectly({ env = {}, args = [], timeout = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(paths.binary, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`brambledock did not end within ${timeout} ms\n${stderr}`));
    }, timeout);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

function readIfExists(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return undefined;
  }
}
function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
