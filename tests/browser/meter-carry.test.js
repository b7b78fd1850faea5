// The meter section's 前回 starts from the readings of the latest earlier month that has
// them, when that month is completed: marked as taken from it, still open to change, and
// stored, so that the sheet prints the month's usage without "前回の月次データを読み込む".
// A difference that cannot be right is said where the energies are typed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc } from '../support/fixtures.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const BASE = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社', sortOrder: 0, multiplier: 1, contractPower: 110 },
};
const monthPath = (month) => `${SITE}/monthlyInspections/${month}`;
// A month's record with this time's readings (none when `energy` is null).
const record = (month, status, energy, extra = {}) => ({
  [monthPath(month)]: {
    month,
    status,
    sections:
      energy === null ? {} : { meterReading: { thisTime: { confirmed: { energy, demand: '0.5' }, current: { energy: `${energy}.5` } } } },
    ...extra,
  },
});
const PREV_FIELDS = ['#prev-confirmed-energy', '#prev-confirmed-demand', '#prev-current-energy'];

async function openMeter(t, month, docs) {
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...docs }));
  await watchStoreTransactions(opened.context);
  await opened.goto(`inspection-section.html?companyId=c1&siteId=s1&month=${month}&section=meter-reading&v=${APP_VERSION}`);
  await opened.page.waitForSelector('#meter-reading-form:not([hidden])');
  await storeSettled(opened.page);
  return opened;
}

// What the 前回 tab shows: the three fields the records fill, which of them are marked as
// carried, and the note on where they come from.
async function previousTab(page) {
  await page.click('[data-meter-tab="previousTime"]');
  return page.evaluate(
    (fields) => ({
      values: fields.map((css) => document.querySelector(css).value),
      carried: fields.map((css) => document.querySelector(css).classList.contains('is-carried')),
      note: document.getElementById('prev-source-note').textContent,
    }),
    PREV_FIELDS,
  );
}

async function leaveAndRead(opened, month) {
  await opened.page.click('#meter-reading-form [data-save-navigate="menu"]');
  await opened.page.waitForURL(/monthly-inspection-menu\.html/);
  return (await readDoc(opened.page, monthPath(month))).sections.meterReading;
}

test('前回 is carried from the latest earlier month with readings once that month is completed, as a table of months', async (t) => {
  const carried = (month) => `${month}の点検の値を前回として読み込みました（色の付いた欄）。書き換えることもできます。`;
  const cases = [
    {
      name: 'the previous month completed',
      month: '2026-07',
      docs: record('2026-06', 'completed', '1200'),
      shown: '1200',
      note: carried('2026年6月'),
    },
    {
      name: 'the previous month in progress',
      month: '2026-07',
      docs: { ...record('2026-06', 'in_progress', '1250'), ...record('2026-05', 'completed', '1000') },
      shown: '',
      note: '2026年6月の点検がまだ完了していないため、前回の値は読み込んでいません。「前回の月次データを読み込む」で読み込めます。',
    },
    {
      name: 'no earlier month',
      month: '2026-07',
      docs: {},
      shown: '',
      note: '前回の点検の検針値がありません。前回の値を入力してください。',
    },
    {
      name: 'a gap of months (the month between has no readings)',
      month: '2026-07',
      docs: {
        ...record('2026-06', 'not_started', null, { scheduledDate: '2026-06-20' }),
        ...record('2026-05', 'completed', '1000'),
        ...record('2026-04', 'completed', '900'),
      },
      shown: '1000',
      note: carried('2026年5月'),
      differenceNote: '前回は2026年5月の値です（2か月分の使用量）。',
    },
    {
      name: 'the year boundary',
      month: '2027-01',
      docs: record('2026-12', 'completed', '5000'),
      shown: '5000',
      note: carried('2026年12月'),
    },
    {
      name: "this month's 前回 typed already",
      month: '2026-07',
      docs: {
        ...record('2026-06', 'completed', '1200'),
        [monthPath('2026-07')]: {
          month: '2026-07',
          status: 'in_progress',
          sections: { meterReading: { previousTime: { confirmed: { energy: '1190' }, current: {} } } },
        },
      },
      shown: '1190',
      note: '',
      notCarried: true,
    },
    {
      name: 'this month completed (its record stays as printed)',
      month: '2026-07',
      docs: { ...record('2026-06', 'completed', '1200'), ...record('2026-07', 'completed', '1300') },
      shown: '',
      note: '',
    },
  ];
  for (const item of cases) {
    const opened = await openMeter(t, item.month, item.docs);
    const tab = await previousTab(opened.page);
    assert.equal(tab.values[0], item.shown, item.name);
    assert.equal(tab.note, item.note, item.name);
    const marked = item.shown !== '' && !item.notCarried;
    assert.deepEqual(tab.carried, [marked, marked, marked], `${item.name}: the fields taken from the month are marked`);
    if (marked) assert.deepEqual(tab.values, [item.shown, '0.5', `${item.shown}.5`], item.name);
    if (item.differenceNote) {
      await opened.page.click('[data-meter-tab="thisTime"]');
      await opened.page.fill('#this-confirmed-energy', '1300');
      await opened.page.click('[data-meter-tab="difference"]');
      assert.ok((await opened.page.textContent('#diff-daily-energy-note')).endsWith(item.differenceNote), item.name);
    }
    const stored = await leaveAndRead(opened, item.month);
    assert.equal(stored.previousTime.confirmed.energy ?? '', item.shown, `${item.name}: stored as shown`);
  }
});

