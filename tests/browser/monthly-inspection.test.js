// The monthly inspection list: month window, filter, order, planned dates, modes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs } from '../support/fixtures.js';
import { breakDatabase, putDamagedRows, readRows, storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const NOW = new Date('2026-07-15T10:00:00+09:00');
const C = `${USER}/companies`;

// Company あ with three sites and company い with one; records in May and July.
const DATA = {
  [`${C}/ca`]: { name: 'あ電機', sortOrder: 0 },
  [`${C}/ca/sites/s1`]: { name: '第一工場', sortOrder: 0, monthlyInspectionMonths: [4, 10], powerCompanyConfirmedDay: 15 },
  [`${C}/ca/sites/s2`]: { name: '第二工場', sortOrder: 1, monthlyInspectionMonths: [], powerCompanyConfirmedDate: '2026-01-20' },
  [`${C}/ca/sites/s3`]: { name: '<b>倉庫</b>', sortOrder: 2, monthlyInspectionMonths: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12] },
  [`${C}/ca/sites/s3/equipments/m1`]: { equipmentType: 'energy_meter', name: '電力量計', spec: { powerCompanyConfirmedDay: 5 } },
  [`${C}/cb`]: { name: 'い商事', sortOrder: 1 },
  [`${C}/cb/sites/s4`]: { name: '本店', sortOrder: 0, monthlyInspectionMonths: [7] },
  [`${C}/ca/sites/s1/monthlyInspections/2026-05`]: { month: '2026-05', status: 'completed' },
  [`${C}/ca/sites/s2/monthlyInspections/2026-07`]: { month: '2026-07', status: 'in_progress' },
  [`${C}/cb/sites/s4/monthlyInspections/2026-07`]: { month: '2026-07', status: 'not_started', scheduledDate: '2026-07-20' },
};

async function openList(t, query = '', { docs = DATA, before } = {}) {
  const opened = await withPage(t, openWithData(harness, docs, { now: NOW }));
  await watchStoreTransactions(opened.context);
  if (before) await before(opened);
  await opened.goto(`monthly-inspection.html${query}`);
  await opened.page.waitForFunction(() => document.getElementById('status-msg').hidden);
  return opened;
}

function rows(page) {
  return page.$$eval('.inspection-site-item', (items) =>
    items.map((item) => ({
      cls: item.className.replace('inspection-site-item ', ''),
      badge: item.querySelector('.inspection-badge').textContent,
      title: item.querySelector('.inspection-site-title').textContent,
      meta: item.querySelector('.inspection-site-meta').textContent,
      date: item.querySelector('.inspection-date-input').value,
    })),
  );
}

const titles = async (page) => (await rows(page)).map((row) => row.title);

test('the month window clamps the shown month and keeps the address bar in step', async (t) => {
  const cases = [
    ['?month=2026-12', '2026年10月', '?month=2026-10', { prev: false, next: true, today: false }],
    ['?month=2026-07', '2026年7月', '', { prev: false, next: false, today: true }],
    ['', '2026年7月', '', { prev: false, next: false, today: true }],
    [`?month=2025-01&v=${APP_VERSION}`, '2026年4月', `?month=2026-04&v=${APP_VERSION}`, { prev: true, next: false, today: false }],
    ['?month=abc', '2026年10月', '?month=2026-10', { prev: false, next: true, today: false }],
  ];
  for (const [query, label, address, buttons] of cases) {
    const opened = await openList(t, query, { docs: {} });
    const seen = await opened.page.evaluate(() => ({
      label: document.getElementById('month-label').textContent,
      search: location.search,
      prev: document.getElementById('month-prev-btn').disabled,
      next: document.getElementById('month-next-btn').disabled,
      today: document.getElementById('month-today-btn').hidden,
      title: document.title,
    }));
    assert.deepEqual(
      seen,
      { label, search: address, ...buttons, title: `月次点検（${label}） - 電気保安管理業務　報告書作成ツール` },
      query,
    );
    assert.deepEqual(opened.errors, []);
  }
});

test('month buttons move within the window and reload the month', async (t) => {
  const opened = await openList(t);
  const { page } = opened;
  await page.click('#month-prev-btn');
  await page.click('#month-prev-btn');
  await page.waitForFunction(() => document.getElementById('month-label').textContent === '2026年5月');
  await page.waitForFunction(() => document.getElementById('status-msg').hidden);
  assert.equal(await page.evaluate(() => location.search), '?month=2026-05');
  assert.deepEqual(await titles(page), ['あ電機 第一工場'], 'a past month with the filter shows only sites with a record');
  await page.click('#month-today-btn');
  await page.waitForFunction(() => document.getElementById('month-label').textContent === '2026年7月');
  assert.equal(await page.evaluate(() => location.search), '');
  for (let i = 0; i < 3; i += 1) await page.click('#month-next-btn');
  assert.equal(await page.textContent('#month-label'), '2026年10月');
  assert.equal(await page.isDisabled('#month-next-btn'), true);
});

