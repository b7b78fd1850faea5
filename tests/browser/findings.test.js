// Findings (指摘事項) followed over the months on the menu: written through the form with
// the keyboard, carried to every later month with its status changed by the quick keys,
// made from a review finding and from the notes section, and damaged or hostile
// findings shown as text.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG, USER, openWithData, writeDocs } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { storedPhotos } from '../support/photos.js';
import { putDamagedRows, readAllDocs } from '../support/store.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const BASE = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0 },
};
const menu = (month) => `monthly-inspection-menu.html?companyId=c1&siteId=s1&month=${month}`;

async function openMenu(opened, month) {
  await opened.goto(menu(month));
  await opened.page.waitForSelector('#findings-panel:not([hidden])');
}

// The panel as the inspector reads it: each list's rows as [month, severity, status, text].
function panelState(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('#findings-panel .findings-list, #findings-panel .findings-empty')].map((list) =>
      list.matches('.findings-empty')
        ? list.textContent
        : [...list.querySelectorAll('.finding-row')].map((row) => [
            row.querySelector('.finding-month').textContent,
            row.querySelector('.finding-severity').textContent,
            row.querySelector('.finding-status').textContent,
            row.querySelector('.finding-text').textContent,
          ]),
    ),
  );
}

async function storedFindings(page) {
  const docs = await readAllDocs(page);
  return Object.entries(docs)
    .filter(([path]) => path.includes('/findings/'))
    .map(([, data]) => data);
}

// Types a finding into the open form with Enter between the fields; Enter from the last
// field goes on to 保存, where Enter saves.
async function typeFinding(page, { text, place, advice }) {
  await page.waitForSelector(`${DIALOG.open} .finding-form`);
  await page.waitForFunction(() => document.activeElement && document.activeElement.name === 'text');
  for (const [value, next] of [
    [text, 'place'],
    [place, 'severity'],
  ]) {
    await page.keyboard.type(value);
    await page.keyboard.press('Enter');
    await page.waitForFunction((name) => document.activeElement.name === name, next);
  }
  await page.selectOption(`${DIALOG.open} select[name="severity"]`, 'urgent');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement.name === 'advice');
  await page.keyboard.type(advice);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement.name === 'status');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement.dataset.choice === 'save');
  await page.keyboard.press('Enter');
  await page.waitForSelector(DIALOG.open, { state: 'detached' });
}

