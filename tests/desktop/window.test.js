// The real desktop program in an X display: its window, its served start page and
// its profile folder, and how it fails at start-up.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, launchTrial, makeTemporaryHome, screenColors, waitFor } from '../support/desktop.js';

test('the window shows the served start page with its nonce style and creates the profile', async () => {
  const home = await makeTemporaryHome();
  const trial = launchTrial(home.env);
  try {
    const window = await waitFor('the main window', () => findWindow(WINDOW_TITLE));
    assert.equal(window.width, 1100);
    assert.equal(window.height, 760);
    // Points in the page's empty background, clear of the heading text.
    const points = [
      [window.x + 30, window.y + 30],
      [window.x + 1050, window.y + 700],
    ];
    const shot = path.join(home.root, 'window.png');
    const colors = await waitFor('the start page background', async () => {
      const seen = await screenColors(shot, points);
      return seen.every((color) => color === 'ECEFF1') ? seen : null;
    }).catch((error) => {
      throw new Error(`${error.message}; screenshot kept at ${shot}`);
    });
    assert.deepEqual(colors, ['ECEFF1', 'ECEFF1']);
    assert.ok((await fs.stat(home.profileFolder)).isDirectory(), 'profile folder exists');
    trial.kill('SIGTERM');
    assert.deepEqual(await trial.exited, { code: 0, signal: null });
    await home.remove();
  } finally {
    trial.kill('SIGKILL');
  }
});

test('a configuration that cannot be built ends with one line and status 101', async () => {
  const home = await makeTemporaryHome();
  const trial = launchTrial({ ...home.env, XDG_DATA_HOME: '/dev/null/data' });
  const { code } = await trial.exited;
  assert.equal(code, 101);
  assert.match(trial.output, /^belmora-trial: failed to build the configuration: .*\/dev\/null\/data.*\n$/);
  await home.remove();
});

test('without a display the program says so and exits non-zero', async () => {
  const home = await makeTemporaryHome();
  const trial = launchTrial({ ...home.env, DISPLAY: '', WAYLAND_DISPLAY: '' });
  const { code } = await trial.exited;
  assert.notEqual(code, 0);
  assert.match(trial.output, /cannot open a display/);
  await home.remove();
});
