// The inspection menu of one site and month: progress, section markers, completion.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs, waitForDialogs } from '../support/fixtures.js';
import { breakDatabase } from '../support/store.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const BASE = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '<i>本社</i>', sortOrder: 0 },
};
const MENU = 'monthly-inspection-menu.html?companyId=c1&siteId=s1&month=2026-07';

async function openMenu(t, docs = {}, query = MENU, answer) {
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...docs }));
  const dialogs = recordDialogs(opened.page, answer);
  await opened.goto(query);
  return { ...opened, dialogs };
}

const menuState = (page) => page.evaluate(() => ({
  progress: document.getElementById('inspection-status-note').textContent,
  buttons: [...document.querySelectorAll('#section-menu .menu-btn')].map((link) => [
    link.querySelector('.menu-btn-label').textContent,
    link.querySelector('.menu-btn-status')?.textContent ?? null,
    link.querySelector('.menu-btn-status')?.classList.contains('saved') ?? null,
  ]),
  complete: [document.getElementById('complete-btn').disabled, document.getElementById('complete-btn').textContent],
  context: document.getElementById('context-label').textContent,
  title: document.title,
}));

test('a month without a record shows 未 everywhere and completing creates a completed record', async (t) => {
  const opened = await openMenu(t);
  const { page } = opened;
  await page.waitForFunction(() => document.getElementById('inspection-status-note').textContent !== '');
  const state = await menuState(page);
  assert.equal(state.progress, '進捗: [未]');
  assert.deepEqual(state.buttons, [
    ['点検日時・天候', '未', false], ['検針', '未', false], ['高圧受電盤', '未', false], ['変圧器', '未', false],
    ['点検箇所', '未', false], ['記事', '未', false], ['過去の記録', null, null],
  ]);
  assert.deepEqual(state.complete, [false, '今月の点検を完了']);
  assert.equal(state.context, '2026年7月 / テスト電機 <i>本社</i>');
  assert.equal(state.title, '月次点検 - <i>本社</i> - 電気保安管理業務　報告書作成ツール');
  const hrefs = await page.$$eval('#section-menu .menu-btn', (links) => links.map((link) => link.getAttribute('href')));
  assert.equal(hrefs[6], 'inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=history&v=0.1.0');
  assert.equal(await page.getAttribute('#print-report-btn', 'href'), 'monthly-report-print.html?companyId=c1&siteId=s1&month=2026-07&v=0.1.0');

  await page.click('#complete-btn');
  await page.waitForFunction(() => document.getElementById('complete-btn').textContent === '今月の点検は完了済みです');
  assert.deepEqual(opened.dialogs, [
    ['confirm', '今月の点検を完了として記録しますか？'],
    ['alert', '今月の点検を完了として記録しました。'],
  ]);
  const record = await readDoc(page, `${SITE}/monthlyInspections/2026-07`);
  assert.deepEqual([record.status, record.month, record.completedAt instanceof Date, record.createdAt instanceof Date, 'sections' in record],
    ['completed', '2026-07', true, true, false]);
  const after = await menuState(page);
  assert.equal(after.progress, '進捗: [済]');
  assert.deepEqual(after.complete, [true, '今月の点検は完了済みです']);
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
});

test('saved sections show 済, even with empty entries, and cancelling completion writes nothing', async (t) => {
  const record = { month: '2026-07', status: 'in_progress', scheduledDate: '2026-07-09', sections: { points: {}, notes: { body: '' }, hvPanel: null } };
  const opened = await openMenu(t, { [`${SITE}/monthlyInspections/2026-07`]: record }, MENU, (type) => type !== 'confirm');
  const { page } = opened;
  await page.waitForFunction(() => document.getElementById('inspection-status-note').textContent !== '');
  const state = await menuState(page);
  assert.equal(state.progress, '進捗: [入力中]');
  assert.deepEqual(state.buttons.map(([, marker]) => marker), ['未', '未', '未', '未', '済', '済', null]);
  await page.click('#complete-btn');
  await waitForDialogs(page, opened.dialogs, 1);
  // A write following the answer would already be under way, and the store reads after it.
  const stored = await readDoc(page, `${SITE}/monthlyInspections/2026-07`);
  assert.equal(stored.status, 'in_progress');
  assert.equal(await page.isDisabled('#complete-btn'), false);
});

test('a completion that cannot be written is reported and the button comes back', async (t) => {
  const opened = await openMenu(t);
  const { page } = opened;
  await page.waitForFunction(() => document.getElementById('inspection-status-note').textContent !== '');
  await breakDatabase(page);
  await page.click('#complete-btn');
  await page.waitForFunction(() => !document.getElementById('complete-btn').disabled);
  assert.deepEqual(opened.dialogs.map(([, message]) => message), ['今月の点検を完了として記録しますか？', '完了の記録に失敗しました。']);
  assert.equal((await menuState(page)).progress, '進捗: [未]');
});

test('missing ids, company or site lead back to the monthly list with a message', async (t) => {
  const cases = [
    ['monthly-inspection-menu.html?month=2026-05', BASE, '事業場が指定されていません。'],
    [MENU, { [SITE]: BASE[SITE] }, '企業が見つかりません。'],
    [MENU, { [`${USER}/companies/c1`]: BASE[`${USER}/companies/c1`] }, '事業場が見つかりません。'],
  ];
  for (const [query, docs, message] of cases) {
    const opened = await withPage(t, openWithData(harness, docs));
    const dialogs = recordDialogs(opened.page);
    const listRequest = opened.page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-inspection.html');
    await opened.goto(query);
    assert.match((await listRequest).url(), /\/monthly-inspection\.html\?month=2026-0[57]&v=0\.1\.0$/);
    assert.deepEqual(dialogs, [['alert', message]]);
  }
});

test('the back link goes to the monthly list of the month', async (t) => {
  const opened = await openMenu(t);
  await opened.page.waitForFunction(() => document.getElementById('inspection-status-note').textContent !== '');
  const listRequest = opened.page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-inspection.html');
  await opened.page.click('#back-link');
  assert.match((await listRequest).url(), /\/monthly-inspection\.html\?month=2026-07&v=0\.1\.0$/);
});