test('a finding made in one month is carried by the later months until it is closed, each status change at once', async (t) => {
  const opened = await withPage(t, openWithData(harness, BASE));
  const { page } = opened;
  await openMenu(opened, '2026-10');
  assert.deepEqual(await panelState(page), ['この月の指摘事項はありません。', '未対応の指摘事項はありません。']);

  // No text: not saved, and the dialog says why.
  await page.click('.findings-add-btn');
  await page.waitForSelector(`${DIALOG.open} .finding-form`);
  await page.keyboard.press('Control+Enter');
  await page.waitForSelector(`${DIALOG.error}:not([hidden])`);
  assert.equal(await page.textContent(DIALOG.error), '指摘事項の内容を入力してください。');
  assert.deepEqual(await storedFindings(page), []);
  await page.fill(`${DIALOG.open} input[name="text"]`, '');
  await page.focus(`${DIALOG.open} input[name="text"]`);
  await typeFinding(page, { text: '高圧碍子にひび', place: 'キュービクル', advice: '次回停電時に交換' });
  await page.waitForSelector('#findings-panel .finding-row');
  assert.deepEqual(await panelState(page), [
    [['2026年10月', '要改修', '未対応', 'キュービクル：高圧碍子にひび']],
    '未対応の指摘事項はありません。',
  ]);
  const [stored] = await storedFindings(page);
  assert.equal(stored.openedMonth, '2026-10');
  assert.equal(stored.severity, 'urgent');
  assert.equal(stored.advice, '次回停電時に交換');

  // A month later: carried, and planned with one key.
  await openMenu(opened, '2026-11');
  const carried = [['2026年10月', '要改修', '未対応', 'キュービクル：高圧碍子にひび']];
  assert.deepEqual(await panelState(page), ['この月の指摘事項はありません。', carried]);
  await page.click('.finding-planned-btn');
  await page.waitForFunction(() => document.querySelector('.finding-status').textContent === '対応予定');
  assert.equal((await storedFindings(page))[0].status, 'planned');
  // The focus stays on the finding's keys, so the next key is at hand.
  assert.ok(await page.evaluate(() => document.activeElement.closest('.finding-row') !== null));

  // Two months later: still planned; closed with a note, typed and confirmed with Enter.
  await openMenu(opened, '2026-12');
  assert.deepEqual((await panelState(page))[1], [['2026年10月', '要改修', '対応予定', 'キュービクル：高圧碍子にひび']]);
  await page.click('.finding-done-btn');
  await page.waitForSelector('#finding-close-note');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'finding-close-note');
  await page.keyboard.type('碍子を交換済み');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('.finding-status').textContent === '完了（2026年12月）');
  const [closed] = await storedFindings(page);
  assert.deepEqual([closed.status, closed.closedMonth, closed.closedNote], ['done', '2026-12', '碍子を交換済み']);

  // The month it was closed keeps it in sight; a later month does not; an earlier one
  // shows it as it stood then, still open.
  await openMenu(opened, '2026-12');
  assert.deepEqual((await panelState(page))[1], [['2026年10月', '要改修', '完了（2026年12月）', 'キュービクル：高圧碍子にひび']]);
  await openMenu(opened, '2027-01');
  assert.deepEqual(await panelState(page), ['この月の指摘事項はありません。', '未対応の指摘事項はありません。']);
  await openMenu(opened, '2026-11');
  assert.equal((await panelState(page))[1].length, 1);
  await openMenu(opened, '2026-09');
  assert.deepEqual(await panelState(page), ['この月の指摘事項はありません。', '未対応の指摘事項はありません。']);

  // Open again: carried once more.
  await openMenu(opened, '2026-12');
  await page.click('.finding-reopen-btn');
  await page.waitForFunction(() => document.querySelector('.finding-status').textContent === '未対応');
  await openMenu(opened, '2027-03');
  assert.equal((await panelState(page))[1][0][2], '未対応');
  assert.deepEqual(opened.errors, []);
});

test('a finding without text or with a month that is no month is not saved, and the dialog says why', async (t) => {
  const opened = await withPage(t, openWithData(harness, BASE));
  const { page } = opened;
  await openMenu(opened, '2026-10');
  const cases = [
    // [text, status, planned month, the message]
    ['', 'open', '', '指摘事項の内容を入力してください。'],
    ['  \u3000 ', 'open', '', '指摘事項の内容を入力してください。'],
    ['碍子にひび', 'planned', '2026/13', '月を正しく入力してください（例: 2026-10）。'],
  ];
  await page.click('.findings-add-btn');
  await page.waitForSelector(`${DIALOG.open} .finding-form`);
  for (const [text, status, planned, message] of cases) {
    await page.fill(`${DIALOG.open} input[name="text"]`, text);
    await page.selectOption(`${DIALOG.open} select[name="status"]`, status);
    if (planned) await page.fill(`${DIALOG.open} input[name="plannedMonth"]`, planned);
    await page.click(DIALOG.answer('save'));
    await page.waitForFunction((css) => document.querySelector(css)?.hidden === false, DIALOG.error);
    assert.equal(await page.textContent(DIALOG.error), message, JSON.stringify(text));
    assert.deepEqual(await storedFindings(page), []);
    await page.evaluate((css) => {
      document.querySelector(css).hidden = true;
    }, DIALOG.error);
  }
  assert.deepEqual(opened.errors, []);
});