test('rows show status, names as text and the meter reading day, in list order', async (t) => {
  const opened = await openList(t, `?v=${APP_VERSION}`);
  assert.deepEqual(await rows(opened.page), [
    { cls: 'inspection-status-in_progress', badge: '[入力中]', title: 'あ電機 第二工場', meta: '検針日: 20日', date: '' },
    { cls: 'inspection-status-not_started', badge: '[未]', title: 'あ電機 <b>倉庫</b>', meta: '検針日: 5日', date: '' },
    { cls: 'inspection-status-not_started', badge: '[未]', title: 'い商事 本店', meta: '検針日: —', date: '2026-07-20' },
  ]);
  assert.equal(await opened.page.locator('.inspection-site-title b').count(), 0);
  const href = await opened.page.getAttribute('.inspection-site-link', 'href');
  assert.equal(href, `monthly-inspection-menu.html?companyId=ca&siteId=s2&month=2026-07&v=${APP_VERSION}`);
  assert.deepEqual(await opened.violations(), []);
});

test('the scheduled-only filter, its session memory and the empty-state texts', async (t) => {
  const opened = await openList(t, '?month=2026-08');
  const { page } = opened;
  assert.deepEqual(await titles(page), ['あ電機 <b>倉庫</b>', 'あ電機 第二工場']);
  await page.uncheck('#scheduled-only-checkbox');
  assert.equal(await page.evaluate(() => sessionStorage.getItem('monthlyInspectionScheduledOnly')), '0');
  assert.equal((await titles(page)).length, 4);
  await page.reload();
  await page.waitForFunction(() => document.getElementById('status-msg').hidden);
  assert.equal(await page.isChecked('#scheduled-only-checkbox'), false, 'the choice survives in the session');
  await page.check('#scheduled-only-checkbox');
  await page.goto(harness.url('monthly-inspection.html?month=2026-06'));
  await page.waitForFunction(() => document.getElementById('status-msg').hidden);
  assert.deepEqual(await titles(page), [], 'nothing was recorded in June');
  assert.equal(await page.textContent('#empty-state'), 'この月に実施記録のある事業場はありません。');
  const onlyApril = await openList(t, '?month=2026-09', {
    docs: { [`${C}/ca`]: DATA[`${C}/ca`], [`${C}/ca/sites/s1`]: DATA[`${C}/ca/sites/s1`] },
  });
  assert.equal(await onlyApril.page.textContent('#empty-state'), 'この月の実施対象事業場はありません。');
  await onlyApril.page.uncheck('#scheduled-only-checkbox');
  assert.equal((await titles(onlyApril.page)).length, 1);
  const nothing = await openList(t, '', { docs: {} });
  assert.equal(await nothing.page.isVisible('#empty-state'), true);
  assert.equal(
    await nothing.page.innerText('#empty-state'),
    '登録された事業場はありません。\n顧客管理から事業場を追加してください。\n入力方法のガイド',
  );
  assert.equal(await nothing.page.getAttribute('#empty-state a', 'href'), `input-guide.html?v=${APP_VERSION}`);
});

test('planned dates create, change and clear the record without touching its status', async (t) => {
  const opened = await openList(t);
  const { page } = opened;
  const dialogs = await recordDialogs(page);
  const rowInput = (title) => page.locator('.inspection-site-item', { hasText: title }).locator('.inspection-date-input');
  // A site without record: a date creates a not-started record; the badge stays 未.
  await rowInput('倉庫').fill('2026-07-03');
  await page.waitForFunction(() => [...document.querySelectorAll('.inspection-date-input')].some((input) => input.value === '2026-07-03'));
  // The date is written as soon as it is entered; the list shows no more than the date itself.
  await storeSettled(page);
  const created = await readDoc(page, `${C}/ca/sites/s3/monthlyInspections/2026-07`);
  assert.deepEqual(
    [created.status, created.scheduledDate, created.month, 'sections' in created],
    ['not_started', '2026-07-03', '2026-07', false],
  );
  assert.deepEqual(
    (await rows(page)).map((row) => [row.title, row.badge]),
    [
      ['あ電機 第二工場', '[入力中]'],
      ['あ電機 <b>倉庫</b>', '[未]'],
      ['い商事 本店', '[未]'],
    ],
  );
  // Clearing an existing record's date removes only the date; the row moves up among its status.
  await rowInput('本店').fill('');
  await page.waitForFunction(() => document.querySelectorAll('.inspection-site-item')[1].textContent.includes('本店'));
  const cleared = await readDoc(page, `${C}/cb/sites/s4/monthlyInspections/2026-07`);
  assert.deepEqual([cleared.status, 'scheduledDate' in cleared], ['not_started', false]);
  assert.deepEqual(dialogs, []);
});

