// Starting the real desktop program under the X display that the test runs in
// (CTest wraps desktop tests in xvfb-run), with a fresh temporary profile.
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

export async function makeTemporaryHome() {
  const root = await fs.mkdtemp(path.join(os.tmpdir(), 'belmora-desktop-'));
  return {
    root,
    env: {
      HOME: path.join(root, 'home'),
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_CACHE_HOME: path.join(root, 'cache'),
      XDG_CONFIG_HOME: path.join(root, 'config'),
    },
    profileFolder: path.join(root, 'data', PROFILE_FOLDER_NAME),
    remove: () => fs.rm(root, { recursive: true, force: true }),
  };
}

export function launchTrial(env) {
  const child = spawn(trialBinary, [], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  child.output = '';
  child.stdout.on('data', (chunk) => { child.output += chunk; });
  child.stderr.on('data', (chunk) => { child.output += chunk; });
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

// The top-level window with the title, as { width, height, x, y }, or null.
export async function findWindow(title) {
  const { stdout } = await run('xwininfo', ['-root', '-tree']);
  for (const line of stdout.split('\n')) {
    if (!line.includes(`"${title}"`)) continue;
    const match = line.match(/(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$/);
    if (match) {
      const [, width, height, , , x, y] = match.map(Number);
      return { width, height, x, y };
    }
  }
  return null;
}

// Saves a screenshot of the whole display and returns the colours at the points as "RRGGBB".
export async function screenColors(file, points) {
  await run('import', ['-window', 'root', file]);
  const format = points.map(([x, y]) => `%[hex:p{${x},${y}}]`).join(' ');
  const { stdout } = await run('convert', [file, '-format', format, 'info:']);
  return stdout.trim().split(/\s+/).map((hex) => hex.slice(0, 6).toUpperCase());
}