test('the carried 前回 is stored by itself, can be changed, and the sheet prints the usage without the load button', async (t) => {
  const opened = await openMeter(t, '2026-07', record('2026-06', 'completed', '1200'));
  const { page } = opened;
  // Stored a moment after the section opens, before anything is typed.
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.equal((await readDoc(page, monthPath('2026-07'))).sections.meterReading.previousTime.confirmed.energy, '1200');

  await page.fill('#this-confirmed-energy', '1290');
  await page.click('[data-meter-tab="previousTime"]');
  await page.fill('#prev-current-energy', '1201');
  const tab = await previousTab(page);
  assert.deepEqual(tab.carried, [true, true, false], 'a changed field is no longer marked');
  assert.equal(tab.note, '2026年6月の点検の値を読み込み、一部を書き換えています（色の付いた欄が読み込んだ値です）。');
  const stored = await leaveAndRead(opened, '2026-07');
  assert.deepEqual([stored.previousTime.current.energy, stored.difference.dailyEnergyUsage], ['1201', 90]);

  await page.goto(harness.url(`monthly-report-print.html?companyId=c1&siteId=s1&month=2026-07&v=${APP_VERSION}`));
  await page.waitForSelector('[data-field="dailyEnergyUsage"]');
  assert.equal(await page.textContent('[data-field="dailyEnergyUsage"]'), '90');
});

test('a difference that cannot be right is said where the energies are typed', async (t) => {
  // Multiplier 10 and 110 kW: at most 81,840 kWh in the month.
  const opened = await openMeter(t, '2026-07', { ...record('2026-06', 'completed', '12000'), [SITE]: { ...BASE[SITE], multiplier: 10 } });
  const { page } = opened;
  const cases = [
    ['12300', '', null, false],
    [
      '11157',
      '前回の電力量 12000 より小さい値です（差分 -8,430 kWh）。入力の誤りか、メーターの交換がないか確認してください。',
      'true',
      true,
    ],
    [
      '20185',
      '差分 81,850 kWh は、110 kW で 31 日間使い続けた 81,840 kWh を超えています。入力の誤りがないか確認してください。',
      'true',
      true,
    ],
    ['20184', '', null, false],
  ];
  for (const [typed, warning, invalid, impossible] of cases) {
    await page.click('[data-meter-tab="thisTime"]');
    await page.fill('#this-confirmed-energy', typed);
    assert.equal(await page.textContent('#this-energy-warning'), warning, typed);
    assert.equal(await page.getAttribute('#this-confirmed-energy', 'aria-invalid'), invalid, typed);
    await page.click('[data-meter-tab="difference"]');
    assert.equal(await page.$eval('#diff-daily-energy-value', (value) => value.classList.contains('is-impossible')), impossible, typed);
  }
  // The previous energy typed too large says so under it, while it is typed.
  await page.click('[data-meter-tab="previousTime"]');
  await page.fill('#prev-confirmed-energy', '30000');
  assert.equal(
    await page.textContent('#prev-energy-warning'),
    '今回の電力量 20184 より大きい値です（差分 -98,160 kWh）。入力の誤りか、メーターの交換がないか確認してください。',
  );
  assert.deepEqual(opened.errors, []);
});
