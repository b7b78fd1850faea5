// The program's own dialog (AppDialog), in place of the browser's alert and confirm:
// titled with the program's name, Japanese answers, the safe one focused where something
// would be lost, Enter and Esc, Tab kept inside, the focus given back, texts as text,
// one dialog at a time, and never the engine's own dialog.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG } from '../support/fixtures.js';

const harness = useBrowser();

// A blank page with the dialog and a button to open it from; the engine's own dialogs,
// which must never open, are counted.
async function openDialogPage(t) {
  const opened = await withPage(t, harness.openBlank(['app-dialog.js']));
  const engine = [];
  opened.page.on('dialog', async (dialog) => {
    engine.push(dialog.message());
    await dialog.dismiss();
  });
  await opened.page.evaluate(() => {
    document.body.innerHTML = '<button id="opener">開く</button><input id="field">';
    window.answers = [];
    window.keep = (asked) => asked.then((answer) => window.answers.push(answer));
  });
  return { ...opened, engine };
}

// Opens the dialog `open` asks for from the focused opener; `open` hands the dialog's
// promise to window.keep, which keeps the answer in window.answers, and returns nothing
// (the evaluation would wait for the answer).
async function ask(page, open) {
  await page.focus('#opener');
  await page.evaluate(open);
}

const shown = (page) =>
  page.evaluate((css) => {
    const dialog = document.querySelector(css);
    return {
      title: dialog.querySelector('.app-dialog-title').textContent,
      heading: dialog.querySelector('.app-dialog-heading')?.textContent ?? null,
      message: dialog.querySelector('.app-dialog-message').textContent,
      buttons: Array.from(dialog.querySelectorAll('.app-dialog-buttons button'), (button) => button.textContent),
      focused: document.activeElement.textContent,
      modal: dialog.matches(':modal'),
      named: dialog
        .getAttribute('aria-labelledby')
        .split(' ')
        .map((id) => document.getElementById(id).textContent),
    };
  }, DIALOG.open);

const answered = (page, count) =>
  page.waitForFunction((n) => window.answers.length === n, count).then(() => page.evaluate(() => window.answers));

test('each kind of dialog: its title, answers and focused answer; Enter gives the focused one', async (t) => {
  const { page, engine } = await openDialogPage(t);
  // [call, what it shows, the answer Enter gives]
  const cases = [
    [
      () => {
        window.keep(AppDialog.alert('今月の点検を完了として記録しました。'));
      },
      { heading: null, message: '今月の点検を完了として記録しました。', buttons: ['閉じる'], focused: '閉じる' },
      undefined,
    ],
    [
      () => {
        window.keep(AppDialog.confirm('今月の点検を完了として記録しますか？', { okLabel: '完了にする' }));
      },
      { heading: null, message: '今月の点検を完了として記録しますか？', buttons: ['キャンセル', '完了にする'], focused: '完了にする' },
      true,
    ],
    [
      () => {
        window.keep(AppDialog.confirm('この写真を削除しますか？', { okLabel: '削除する', danger: true }));
      },
      { heading: null, message: 'この写真を削除しますか？', buttons: ['キャンセル', '削除する'], focused: 'キャンセル' },
      false,
    ],
    [
      () => {
        window.keep(
          AppDialog.ask({
            heading: '同じ名前のファイルがあります',
            message: '2件あります。',
            buttons: [
              { answer: 'overwrite', label: '上書き', kind: 'danger' },
              { answer: 'number', label: '番号を付けて保存', kind: 'primary' },
              { answer: 'stop', label: '中止' },
            ],
            focus: 'number',
            cancel: 'stop',
          }),
        );
      },
      {
        heading: '同じ名前のファイルがあります',
        message: '2件あります。',
        buttons: ['上書き', '番号を付けて保存', '中止'],
        focused: '番号を付けて保存',
      },
      'number',
    ],
  ];
  for (const [index, [open, expected, answer]] of cases.entries()) {
    await ask(page, open);
    const call = expected.message;
    await page.waitForSelector(DIALOG.open);
    const seen = await shown(page);
    assert.deepEqual(
      seen,
      {
        title: 'ベルモラ電気管理 体験版',
        ...expected,
        modal: true,
        named: ['ベルモラ電気管理 体験版', ...(expected.heading ? [expected.heading] : [])],
      },
      call,
    );
    await page.keyboard.press('Enter');
    assert.deepEqual((await answered(page, index + 1)).at(-1), answer, call);
    assert.equal(await page.locator('dialog').count(), 0, `${call}: the dialog is gone`);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'opener', `${call}: the focus is back`);
  }
  assert.deepEqual(engine, []);
});

