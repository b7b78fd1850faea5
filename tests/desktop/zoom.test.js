// The page zoom of the real window, with real key presses and wheel turns (xdotool): Ctrl
// with +, −, 0 and the wheel change the zoom in steps, a label shows the level for a
// moment, the level is kept for the next start, and printing is not affected.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, finishedPdf, run, temporaryHome, waitFor } from '../support/desktop.js';
import { startSession } from '../support/webdriver.js';
import { APP, windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const SAMPLE_REPORT = `monthly-report-print.html?demo=1&v=${APP_VERSION}`;

// The program in the temporary home, its window found and focused for the keys.
async function openWindow(home, env = {}) {
  const session = await startSession({ env: { ...home.env, ...env } });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.ready();
  const window = await waitFor('the main window', () => findWindow(WINDOW_TITLE));
  await run('xdotool', ['windowfocus', '--sync', window.id]);
  return { session, user, window };
}

// The page's width in CSS pixels: the window's width divided by the zoom.
const pageWidth = (user) => user.session.executeScript('return document.documentElement.clientWidth');

// Waits until the page is laid out at `percent` of the width it has at 100 %.
function zoomedTo(user, fullWidth, percent) {
  return user.waitFor(
    `Math.abs(document.documentElement.clientWidth - arguments[0]) <= 1`,
    [(fullWidth * 100) / percent],
    `the page laid out at ${percent} %`,
  );
}

// The indicator, a dark label in the middle of the window over the light page: a strip
// of its upper padding, clear of the text. The screen is captured with xwd, which takes
// a tenth of a second, so a capture right after a key falls within the 1.5 seconds the
// label stays; the captures are read afterwards.
function indicator(window, folder) {
  const middle = [window.x + Math.round(window.width / 2), window.y + Math.round(window.height / 2)];
  const strip = `60x4+${middle[0] - 30}+${middle[1] - 20}`;
  let count = 0;
  const capture = async () => {
    const file = path.join(folder, `screen-${(count += 1)}.xwd`);
    await run('xwd', ['-root', '-silent', '-out', file]);
    return file;
  };
  const dark = async (file) => {
    const { stdout } = await run('convert', [file, '-crop', strip, '-colorspace', 'gray', '-format', '%[fx:maxima]', 'info:']);
    return Number(stdout) < 0.4;
  };
  return {
    // Presses the keys and answers whether the label appeared in the captures that follow.
    async appearsAfter(press) {
      await press();
      const files = [];
      for (let taken = 0; taken < 8; taken += 1) files.push(await capture());
      return (await Promise.all(files.map(dark))).some(Boolean);
    },
    gone: () => waitFor('the zoom indicator to go', async () => !(await dark(await capture())), { intervalMs: 200 }),
  };
}

const keys = (...names) => run('xdotool', ['key', '--clearmodifiers', ...names]);

test('Ctrl with +, − and 0 and Ctrl with the wheel zoom the page in steps, shown for a moment and kept for the next start', async (t) => {
  const home = await temporaryHome(t);
  const { session, user, window } = await openWindow(home);
  await user.shows('体験をはじめる');
  const fullWidth = await pageWidth(user);
  const label = indicator(window, home.root);
  await label.gone();

  assert.equal(await label.appearsAfter(() => keys('ctrl+plus')), true, 'the indicator shows');
  await zoomedTo(user, fullWidth, 110);
  await label.gone();
  // The numeric keypad, and on to the top step, where it stays.
  for (const [key, percent] of [
    ['ctrl+KP_Add', 125],
    ['ctrl+plus', 150],
    ['ctrl+plus', 175],
    ['ctrl+plus', 200],
    ['ctrl+plus', 200],
  ]) {
    await keys(key);
    await zoomedTo(user, fullWidth, percent);
  }
  // At the top step the key still shows the level.
  await label.gone();
  assert.equal(await label.appearsAfter(() => keys('ctrl+plus')), true, 'the indicator shows at 200 %');
  for (const [key, percent] of [
    ['ctrl+minus', 175],
    ['ctrl+KP_Subtract', 150],
    ['ctrl+0', 100],
    ['ctrl+minus', 90],
    ['ctrl+minus', 80],
    ['ctrl+minus', 80],
    ['ctrl+KP_0', 100],
  ]) {
    await keys(key);
    await zoomedTo(user, fullWidth, percent);
  }
  // The wheel over the home menu, which is longer than the window: up zooms in, down
  // out, a notch a step.
  await user.open(`home.html?v=${APP_VERSION}`);
  await user.shows('顧客管理');
  await run('xdotool', ['mousemove', String(window.x + 300), String(window.y + 300)]);
  for (const [button, percent] of [
    ['4', 110],
    ['4', 125],
    ['4', 150],
    ['5', 125],
    ['4', 150],
  ]) {
    await run('xdotool', ['keydown', 'ctrl', 'click', button, 'keyup', 'ctrl']);
    await zoomedTo(user, fullWidth, percent);
  }
  // Without Ctrl the wheel scrolls the page as before and leaves the zoom.
  await run('xdotool', ['click', '5']);
  await user.waitFor('window.scrollY > 0', [], 'the page to scroll');
  assert.ok(Math.abs((await pageWidth(user)) - fullWidth / 1.5) <= 1);

  // The next start opens at 150 %, on every page.
  await session.deleteSession();
  const again = await openWindow(home);
  await zoomedTo(again.user, fullWidth, 150);
  await again.user.open(`home.html?v=${APP_VERSION}`);
  await zoomedTo(again.user, fullWidth, 150);
  assert.match(await fs.readFile(path.join(home.profileFolder, 'settings.ini'), 'utf8'), /^zoom-percent=150$/m);
});

test('a broken settings file opens the window at 100 %', async (t) => {
  const home = await temporaryHome(t);
  const first = await openWindow(home);
  const fullWidth = await pageWidth(first.user);
  await first.session.deleteSession();
  await fs.writeFile(path.join(home.profileFolder, 'settings.ini'), '[window]\nzoom-percent=900\n');
  const { user } = await openWindow(home);
  await user.shows('体験をはじめる');
  assert.equal(await pageWidth(user), fullWidth);
});

// The word boxes of a PDF's page as pdftotext reads them, and its page size.
async function pdfLayout(file) {
  const { stdout: info } = await run('pdfinfo', [file]);
  const { stdout: words } = await run('pdftotext', ['-bbox', file, '-']);
  return { size: info.match(/^Page size:.*$/m)[0], pages: info.match(/^Pages:.*$/m)[0], words: words.match(/<word [^>]*>[^<]*<\/word>/g) };
}

test('a report printed at 150 % is the same PDF as at 100 %, and the window is at 150 % afterwards', async (t) => {
  const home = await temporaryHome(t);
  const pdf = path.join(home.root, 'report.pdf');
  const { user } = await openWindow(home, { BELMORA_PRINT_TO_FILE: pdf });
  const print = async () => {
    await fs.rm(pdf, { force: true });
    await user.session.executeScript('setTimeout(() => window.print(), 0)');
    await finishedPdf(pdf, user.session);
    return pdfLayout(pdf);
  };
  await user.session.navigate(APP + SAMPLE_REPORT);
  await user.waitFor('document.querySelector(".waffle") !== null');
  const fullWidth = await pageWidth(user);
  const atFull = await print();
  assert.ok(atFull.words.length > 100, 'the sheet has its texts');

  await keys('ctrl+plus', 'ctrl+plus', 'ctrl+plus');
  await zoomedTo(user, fullWidth, 150);
  const zoomed = await print();
  assert.deepEqual(zoomed, atFull);
  await zoomedTo(user, fullWidth, 150);
});
