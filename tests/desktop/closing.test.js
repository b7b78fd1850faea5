// Closing the window while a form holds unsaved input asks the leave question first, in
// the page's own dialog: staying keeps the window and the input. A page that does not
// answer cannot keep the program alive.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, isRunning, programPid, run, temporaryHome, waitFor } from '../support/desktop.js';
import { sendCloseRequestBinary } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';
import { startAtHome, windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const LEAVE_QUESTION = '入力内容が保存されていません。破棄して戻りますか？';

// A session on the sample data, at the home page, with the program's pid and window id.
async function openProgram(home) {
  const { session, user } = await startAtHome(home);
  const pid = await programPid(home.env.XDG_DATA_HOME);
  const { id: windowId } = await findWindow(WINDOW_TITLE);
  return { session, user, pid, closeButton: () => run(sendCloseRequestBinary, [windowId]) };
}

test('closing with unsaved input in the company form asks; staying keeps the window and the input', async (t) => {
  const home = await temporaryHome(t);
  const { session, user, pid, closeButton } = await openProgram(home);
  const store = await user.readStore();
  const companyId = Object.keys(store)
    .find((key) => /\/companies\/[^/]+$/.test(key))
    .split('/')
    .pop();
  await user.open(`company-form.html?id=${companyId}&v=${APP_VERSION}`);
  await user.waitFor("document.getElementById('company-name').value !== ''");
  await user.type('#company-name', '（変更中）');

  await closeButton();
  // The page's own dialog, with staying as the answer Enter gives.
  assert.deepEqual(await user.dialogLook(), {
    title: 'ベルモラ電気管理 体験版',
    heading: null,
    message: LEAVE_QUESTION,
    buttons: ['キャンセル', '閉じる'],
    focused: 'キャンセル',
  });
  assert.equal(await user.dialog('dismiss'), LEAVE_QUESTION);
  assert.ok(await findWindow(WINDOW_TITLE), 'the window stays open');
  assert.match(await user.value('#company-name'), /（変更中）$/);
  assert.ok(isRunning(pid));

  // SIGTERM takes the same way; leaving this time ends the program without saving.
  process.kill(pid, 'SIGTERM');
  assert.equal(await user.dialog('accept'), LEAVE_QUESTION);
  await waitFor('the program to end', () => !isRunning(pid), { timeoutMs: 8000, intervalMs: 50 });
  await session.stop();

  const restarted = await startSession({ env: home.env });
  home.atEnd(() => restarted.stop());
  const user2 = windowUser(restarted);
  await user2.ready();
  const names = Object.entries(await user2.readStore())
    .filter(([key]) => /\/companies\/[^/]+$/.test(key))
    .map(([, data]) => data.name);
  assert.ok(!names.some((name) => name.includes('（変更中）')), 'the discarded input was not stored');
  await restarted.deleteSession();
});

// The program's bound for a page that does not answer the close request, and the margin
// the test allows beyond it for the program to end and the test to notice (polled every 50 ms).
const ANSWER_BOUND_MS = 4000;
const MARGIN_MS = 1500;

// Makes the page one whose preparation for closing never finishes, and which records that
// it was asked. The promise is kept reachable: one the page dropped would be collected,
// and the call would then fail at once instead of waiting.
const hangOnClose = (user) =>
  user.session.executeScript(`window.__neverSettles = new Promise(() => {});
  window.FormUtils = { prepareToClose: () => { window.__askedToClose = true; return window.__neverSettles; } };`);

// Milliseconds from `start` until the program has ended.
async function endedAfter(pid, start) {
  await waitFor('the program to end', () => !isRunning(pid), { timeoutMs: 15000, intervalMs: 50 });
  return performance.now() - start;
}

test('a page that does not answer is closed after 4 seconds', async (t) => {
  const home = await temporaryHome(t);
  const { session, user, pid, closeButton } = await openProgram(home);
  await hangOnClose(user);
  const start = performance.now();
  await closeButton();
  const elapsed = await endedAfter(pid, start);
  assert.ok(
    elapsed >= ANSWER_BOUND_MS && elapsed <= ANSWER_BOUND_MS + MARGIN_MS,
    `ended ${Math.round(elapsed)} ms after the close request, not within ${ANSWER_BOUND_MS}..${ANSWER_BOUND_MS + MARGIN_MS} ms`,
  );
  // Its last words reach the driver's output through a pipe, a moment later.
  await waitFor('the reason in the program output', () => /did not get ready for closing/.test(session.programOutput()));
});

test('SIGINT asks the page first; a second signal closes at once', async (t) => {
  const home = await temporaryHome(t);
  const { user, pid } = await openProgram(home);
  await hangOnClose(user);
  process.kill(pid, 'SIGINT');
  await user.waitFor('window.__askedToClose === true');
  assert.ok(isRunning(pid), 'the first signal waits for the page');
  const start = performance.now();
  process.kill(pid, 'SIGINT');
  const elapsed = await endedAfter(pid, start);
  assert.ok(elapsed < MARGIN_MS, `ended ${Math.round(elapsed)} ms after the second signal, not at once`);
});