test('Esc and a click beside the box give the cancel answer; Tab stays among the answers; the page behind takes no input', async (t) => {
  const { page } = await openDialogPage(t);
  await ask(page, () => {
    window.keep(AppDialog.confirm('入力内容が保存されていません。破棄して戻りますか？', { okLabel: '移動する', danger: true }));
  });
  await page.waitForSelector(DIALOG.open);
  const focused = [];
  for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    focused.push(await page.evaluate(() => document.activeElement.textContent));
  }
  assert.deepEqual(focused, ['移動する', 'キャンセル', '移動する', 'キャンセル']);
  await page.click('#field', { force: true, timeout: 2000 }).catch(() => {});
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'field', 'the page behind is inert');
  await page.keyboard.press('Escape');
  assert.deepEqual(await answered(page, 1), [false]);

  await ask(page, () => {
    window.keep(AppDialog.confirm('置き換えますか？', { okLabel: '置き換える' }));
  });
  await page.waitForSelector(DIALOG.open);
  await page.mouse.click(3, 3);
  assert.deepEqual(await answered(page, 2), [false, false]);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');
});

test('texts are shown as text with their line breaks; dialogs asked together come one after the other', async (t) => {
  const { page } = await openDialogPage(t);
  await page.evaluate(() => {
    const markup = '<img src=x onerror="window.__injected=1">';
    AppDialog.alert('1行目 ' + markup + '\n2行目', { heading: '<b>見出し</b>' }).then(() => window.answers.push('first'));
    AppDialog.confirm('二つ目').then((answer) => window.answers.push(answer));
  });
  await page.waitForSelector(DIALOG.open);
  assert.equal(await page.locator('dialog').count(), 1, 'one dialog at a time');
  const first = await page.evaluate((css) => {
    const dialog = document.querySelector(css);
    const message = dialog.querySelector('.app-dialog-message');
    return { text: message.textContent, elements: dialog.querySelectorAll('.modal-body img, .modal-body b').length };
  }, DIALOG.open);
  assert.equal(first.text, '1行目 <img src=x onerror="window.__injected=1">\n2行目');
  assert.equal(first.elements, 0);
  assert.equal(await page.textContent(DIALOG.heading), '<b>見出し</b>');
  await page.click(DIALOG.answer('close'));
  await page.waitForFunction((css) => document.querySelector(css)?.textContent === '二つ目', DIALOG.message);
  await page.click(DIALOG.answer('ok'));
  assert.deepEqual(await answered(page, 2), ['first', true]);
  assert.equal(await page.evaluate(() => window.__injected), undefined);
});

test('an answer that runs first holds the buttons, and a failure is told in the dialog, which stays open', async (t) => {
  const { page } = await openDialogPage(t);
  await page.evaluate(() => {
    window.attempts = 0;
    AppDialog.ask({
      message: '「1号変圧器」を削除しますか？',
      buttons: [
        { answer: 'cancel', label: 'キャンセル' },
        { answer: 'delete', label: '削除する', kind: 'danger' },
      ],
      focus: 'cancel',
      cancel: 'cancel',
      act: () => {
        window.attempts += 1;
        return window.attempts === 1
          ? Promise.reject(new Error('disk full'))
          : new Promise((resolve) => {
              window.finishDelete = resolve;
            });
      },
      failure: '削除に失敗しました。しばらくしてから再度お試しください。',
    }).then((answer) => window.answers.push(answer));
  });
  await page.click(DIALOG.answer('delete'));
  await page.waitForSelector(`${DIALOG.error}:not([hidden])`);
  assert.equal(await page.textContent(DIALOG.error), '削除に失敗しました。しばらくしてから再度お試しください。');
  await page.click(DIALOG.answer('delete'));
  await page.waitForFunction(() => typeof window.finishDelete === 'function');
  assert.deepEqual(await page.$$eval(DIALOG.buttons, (buttons) => buttons.map((button) => button.disabled)), [true, true]);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible(DIALOG.open), true, 'Esc waits for the deletion under way');
  await page.evaluate(() => window.finishDelete());
  assert.deepEqual(await answered(page, 1), ['delete']);
  assert.equal(await page.evaluate(() => window.attempts), 2);
});
