// The leave-page prompt of the real web view, driven by real key presses: under
// WebDriver automation the web view answers such prompts by itself, so this test types
// with xdotool into a plainly started program and reads the outcome in a later session.
// Without WebDriver the test sees the pages through the screen's colours.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, launchTrial, run, screenColors, temporaryHome, waitFor } from '../support/desktop.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';

const HEADER_BLUE = '0273AA';
const START_BUTTON_BLUE = '0273AA';
const ONBOARDING_PANEL = 'F7FBFE';
const HOME_ICON_WHITE = 'FFFFFF';
const FOCUSED_FIELD_BORDER = '0273AA';

// The web view takes key presses in the order they come, so they need no pacing: each
// step below waits on the screen for what its keys change before the next keys go.
const keys = (...names) => run('xdotool', ['key', ...names]);

// The page in the window as the screen shows it, at points of a 1100 × 760 window.
function screen(window, file) {
  const at = ([x, y]) => [window.x + x, window.y + y];
  const colors = (...points) => screenColors(file, points.map(at));
  return {
    // The start page with its blue start button.
    startPage: async () => (await colors([450, 484]))[0] === START_BUTTON_BLUE,
    // The home page with its onboarding panel, whose links come first in the tab order.
    homePage: async () => (await colors([550, 20], [600, 246])).join() === [HEADER_BLUE, ONBOARDING_PANEL].join(),
    // A page with the home button at the right of its blue header.
    formPage: async () => (await colors([550, 20], [1068, 28])).join() === [HEADER_BLUE, HOME_ICON_WHITE].join(),
    headerBlue: async () => (await colors([550, 20]))[0] === HEADER_BLUE,
    // The inspector form's first field has the focus: its left border turns blue.
    firstFieldFocused: async () => (await colors([136, 225]))[0] === FOCUSED_FIELD_BORDER,
    // Text in the first field of the inspector form (dark pixels in its row).
    firstFieldFilled: async () => {
      const [x, y] = at([140, 216]);
      await run('import', ['-window', 'root', file]);
      const { stdout } = await run('convert', [file, '-crop', `300x16+${x}+${y}`, '-colorspace', 'gray', '-format', '%[fx:minima]', 'info:']);
      return Number(stdout) < 0.5;
    },
  };
}

test('leaving a form with unsaved input asks first, and staying keeps the input', async (t) => {
  const home = await temporaryHome(t);
  const trial = launchTrial(home.env);
  const endTrial = async () => {
    trial.kill('SIGTERM');
    await trial.exited;
  };
  home.atEnd(endTrial);
  const window = await waitFor('the main window', () => findWindow(WINDOW_TITLE));
  const shows = screen(window, path.join(home.root, 'screen.png'));
  const { stdout } = await run('xdotool', ['search', '--name', WINDOW_TITLE]);
  await run('xdotool', ['windowfocus', '--sync', stdout.trim().split('\n')[0]]);
  await waitFor('the start page', shows.startPage, { timeoutMs: 60000 });
  // Start page: the start button is the first focusable element.
  await keys('Tab', 'Return');
  await waitFor('the home page with its onboarding panel', shows.homePage);
  // Home page: the onboarding panel's two links and button, then 顧客管理, 月次点検, 点検者情報.
  await keys('Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Return');
  await waitFor('the inspector form', shows.formPage);
  await waitFor('the stored office name in the form', shows.firstFieldFilled);
  // Inspector information: the office name has the focus, its text selected; the home
  // link, the last of the header, comes before it.
  await run('xdotool', ['type', '--delay', '60', 'abc']);
  await keys('shift+Tab', 'Return');
  await waitFor('the prompt to dim the page', async () => !(await shows.headerBlue()));
  await keys('Escape');
  await waitFor('the prompt to close', shows.headerBlue);
  // Still on the form, the home link has the focus back: Tab leads to the office name.
  await keys('Tab');
  await waitFor('the office name to have the focus', shows.firstFieldFocused);
  // It gets another text and the form is saved, which leads home. Enter walks the other
  // eight fields to 保存, where Enter saves.
  await run('xdotool', ['type', '--delay', '60', 'kept']);
  await keys(...Array(9).fill('Return'), 'Return');
  await waitFor('the home page after the save', shows.homePage);
  await endTrial();

  const session = await startSession({ env: home.env });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.ready();
  const store = await user.readStore();
  assert.equal(store['users/local-user'].inspectorInfo.companyName, 'kept');
  await session.deleteSession();
});
