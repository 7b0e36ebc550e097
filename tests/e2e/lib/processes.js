// What /proc tells about processes the harness did not start itself (a program that
// restarted or updated itself starts its successor on its own).
import fs from 'node:fs';

/** The command line of `pid`: program path first, then its arguments. */
export function commandLine(pid) {
  const parts = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
  parts.pop(); // the text ends with a NUL
  return parts;
}

/** The pids of every process whose arguments include `argument` exactly. */
export function processesWith(argument) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (commandLine(Number(entry)).includes(argument)) found.push(Number(entry));
    } catch {
      /* gone meanwhile */
    }
  }
  return found;
}

/** The file `pid` runs (its target, or the target with " (deleted)" once replaced). */
export function executableOf(pid) {
  return fs.readlinkSync(`/proc/${pid}/exe`);
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Ends `pid` (SIGTERM, then SIGKILL after 3 s) and waits until it is gone. */
export async function endProcess(pid) {
  const gone = async (ms) => {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline) {
      if (!alive(pid)) return true;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return !alive(pid);
  };
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  if (await gone(3000)) return;
  try {
    process.kill(pid, 'SIGKILL');
  } catch {
    return;
  }
  await gone(3000);
}
