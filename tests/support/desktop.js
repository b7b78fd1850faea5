// Starting the real desktop program under the X display that the test runs in
// (CTest runs each desktop test under an X server of its own, tests/tools/with_x_server.cpp),
// with a fresh temporary profile.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { trialBinary } from './paths.js';

export const run = promisify(execFile);
export const WINDOW_TITLE = 'ベルモラ電気管理 体験版';
export const PROFILE_FOLDER_NAME = 'jp.belmora.denki-kanri.trial';

// The environment also turns off the program's start-up error dialog, which would wait
// for a click; a test of the dialog sets BELMORA_NO_ERROR_DIALOG to undefined.
export async function makeTemporaryHome() {
  const root = await fs.mkdtemp(path.join(os.tmpdir(), 'belmora-desktop-'));
  // The user's runtime folder is private, as a desktop session makes it.
  await fs.mkdir(path.join(root, 'runtime'), { mode: 0o700 });
  return {
    root,
    env: {
      HOME: path.join(root, 'home'),
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_CACHE_HOME: path.join(root, 'cache'),
      XDG_CONFIG_HOME: path.join(root, 'config'),
      XDG_RUNTIME_DIR: path.join(root, 'runtime'),
      BELMORA_NO_ERROR_DIALOG: '1',
    },
    profileFolder: path.join(root, 'data', PROFILE_FOLDER_NAME),
    // Helper processes of a program that was just killed may still write there for a moment.
    remove: () => fs.rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

// A fresh temporary home for the test, removed when the test ends. What uses it (a
// program, a WebDriver session) registers its own end with `home.atEnd(step)`: those
// steps run first, the last registered first, then the folder is removed.
export async function temporaryHome(t) {
  const home = await makeTemporaryHome();
  const steps = [];
  home.atEnd = (step) => steps.push(step);
  t.after(async () => {
    try {
      for (const step of steps.reverse()) await step();
    } finally {
      await home.remove();
    }
  });
  return home;
}

export function launchTrial(env) {
  const child = spawn(trialBinary, [], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  child.output = '';
  child.stdout.on('data', (chunk) => {
    child.output += chunk;
  });
  child.stderr.on('data', (chunk) => {
    child.output += chunk;
  });
  child.exited = once(child, 'exit').then(([code, signal]) => ({ code, signal }));
  return child;
}

export async function waitFor(description, probe, { timeoutMs = 30000, intervalMs = 250 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await probe();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
  throw new Error(`timed out waiting for ${description}`);
}

// Resolves once the printed file (BELMORA_PRINT_TO_FILE of the session's program)
// exists, is a whole PDF and has kept its size for a moment.
export async function finishedPdf(file, session) {
  let lastSize = -1;
  await waitFor(
    `the printed PDF ${file}`,
    async () => {
      const size = (await fs.stat(file).catch(() => null))?.size ?? -1;
      const settled = size > 0 && size === lastSize;
      lastSize = size;
      return (
        settled &&
        run('pdfinfo', [file]).then(
          () => true,
          () => false,
        )
      );
    },
    { timeoutMs: 30000, intervalMs: 500 },
  ).catch((error) => {
    throw new Error(`${error.message}; the program said: ${session.programOutput()}`);
  });
}

// The windows with the title, as { id, width, height, x, y }, the top-most first (the
// tests' X server runs no window manager, so the program's windows are the root's
// children and xwininfo lists them in stacking order).
export async function findWindows(title) {
  // A window that closes while xwininfo walks the tree makes it fail; ask again.
  const { stdout } = await run('xwininfo', ['-root', '-tree']).catch(() => run('xwininfo', ['-root', '-tree']));
  const windows = [];
  for (const line of stdout.split('\n')) {
    if (!line.includes(`"${title}"`)) continue;
    const match = line.match(/^\s*(0x[0-9a-f]+)\s.*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$/);
    if (match) {
      const [width, height, , , x, y] = match.slice(2).map(Number);
      windows.push({ id: match[1], width, height, x, y });
    }
  }
  return windows;
}

// The top-most window with the title, as { id, width, height, x, y }, or null.
export async function findWindow(title) {
  return (await findWindows(title))[0] ?? null;
}

// Saves a screenshot of the whole display and returns the colours at the points as "RRGGBB".
export async function screenColors(file, points) {
  await run('import', ['-window', 'root', file]);
  const format = points.map(([x, y]) => `%[hex:p{${x},${y}}]`).join(' ');
  const { stdout } = await run('convert', [file, '-format', format, 'info:']);
  return stdout
    .trim()
    .split(/\s+/)
    .map((hex) => hex.slice(0, 6).toUpperCase());
}

// Whether the process still runs.
export function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// The running program of this profile, found by its executable and its data folder; null
// when it does not run.
export async function programPid(dataHome) {
  const target = await fs.realpath(trialBinary);
  for (const entry of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const exe = await fs.readlink(`/proc/${entry}/exe`).catch(() => null);
    if (exe !== target) continue;
    const environ = await fs.readFile(`/proc/${entry}/environ`, 'utf8').catch(() => '');
    if (environ.split('\0').includes(`XDG_DATA_HOME=${dataHome}`)) return Number(entry);
  }
  return null;
}