test('a review finding becomes a finding with its text, and the notes section adds one of its month', async (t) => {
  // A record whose date section is missing: the review lists it.
  const opened = await withPage(
    t,
    openWithData(harness, { ...BASE, [`${SITE}/monthlyInspections/2026-10`]: { month: '2026-10', status: 'in_progress', sections: {} } }),
  );
  const { page } = opened;
  await openMenu(opened, '2026-10');
  const message = await page.textContent('#review-list li:first-child .inspection-review-message');
  await page.click('#review-list li:first-child .finding-from-review-btn');
  await page.waitForSelector(`${DIALOG.open} .finding-form`);
  assert.equal(await page.inputValue(`${DIALOG.open} input[name="text"]`), message);
  await page.keyboard.press('Control+Enter');
  await page.waitForSelector('#findings-panel .finding-row');
  assert.equal((await panelState(page))[0][0][3], message);

  // The month's photos may be chosen for it.
  await writeDocs(page, await storedPhotos(page, `${SITE}/monthlyInspections/2026-10`, ['分電盤', '<b>扉</b>']));
  await opened.goto('inspection-section.html?companyId=c1&siteId=s1&month=2026-10&section=notes');
  await page.click('#add-finding-btn');
  await page.waitForSelector(`${DIALOG.open} .finding-form`);
  await page.fill(`${DIALOG.open} input[name="text"]`, '分電盤の表示なし');
  assert.deepEqual(await page.$$eval(`${DIALOG.open} .finding-form-photos label`, (labels) => labels.map((label) => label.textContent)), [
    '写真 1：分電盤',
    '写真 2：<b>扉</b>',
  ]);
  await page.check(`${DIALOG.open} .finding-form-photos input[value="p2"]`);
  await page.click(DIALOG.answer('save'));
  await page.waitForFunction(() => document.getElementById('notes-findings-status').textContent.includes('2件'));
  const saved = await storedFindings(page);
  // In the order of their photos' counts (their ids are random).
  assert.deepEqual(
    saved.map((finding) => [finding.openedMonth, finding.photoIds]).sort((a, b) => a[1].length - b[1].length),
    [
      ['2026-10', []],
      ['2026-10', ['p2']],
    ],
  );
  assert.deepEqual(opened.errors, []);
});

test('markup, 5,000 characters and months that are no months show as text and as unknown', async (t) => {
  const long = 'あ'.repeat(5000);
  const findings = {
    [`${SITE}/findings/f1`]: {
      text: '<img src=x onerror=alert(1)>',
      place: long,
      severity: 'urgent',
      status: 'open',
      openedMonth: '2026-10',
    },
    [`${SITE}/findings/f2`]: { text: '月が壊れた指摘', severity: 'bogus', status: 'weird', openedMonth: '2026-13' },
  };
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...findings }));
  const { page } = opened;
  // A row of the store whose data is no map at all.
  await putDamagedRows(page, { [`${SITE}/findings/f3`]: 'not a map' });
  await openMenu(opened, '2026-11');
  const rows = (await panelState(page))[1];
  assert.equal(rows.length, 3);
  const byText = Object.fromEntries(rows.map((row) => [row[3].slice(0, 12), row]));
  assert.deepEqual(byText['月が壊れた指摘'], ['不明', '不明', '未対応', '月が壊れた指摘']);
  assert.equal(byText[long.slice(0, 12)][3], long + '：<img src=x onerror=alert(1)>');
  assert.equal(await page.$$eval('#findings-panel img', (nodes) => nodes.length), 0);
  // The page stays as wide as the window however long the text.
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  assert.deepEqual(opened.errors, []);
});

