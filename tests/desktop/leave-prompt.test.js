// The leave-page prompt of the real web view, driven by real key presses: under
// WebDriver automation the web view answers such prompts by itself, so this test types
// with xdotool into a plainly started program and reads the outcome in a later session.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, launchTrial, makeTemporaryHome, run, screenColors, waitFor } from '../support/desktop.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';

const HEADER_BLUE = '039BE5';
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function keys(...names) {
  for (const name of names) {
    await run('xdotool', ['key', name]);
    await pause(120);
  }
}

test('leaving a form with unsaved input asks first, and staying keeps the input', async () => {
  const home = await makeTemporaryHome();
  const trial = launchTrial(home.env);
  try {
    const window = await waitFor('the main window', () => findWindow(WINDOW_TITLE));
    const header = [window.x + 550, window.y + 20];
    const shot = path.join(home.root, 'screen.png');
    const headerColor = async () => (await screenColors(shot, [header]))[0];
    const { stdout } = await run('xdotool', ['search', '--name', WINDOW_TITLE]);
    await run('xdotool', ['windowfocus', '--sync', stdout.trim().split('\n')[0]]);
    await pause(2000);
    // Start page: the start button is the first focusable element.
    await keys('Tab', 'Return');
    await waitFor('the home page header', async () => (await headerColor()) === HEADER_BLUE);
    await pause(1500);
    // Home page: the onboarding panel's two links and button, then 顧客管理, 月次点検, 点検者情報.
    await keys('Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Return');
    await pause(2500);
    // Inspector information: back link, home link, then the office name.
    await keys('Tab', 'Tab', 'Tab');
    await run('xdotool', ['type', '--delay', '60', 'abc']);
    await keys('shift+Tab', 'Return');
    await waitFor('the prompt to dim the page', async () => (await headerColor()) !== HEADER_BLUE);
    await keys('Escape');
    await waitFor('the prompt to close', async () => (await headerColor()) === HEADER_BLUE);
    await pause(500);
    // Still on the form: the office name gets another text and the form is saved.
    await keys('Tab');
    await run('xdotool', ['type', '--delay', '60', 'kept']);
    await keys('Return');
    await pause(2000);
  } finally {
    trial.kill('SIGTERM');
    await trial.exited;
  }
  const session = await startSession({ env: home.env });
  try {
    const user = windowUser(session);
    await user.ready();
    const store = await user.readStore();
    assert.equal(store['users/local-user'].inspectorInfo.companyName, 'kept');
    await session.deleteSession();
  } finally {
    await session.stop();
    await home.remove();
  }
});
