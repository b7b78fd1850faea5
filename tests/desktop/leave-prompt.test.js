// Leaving a form with unsaved input in the real window, by real key presses: the page
// asks in its own dialog, never in the web view's leave prompt. Under WebDriver
// automation the web view answers its own prompts by itself, so this test types with
// xdotool into a plainly started program and reads the outcome in a later session.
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
// The program's dialog draws the answer that loses the input in the danger colour; the
// web view's own prompt has nothing of it.
const DANGER_RED = '#C62828';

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
    // The program's dialog over the dimmed page: its red 移動する button (some thousand pixels).
    programDialog: async () => {
      await run('import', ['-window', 'root', file]);
      const { stdout } = await run('convert', [
        file,
        '-crop',
        `${window.width}x${window.height}+${window.x}+${window.y}`,
        '-fill',
        'black',
        '+opaque',
        DANGER_RED,
        '-fill',
        'white',
        '-opaque',
        DANGER_RED,
        '-format',
        '%[fx:mean*w*h]',
        'info:',
      ]);
      return Number(stdout) > 1000 && !(await colors([550, 20]).then(([color]) => color === HEADER_BLUE));
    },
    // The inspector form's first field has the focus: its left border turns blue.
    firstFieldFocused: async () => (await colors([136, 225]))[0] === FOCUSED_FIELD_BORDER,
    // Text in the first field of the inspector form (dark pixels in its row).
    firstFieldFilled: async () => {
      const [x, y] = at([140, 216]);
      await run('import', ['-window', 'root', file]);
      const { stdout } = await run('convert', [
        file,
        '-crop',
        `300x16+${x}+${y}`,
        '-colorspace',
        'gray',
        '-format',
        '%[fx:minima]',
        'info:',
      ]);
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
  // A window found may not be shown yet, and X refuses the focus to it until it is.
  await waitFor('the window to take the focus', () =>
    run('xdotool', ['windowfocus', '--sync', String(Number.parseInt(window.id, 16))]).then(
      () => true,
      () => false,
    ),
  );
  await waitFor('the start page', shows.startPage, { timeoutMs: 60000 });
  // Start page: the start button has the focus.
  await keys('Return');
  await waitFor('the home page with its onboarding panel', shows.homePage);
  // Home page: the onboarding panel's two links and button, then 顧客管理, 月次点検, 年次点検,
  // 指摘事項一覧, 点検者情報.
  await keys('Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Return');
  await waitFor('the inspector form', shows.formPage);
  await waitFor('the stored office name in the form', shows.firstFieldFilled);
  // Inspector information: the office name has the focus, its text selected; the home
  // link, the last of the header, comes before it.
  await run('xdotool', ['type', '--delay', '60', 'abc']);
  await keys('shift+Tab', 'Return');
  // The program's dialog asks; Enter gives its focused answer, キャンセル, and the page stays.
  await waitFor("the program's dialog over the dimmed page", shows.programDialog);
  await keys('Return');
  await waitFor('the dialog to close', shows.headerBlue);
  // Asked again from the home link, which has the focus back; Esc stays as well.
  await keys('Return');
  await waitFor("the program's dialog over the dimmed page", shows.programDialog);
  await keys('Escape');
  await waitFor('the dialog to close', shows.headerBlue);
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
