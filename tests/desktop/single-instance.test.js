// One program per profile: a second start on the same profile brings the open window to
// the front and ends, without a window of its own on the same IndexedDB; once the first
// program is killed, the next start opens normally.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindows, launchTrial, temporaryHome, waitFor } from '../support/desktop.js';

const ALREADY_RUNNING = 'belmora-trial: already running; the open window was brought to the front\n';

// Waits for a window with the title that is not among the known ones; returns its id.
async function newWindow(known, description) {
  const window = await waitFor(description, async () => (await findWindows(WINDOW_TITLE)).find(({ id }) => !known.includes(id)));
  return window.id;
}

const windowIds = async () => (await findWindows(WINDOW_TITLE)).map(({ id }) => id);
const stillRunning = (child) => child.exitCode === null && child.signalCode === null;

test('a second start brings the open window to the front; after a kill the next start opens', async (t) => {
  const home = await temporaryHome(t);
  const other = await temporaryHome(t);
  const started = [];
  home.atEnd(() => {
    for (const child of started) child.kill('SIGKILL');
  });
  const launch = (env) => {
    const child = launchTrial(env);
    started.push(child);
    return child;
  };
  const first = launch(home.env);
  const firstWindow = await newWindow([], 'the first window');
  // A program on another profile, whose window opens on top of the first one.
  const onOtherProfile = launch(other.env);
  const otherWindow = await newWindow([firstWindow], 'the window on the other profile');
  assert.deepEqual(await windowIds(), [otherWindow, firstWindow], 'the later window is on top');

  const second = launch(home.env);
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  assert.equal(second.output, ALREADY_RUNNING);
  assert.deepEqual(await windowIds(), [firstWindow, otherWindow], 'the first window came to the front, no new one');
  assert.ok(stillRunning(first), 'the first program keeps running');

  first.kill('SIGKILL');
  await first.exited;
  await waitFor("the killed program's window to go", async () => !(await windowIds()).includes(firstWindow));
  const next = launch(home.env);
  await newWindow([otherWindow], 'the window of the start after the kill');
  assert.ok(stillRunning(next), next.output);
  const again = launch(home.env);
  assert.deepEqual(await again.exited, { code: 0, signal: null });
  assert.equal(again.output, ALREADY_RUNNING, "the killed program's socket does not stand in the way");
  next.kill('SIGTERM');
  assert.deepEqual(await next.exited, { code: 0, signal: null });
  onOtherProfile.kill('SIGTERM');
  assert.deepEqual(await onOtherProfile.exited, { code: 0, signal: null });
});

test('without a runtime folder the socket lives in a private folder of the temporary folder', async (t) => {
  const home = await temporaryHome(t);
  // No XDG_RUNTIME_DIR; the temporary folder is the test's own, so that nothing else
  // shares it, and of a short name, so that the socket's address fits.
  const temporary = await fs.mkdtemp(path.join(os.tmpdir(), 'b'));
  home.atEnd(() => fs.rm(temporary, { recursive: true, force: true }));
  const env = { ...home.env, XDG_RUNTIME_DIR: undefined, TMPDIR: temporary };
  const started = [];
  home.atEnd(() => {
    for (const child of started) child.kill('SIGKILL');
  });
  const first = launchTrial(env);
  started.push(first);
  await newWindow([], 'the window');
  const folder = path.join(temporary, `jp.belmora.denki-kanri.trial-${process.getuid()}`);
  const sockets = await waitFor('the socket in the fallback folder', async () => {
    const names = await fs.readdir(folder).catch(() => []);
    return names.length ? names : null;
  });
  assert.match(sockets.join(), /^jp\.belmora\.denki-kanri\.trial-[0-9a-f]{16}\.socket$/);
  assert.equal((await fs.stat(folder)).mode & 0o777, 0o700);
  assert.deepEqual(await fs.readdir(path.join(home.root, 'runtime')), [], 'the unset runtime folder is not used');

  const second = launchTrial(env);
  started.push(second);
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  assert.equal(second.output, ALREADY_RUNNING);
  first.kill('SIGTERM');
  assert.deepEqual(await first.exited, { code: 0, signal: null });
});