test('the past records list the findings by month: found, and repaired with its note', async (t) => {
  const findings = {
    [`${SITE}/findings/a`]: {
      text: '碍子にひび',
      severity: 'urgent',
      status: 'done',
      openedMonth: '2026-10',
      closedMonth: '2026-12',
      closedNote: '交換済み',
    },
    [`${SITE}/findings/b`]: { text: '扉', severity: 'advise', status: 'open', openedMonth: '2026-11' },
    [`${SITE}/findings/c`]: { text: '壊れた月', status: 'open', openedMonth: '2026/11' },
  };
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...findings }));
  const { page } = opened;
  await opened.goto('inspection-section.html?companyId=c1&siteId=s1&month=2026-12&section=history');
  await page.waitForSelector('.past-findings');
  const months = await page.$$eval('.past-findings-month', (blocks) =>
    blocks.map((block) => [block.querySelector('h3').textContent, [...block.querySelectorAll('li')].map((item) => item.textContent)]),
  );
  assert.deepEqual(months, [
    ['2026年12月（指摘 0件・完了 1件）', ['完了［要改修］ 碍子にひび ― 交換済み（2026年10月の指摘）']],
    ['2026年11月（指摘 1件・完了 0件）', ['指摘［改善提案］ 扉（未対応）']],
    ['2026年10月（指摘 1件・完了 0件）', ['指摘［要改修］ 碍子にひび（完了）']],
    ['月不明（指摘 1件・完了 0件）', ['指摘［不明］ 壊れた月（未対応）']],
  ]);
  assert.deepEqual(opened.errors, []);
});

test('findings go with the data file and back, and are deleted with their site and company', async (t) => {
  const other = `${USER}/companies/c2`;
  const docs = {
    ...BASE,
    [`${SITE}/findings/a`]: { text: '碍子にひび', severity: 'urgent', status: 'open', openedMonth: '2026-10' },
    [`${USER}/companies/c1/sites/s2`]: { name: '倉庫', sortOrder: 1 },
    [`${USER}/companies/c1/sites/s2/findings/b`]: { text: '扉', severity: 'advise', status: 'planned', openedMonth: '2026-11' },
    [other]: { name: '乙社', sortOrder: 1 },
    [`${other}/sites/s3`]: { name: '第二工場', sortOrder: 0 },
    [`${other}/sites/s3/findings/c`]: { text: '表示なし', severity: 'note', status: 'open', openedMonth: '2026-12' },
  };
  const opened = await withPage(t, openWithData(harness, docs));
  const { page } = opened;
  const stored = Object.fromEntries(Object.entries(await readAllDocs(page)).filter(([key]) => key.includes('/findings/')));
  await opened.goto('data-transfer.html');
  await page.waitForSelector('#export-btn:not([disabled])');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-btn')]);
  const file = path.join(outputFolder, 'findings-export.json');
  await download.saveAs(file);
  const fresh = await withPage(t, openWithData(harness, {}));
  await fresh.goto('data-transfer.html');
  await fresh.page.setInputFiles('#import-file', file);
  await fresh.page.waitForSelector('#import-preview:not([hidden])');
  await fresh.page.click('#import-replace-btn');
  await fresh.page.waitForSelector('#import-status:has-text("読み込みました")');
  const imported = await readAllDocs(fresh.page);
  for (const [key, data] of Object.entries(stored)) assert.deepEqual(imported[key], data, key);
  await fs.rm(file, { force: true });

  await opened.goto('customers.html');
  const remove = async (item) => {
    await page.click(item);
    await page.click(DIALOG.answer('delete'));
    await page.waitForSelector(DIALOG.open, { state: 'detached' });
  };
  const findingPaths = async () =>
    Object.keys(await readAllDocs(page))
      .filter((key) => key.includes('/findings/'))
      .sort();
  await page.waitForSelector('.site-item');
  await remove('.site-item:has-text("本社工場") .desktop-actions >> text=削除');
  await page.waitForFunction(() => document.querySelectorAll('.site-item').length === 2);
  assert.deepEqual(await findingPaths(), [`${USER}/companies/c1/sites/s2/findings/b`, `${other}/sites/s3/findings/c`]);
  await remove('.company-item:has-text("乙社") .company-desktop-actions >> text=削除');
  await page.waitForFunction(() => document.querySelectorAll('.company-item').length === 1);
  assert.deepEqual(await findingPaths(), [`${USER}/companies/c1/sites/s2/findings/b`]);
  assert.deepEqual(opened.errors, []);
});