test('a planned date that cannot be saved is reported and the month reloads', async (t) => {
  const opened = await openList(t);
  const { page } = opened;
  const dialogs = await recordDialogs(page);
  await breakDatabase(page);
  await page.locator('.inspection-date-input').first().fill('2026-07-09');
  await page.waitForFunction(() => document.getElementById('status-msg').textContent === '事業場一覧の読み込みに失敗しました。');
  assert.deepEqual(dialogs, [['alert', '予定日の保存に失敗しました。']]);
  assert.equal((await rows(page)).length, 3, 'the rows on screen stay');
});

test('adjust-months mode lists every site and leads to the site form', async (t) => {
  const opened = await openList(t, '?month=2026-08');
  const { page } = opened;
  await page.click('#adjust-months-btn');
  const state = await page.evaluate(() => ({
    body: document.body.classList.contains('adjust-months-mode'),
    hint: document.getElementById('adjust-months-hint').hidden,
    button: document.getElementById('adjust-months-btn').textContent,
    checkbox: [document.getElementById('scheduled-only-checkbox').checked, document.getElementById('scheduled-only-checkbox').disabled],
    dates: [...document.querySelectorAll('.inspection-date-input')].every((input) => input.disabled),
    hrefs: [...document.querySelectorAll('.inspection-site-link')].map((link) => link.getAttribute('href')),
  }));
  assert.deepEqual(state.body, true);
  assert.deepEqual(state.hint, false);
  assert.equal(state.button, 'キャンセル');
  assert.deepEqual(state.checkbox, [false, true]);
  assert.equal(state.dates, true);
  assert.equal(state.hrefs.length, 4);
  assert.ok(
    state.hrefs.includes(
      `site-form.html?companyId=ca&siteId=s1&returnTo=monthly-inspection&month=2026-08&v=${APP_VERSION}#inspection-info`,
    ),
    state.hrefs.join(),
  );
  await page.click('#adjust-months-btn');
  assert.deepEqual(
    await page.evaluate(() => [
      document.body.classList.contains('adjust-months-mode'),
      document.getElementById('scheduled-only-checkbox').checked,
      document.getElementById('adjust-months-btn').textContent,
      document.querySelectorAll('.inspection-site-item').length,
    ]),
    [false, true, '実施月の調整', 2],
  );
});

test('the add-site dialog opens, closes and leads to the company form or the customers list', async (t) => {
  for (const [choice, expected] of [
    ['#add-site-choice-new-company', `/company-form.html?next=add-site&returnTo=monthly-inspection&month=2026-07&v=${APP_VERSION}`],
    ['#add-site-choice-existing-company', `/customers.html?pickSiteCompany=1&returnTo=monthly-inspection&month=2026-07&v=${APP_VERSION}`],
  ]) {
    const opened = await openList(t, '', { docs: {} });
    const { page } = opened;
    const isOpen = () => page.evaluate(() => document.getElementById('add-site-choice-modal').classList.contains('open'));
    await page.click('#add-site-from-list-btn');
    assert.equal(await isOpen(), true);
    await page.click('#add-site-choice-cancel');
    assert.equal(await isOpen(), false);
    await page.click('#add-site-from-list-btn');
    await page.mouse.click(5, 5);
    assert.equal(await isOpen(), false, 'a click outside the dialog closes it');
    await page.click('#add-site-from-list-btn');
    await page.click(choice);
    await page.waitForURL((url) => url.pathname + url.search === expected);
  }
});

test('damaged company and site records are listed as unreadable, without links, and the sound sites still show', async (t) => {
  const damaged = { [`${C}/cx`]: null, [`${C}/cx/sites/s9`]: { name: '離れ' }, [`${C}/ca/sites/s5`]: undefined };
  const opened = await openList(t, '?month=2026-07', { before: (list) => putDamagedRows(list.page, damaged) });
  const { page } = opened;
  const shown = await page.$$eval('.inspection-site-item', (items) =>
    items.map((item) => [
      item.querySelector('.inspection-site-title').textContent,
      item.querySelector('.inspection-site-link').tagName,
      item.querySelector('.inspection-date-input').disabled,
    ]),
  );
  for (const title of ['あ電機 第二工場', 'あ電機 <b>倉庫</b>', 'い商事 本店']) {
    assert.deepEqual(
      shown.find(([name]) => name === title),
      [title, 'A', false],
      title,
    );
  }
  for (const title of ['あ電機 （読み込めない記録）', '（読み込めない記録） 離れ']) {
    assert.deepEqual(
      shown.find(([name]) => name === title),
      [title, 'DIV', true],
      title,
    );
  }
  assert.deepEqual(await readRows(page, Object.keys(damaged)), {
    [`${C}/cx`]: { path: `${C}/cx`, collectionPath: C, group: 'companies', id: 'cx', data: null },
    [`${C}/cx/sites/s9`]: { path: `${C}/cx/sites/s9`, collectionPath: `${C}/cx/sites`, group: 'sites', id: 's9', data: { name: '離れ' } },
    [`${C}/ca/sites/s5`]: { path: `${C}/ca/sites/s5`, collectionPath: `${C}/ca/sites`, group: 'sites', id: 's5' },
  });
});
