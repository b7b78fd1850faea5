// The six inspection sections: what each form stores, how each fills from stored data
// (older forms included), the computed usage and load ratio, and bad input.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs, waitForDialogs } from '../support/fixtures.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/2026-07`;
const PREVIOUS = `${SITE}/monthlyInspections/2026-06`;
const BASE = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社', sortOrder: 0, multiplier: 1, powerCompanyConfirmedDay: 15 },
};
const form = 'form:not([hidden])';

async function openSection(t, section, docs = {}, { extra = '', answer } = {}) {
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...docs }));
  await watchStoreTransactions(opened.context);
  const dialogs = await recordDialogs(opened.page, answer);
  await opened.goto(`inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=${section}${extra}`);
  await opened.page.waitForSelector(form);
  // The form takes input once it shows the stored data, which it has once the page has read the store.
  await storeSettled(opened.page);
  return { ...opened, dialogs };
}

// Leaves through the menu button (which saves) and returns the stored section.
async function saveAndRead(opened, storageKey) {
  await opened.page.click(`${form} [data-save-navigate="menu"]`);
  await opened.page.waitForURL(/monthly-inspection-menu\.html|monthly-report-print\.html/);
  const record = await readDoc(opened.page, RECORD);
  return record.sections[storageKey];
}

test('date, time and weather: typical, empty and non-numeric input', async (t) => {
  const opened = await openSection(t, 'datetime');
  const { page } = opened;
  await page.fill('#inspection-date', '2026-07-06');
  await page.fill('#inspection-time-hour', '9');
  await page.fill('#inspection-time-minute', '5');
  await page.check('input[name="weather"][value="曇"]');
  await page.fill('#outdoor-temp', '  -3.5 ');
  await page.fill('#room-temp', '２２');
  await page.fill('#humidity', 'abc');
  await page.fill('#reference-number', '  A-001  ');
  await page.fill('#attendee', '  総務課 山田  ');
  assert.deepEqual(await saveAndRead(opened, 'datetime'), {
    useMeterCurrentTimestamp: false,
    inspectionDate: '2026-07-06',
    inspectionHour: 9,
    inspectionMinute: 5,
    weather: '曇',
    outdoorTemp: '-3.5',
    roomTemp: null,
    humidity: null,
    referenceNumber: 'A-001',
    attendee: '総務課 山田',
  });
});

test('date, time and weather: stored values fill the form, the meter-time box locks date and time', async (t) => {
  const stored = {
    useMeterCurrentTimestamp: true,
    inspectionDate: '2026-07-06',
    inspectionHour: 9,
    inspectionMinute: 5,
    weather: '雪',
    outdoorTemp: '1e3',
    roomTemp: null,
    humidity: '60',
    referenceNumber: 'B-2',
  };
  const opened = await openSection(t, 'datetime', {
    [RECORD]: { month: '2026-07', status: 'in_progress', sections: { datetime: stored } },
  });
  const { page } = opened;
  const state = () =>
    page.evaluate(() => ({
      date: [document.getElementById('inspection-date').value, document.getElementById('inspection-date').disabled],
      time: [
        document.getElementById('inspection-time').value,
        document.getElementById('inspection-time-hour').value,
        document.getElementById('inspection-time-minute').value,
        document.getElementById('inspection-time-hour').disabled,
      ],
      weather: document.querySelector('input[name="weather"]:checked')?.value ?? null,
      numbers: ['outdoor-temp', 'room-temp', 'humidity', 'reference-number'].map((id) => document.getElementById(id).value),
    }));
  assert.deepEqual(await state(), {
    date: ['2026-07-06', true],
    time: ['09:05', '09', '05', true],
    weather: '雪',
    numbers: ['1e3', '', '60', 'B-2'],
  });
  await page.uncheck('#use-meter-current-timestamp');
  assert.deepEqual((await state()).date, ['2026-07-06', false]);
  // An hour of 25 typed into the stepper counts as 23; the stepper buttons wrap around.
  await page.fill('#inspection-time-hour', '25');
  await page.press('#inspection-time-hour', 'Tab');
  assert.deepEqual((await state()).time.slice(0, 3), ['23:05', '23', '05']);
  await page.click('button[data-step-part="hour"][data-step="1"]');
  await page.click('button[data-step-part="minute"][data-step="-1"]');
  assert.deepEqual((await state()).time.slice(0, 3), ['00:04', '00', '04']);
  const saved = await saveAndRead(opened, 'datetime');
  assert.deepEqual([saved.inspectionHour, saved.inspectionMinute, saved.useMeterCurrentTimestamp], [0, 4, false]);
  const partial = await openSection(t, 'datetime', {
    [RECORD]: { month: '2026-07', sections: { datetime: { inspectionHour: 9, weather: '嵐' } } },
  });
  assert.deepEqual(
    await partial.page.evaluate(() => [
      document.getElementById('inspection-time').value,
      document.querySelector('input[name="weather"]:checked'),
    ]),
    ['', null],
    'an hour without a minute shows no time; an unknown weather checks nothing',
  );
});

const METER_FIELDS = ['energy', 'active-power', 'reactive-power', 'demand', 'power-factor'];

test('meter reading: this and previous time, the clock reading and the stored usage', async (t) => {
  const opened = await openSection(t, 'meter-reading');
  const { page } = opened;
  assert.equal(await page.textContent('#this-reading-day-display'), '15日');
  await page.fill('#this-reading-month', '13');
  for (const [index, field] of METER_FIELDS.entries()) await page.fill(`#this-confirmed-${field}`, String(1500 + index));
  await page.fill('#this-current-demand', 'x');
  await page.fill('#this-current-timestamp-date', '2026-07-06');
  await page.click('[data-meter-tab="previousTime"]');
  assert.equal(await page.textContent('#autosave-status'), '保存中…', 'switching tabs schedules a save');
  await page.fill('#prev-confirmed-energy', '1200');
  await page.click('[data-meter-tab="difference"]');
  assert.equal(await page.textContent('#diff-daily-energy-value'), '300 kWh');
  assert.equal(await page.textContent('#diff-daily-energy-note'), '（今回 1500 − 前回 1200）× 乗率 1');
  const saved = await saveAndRead(opened, 'meterReading');
  assert.deepEqual(saved.thisTime, {
    confirmed: { energy: '1500', activePowerP1: '1501', reactivePowerP2: '1502', demand: '1503', powerFactor: '1504' },
    current: { energy: null, activePowerP1: null, reactivePowerP2: null, demand: null, powerFactor: null },
    readingMonth: 13,
    currentTimestamp: { year: 2026, month: 7, day: 6, hour: 0, minute: 0 },
  });
  assert.equal(saved.previousTime.confirmed.energy, '1200');
  assert.deepEqual(saved.difference, { dailyEnergyUsage: 300 });
});

test('meter reading: the monthly usage with the multiplier, as a table of cases', async (t) => {
  const cases = [
    ['1500', '1200', 1, '300 kWh', 300],
    ['1201', '1200', 0.5, '0 kWh', 0],
    ['100', '100.5', 1, '-1 kWh', -1],
    ['1234.5', '1200.2', 10, '342 kWh', 342],
    ['1500', '1200', 0, '0 kWh', 0],
    ['1500', '1200', null, '—', null],
    ['', '1200', null, '—', null],
  ];
  for (const [thisEnergy, prevEnergy, multiplier, shown, stored] of cases) {
    const meterReading = {
      thisTime: { confirmed: { energy: thisEnergy || null }, current: {} },
      previousTime: { confirmed: { energy: prevEnergy }, current: {} },
    };
    const opened = await openSection(t, 'meter-reading', {
      [SITE]: { ...BASE[SITE], multiplier },
      [RECORD]: { month: '2026-07', sections: { meterReading } },
    });
    await opened.page.click('[data-meter-tab="difference"]');
    const note = await opened.page.textContent('#diff-daily-energy-note');
    assert.equal(await opened.page.textContent('#diff-daily-energy-value'), shown, `${thisEnergy} ${prevEnergy} ${multiplier}`);
    if (!thisEnergy) assert.equal(note, '今回・前回の確定(検針)値「電力量」を入力してください。');
    else if (multiplier === null) assert.equal(note, '乗率が未設定です。事業場の電力契約情報等で設定してください。');
    assert.equal((await saveAndRead(opened, 'meterReading')).difference.dailyEnergyUsage, stored);
  }
});

test('meter reading: the older flat form, the current-time button and loading the previous month', async (t) => {
  const opened = await openSection(t, 'meter-reading', {
    [RECORD]: { month: '2026-07', sections: { meterReading: { confirmed: { energy: '900' }, current: { demand: '40' } } } },
    [PREVIOUS]: { month: '2026-06', sections: { meterReading: { thisTime: { confirmed: {}, current: { energy: '777', demand: '12' } } } } },
  });
  const { page } = opened;
  assert.deepEqual(
    await page.evaluate(() => [
      document.getElementById('this-confirmed-energy').value,
      document.getElementById('this-current-demand').value,
    ]),
    ['900', '40'],
  );
  await page.click('#this-current-timestamp-btn');
  assert.notEqual(await page.inputValue('#this-current-timestamp-date'), '');
  await page.click('[data-meter-tab="previousTime"]');
  await page.fill('#prev-confirmed-energy', '555');
  await page.click('#load-prev-month-btn');
  await page.waitForFunction(() => document.getElementById('prev-current-energy').value === '777');
  assert.equal(await page.inputValue('#prev-confirmed-energy'), '', 'all ten inputs are replaced');
  assert.deepEqual(opened.dialogs.at(-1), ['alert', '2026年6月 の検針データ（今回）を読み込みました。']);
  const saved = await saveAndRead(opened, 'meterReading');
  assert.deepEqual(
    [saved.thisTime.confirmed.energy, saved.previousTime.current.energy, saved.previousTime.confirmed.energy],
    ['900', '777', null],
  );
  assert.equal(saved.thisTime.currentTimestamp.year, new Date().getFullYear());
  for (const [docs, message] of [
    [{}, '2026年6月 の月次データは見つかりませんでした。'],
    [
      { [PREVIOUS]: { month: '2026-06', sections: { meterReading: { thisTime: { confirmed: { energy: '' } } } } } },
      '2026年6月 の検針データは登録されていません。',
    ],
  ]) {
    const missing = await openSection(t, 'meter-reading', docs);
    await missing.page.click('[data-meter-tab="previousTime"]');
    await missing.page.click('#load-prev-month-btn');
    await waitForDialogs(missing.page, missing.dialogs, 1);
    assert.deepEqual(missing.dialogs, [['alert', message]]);
  }
});

test('high-voltage panel: readings, the not-applicable lock and the bare current of older records', async (t) => {
  const opened = await openSection(t, 'hv-panel', {
    [RECORD]: { month: '2026-07', sections: { hvPanel: { voltage: { rS: '6.6' }, current: { r: 5, s: { below: true }, t: '' } } } },
  });
  const { page } = opened;
  assert.deepEqual(
    await page.evaluate(() =>
      ['hv-voltage-rs', 'hv-current-r', 'hv-current-s', 'hv-current-t']
        .map((id) => document.getElementById(id).value)
        .concat(['hv-current-r-below', 'hv-current-s-below'].map((id) => document.getElementById(id).checked)),
    ),
    ['6.6', '5', '', '', false, true],
  );
  await page.fill('#hv-voltage-st', '6.5');
  await page.fill('#hv-power', '-12');
  await page.fill('#hv-power-factor', '9'.repeat(40));
  await page.check('#hv-not-applicable');
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('#hv-panel-fields input')].every((input) => input.disabled)), true);
  assert.equal(await page.locator('#hv-panel-fields input').count(), 11);
  assert.deepEqual(await saveAndRead(opened, 'hvPanel'), {
    notApplicable: true,
    voltage: { rS: '6.6', sT: '6.5', tR: null },
    current: { r: { value: '5', below: false }, s: { value: null, below: true }, t: { value: null, below: false } },
    power: '-12',
    powerFactor: '9'.repeat(40),
  });
  const untouched = await openSection(t, 'hv-panel');
  assert.deepEqual(await saveAndRead(untouched, 'hvPanel'), {
    notApplicable: false,
    voltage: { rS: null, sT: null, tR: null },
    current: { r: { value: null, below: false }, s: { value: null, below: false }, t: { value: null, below: false } },
    power: null,
    powerFactor: null,
  });
});

function transformer(name, sortOrder, spec) {
  return { equipmentType: 'transformer', name, sortOrder, spec: { phase: '3Φ', capacity: 100, capacityUnit: 'kVA', ...spec } };
}

test('transformers: tabs in ledger order, load ratios, the S/N choice and entries by equipment id', async (t) => {
  const E = `${SITE}/equipments`;
  const opened = await openSection(
    t,
    'transformer',
    {
      [`${E}/ta`]: transformer('TR-2', 1, { ratedAmps: '476.2' }),
      [`${E}/tb`]: transformer('TR-1', 0, { ratedAmps: 200, capacity: 50, capacityUnit: 'kW' }),
      [`${E}/tc`]: transformer('', 2, { ratedAmps: 100, phase: '', capacity: null }),
      [`${E}/td`]: transformer('TR-4', 3, { ratedAmps: '' }),
      [`${E}/te`]: transformer('TR-5', 4, { ratedAmps: 0 }),
      [`${E}/m`]: { equipmentType: 'energy_meter', name: '電力量計', spec: {} },
      [RECORD]: {
        month: '2026-07',
        sections: {
          transformer: {
            entries: {
              ta: { current: { r: { value: '10' }, s: { value: '30', wire: 'N' }, t: { value: '20' } } },
              gone: { temperature: '30' },
            },
          },
        },
      },
    },
    { extra: '&equipmentId=ta' },
  );
  const { page } = opened;
  const tabs = await page.$$eval('#transformer-tabs .section-tab', (buttons) =>
    buttons.map((b) => [b.textContent, b.classList.contains('active')]),
  );
  assert.deepEqual(tabs, [
    ['TR-1\n3Φ · 50kW', false],
    ['TR-2\n3Φ · 100kVA', true],
    ['変圧器', false],
    ['TR-4\n3Φ · 100kVA', false],
    ['TR-5\n3Φ · 100kVA', false],
  ]);
  const panel = (id) => page.locator(`#transformer-panel-${id}`);
  const percent = (id) => panel(id).locator('[data-field="load-percent"]').textContent();
  assert.equal(await panel('ta').locator('.transformer-panel-title').textContent(), 'TR-2 · 3Φ · 100kVA');
  assert.equal(await percent('ta'), '6.3 ％');
  assert.equal(await panel('ta').locator('[data-field="current-s-wire"]').inputValue(), 'N');
  assert.equal(await panel('ta').locator('[data-field="load-ratio-label"]').textContent(), '負荷電流／定格電流（476.2A）\u3000→\u3000');
  const cases = [
    ['tb', '50', '25.0 ％'],
    ['tc', '0.25', '0.3 ％'],
    ['td', '10', '—'],
    ['te', '10', '—'],
  ];
  for (const [id, current, expected] of cases) {
    await page.click(`#transformer-tabs [data-transformer-id="${id}"]`);
    await panel(id).locator('[data-field="current-r"]').fill(current);
    assert.equal(await percent(id), expected, id);
  }
  assert.equal(await panel('td').locator('[data-field="load-ratio-label"]').textContent(), '負荷電流／定格電流（—A）\u3000→\u3000');
  assert.equal(await panel('te').locator('[data-action="next-transformer"]').count(), 0, 'the last panel has no next button');
  await page.click('#transformer-tabs [data-transformer-id="tb"]');
  await panel('tb').locator('[data-field="temperature"]').fill('abc');
  await panel('tb').locator('[data-field="current-s-wire"]').selectOption('N');
  await panel('tb').locator('[data-action="next-transformer"]').click();
  assert.equal(await page.getAttribute('#transformer-tabs [data-transformer-id="ta"]', 'aria-selected'), 'true');
  const saved = await saveAndRead(opened, 'transformer');
  assert.deepEqual(
    Object.keys(saved.entries),
    ['tb', 'ta', 'tc', 'td', 'te'],
    'entries of transformers no longer in the ledger are dropped',
  );
  assert.deepEqual(saved.entries.tb.current, {
    r: { value: '50', below: false },
    s: { value: null, below: false, wire: 'N' },
    t: { value: null, below: false },
  });
  assert.equal(saved.entries.tb.temperature, null);
  assert.deepEqual(saved.entries.ta.current.s, { value: '30', below: false, wire: 'N' });
  assert.equal('wire' in saved.entries.ta.current.r, false);
});

test('transformers: without any the empty card shows and nothing is saved; with one, opening saves once', async (t) => {
  const empty = await openSection(t, 'transformer');
  const { page } = empty;
  assert.deepEqual(
    await page.evaluate(() => [
      document.getElementById('transformer-empty').hidden,
      document.getElementById('transformer-content').hidden,
      document.getElementById('transformer-next-btn').hidden,
    ]),
    [false, true, true],
  );
  await page.click('#transformer-cancel-btn');
  await page.waitForURL(/monthly-inspection-menu\.html/);
  assert.equal('sections' in (await readDoc(page, RECORD)), false);
  const one = await openSection(
    t,
    'transformer',
    { [`${SITE}/equipments/t1`]: transformer('TR-1', 0, {}) },
    { extra: '&equipmentId=nope' },
  );
  assert.equal(await one.page.getAttribute('#transformer-tabs [data-transformer-id="t1"]', 'aria-selected'), 'true');
  await one.page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.ok((await readDoc(one.page, RECORD)).sections.transformer.entries.t1);
  const ledger = one.page.waitForRequest((request) => new URL(request.url()).pathname === '/equipment-ledger.html');
  await one.page.click('#transformer-add-btn');
  assert.match(
    (await ledger).url(),
    /equipment-ledger\.html\?companyId=c1&siteId=s1&type=transformer&returnTo=inspection&section=transformer&month=2026-07&v=0\.1\.0$/,
  );
  // The ledger shows its site: the way there ends on a working page.
  await one.page.waitForFunction(() => document.getElementById('context-site')?.textContent === '本社');
});

test('transformers: the conductors are named after the phase, and the S/N choice names them where the phase is not known', async (t) => {
  const E = `${SITE}/equipments`;
  const opened = await openSection(t, 'transformer', {
    [`${E}/t1`]: transformer('電灯', 0, { phase: '1Φ' }),
    [`${E}/t3`]: transformer('動力', 1, {}),
    [`${E}/tx`]: transformer('不明', 2, { phase: '' }),
    // An older entry of the single-phase transformer, stored with the S of the first choice.
    [RECORD]: {
      month: '2026-07',
      sections: {
        transformer: { entries: { t1: { current: { s: { value: '30', wire: 'S' } } }, tx: { current: { s: { value: '5', wire: 'N' } } } } },
      },
    },
  });
  const { page } = opened;
  const names = (id) =>
    page.locator(`#transformer-panel-${id}`).evaluate((panel) => ({
      voltages: [...panel.querySelectorAll('label[data-conductor]')].map((label) => label.textContent),
      currents: [...panel.querySelectorAll('[data-conductor-name]')].map((input) => input.getAttribute('aria-label')),
      selector: panel.querySelector('[data-field="current-s-wire"]')?.value ?? null,
      middle: panel.querySelector('.current-field-label[data-conductor="s"]')?.textContent ?? null,
    }));
  const single = { voltages: ['R-N', 'N-T', 'T-R'], currents: ['電流 R', '電流 N', '電流 T'] };
  const three = { voltages: ['R-S', 'S-T', 'T-R'], currents: ['電流 R', '電流 S', '電流 T'] };
  const cases = [
    ['t1', { ...single, selector: null, middle: 'N' }],
    ['t3', { ...three, selector: 'S', middle: null }],
    ['tx', { ...single, selector: 'N', middle: null }],
  ];
  for (const [id, expected] of cases) {
    await page.click(`#transformer-tabs [data-transformer-id="${id}"]`);
    assert.deepEqual(await names(id), expected, id);
  }
  // Choosing N names the conductors at once.
  await page.click('#transformer-tabs [data-transformer-id="t3"]');
  await page.locator('#transformer-panel-t3 [data-field="current-s-wire"]').selectOption('N');
  assert.deepEqual((await names('t3')).voltages, single.voltages);
  const saved = await saveAndRead(opened, 'transformer');
  assert.deepEqual(
    [saved.entries.t1.current.s, saved.entries.t3.current.s.wire, saved.entries.tx.current.s.wire],
    [{ value: '30', below: false, wire: 'N' }, 'N', 'N'],
  );
});

test('inspection points: 26 selectors, bulk fill, copy from the previous month, unknown marks', async (t) => {
  const opened = await openSection(t, 'points', {
    [RECORD]: { month: '2026-07', sections: { points: { items: { cable: 'レ', arrester: 'bogus' } } } },
    [PREVIOUS]: { month: '2026-06', sections: { points: { items: { substation: '△', cable: '×' } } } },
  });
  const { page } = opened;
  const values = () =>
    page.$$eval('#points-list select', (selects) => Object.fromEntries(selects.map((s) => [s.dataset.pointId, s.value])));
  assert.equal(await page.locator('#points-list select').count(), 26);
  assert.equal(await page.locator('#points-list .points-category-title').count(), 5);
  assert.equal(await page.locator('#point-cable option').count(), 18);
  assert.deepEqual([(await values()).cable, (await values()).arrester], ['レ', '']);
  await page.click('#points-bulk-apply-btn');
  assert.deepEqual(opened.dialogs.at(-1), ['alert', '一括入力する値を選択してください。']);
  await page.selectOption('#points-bulk-value', '〇');
  await page.click('#points-bulk-apply-btn');
  assert.ok(Object.values(await values()).every((mark) => mark === '〇'));
  await page.click('#copy-prev-points-btn');
  await page.waitForFunction(() => document.getElementById('point-generator').value === '△');
  assert.deepEqual(opened.dialogs.at(-1), ['alert', '2026年6月 の点検箇所データをコピーしました。']);
  const copied = await values();
  assert.deepEqual([copied.cable, copied.generator, copied.solar], ['×', '△', ''], 'copying replaces every mark without asking');
  const saved = await saveAndRead(opened, 'points');
  assert.equal(Object.keys(saved.items).length, 26);
  assert.equal(saved.items.generator, '△');
  assert.equal(saved.items.solar, '');
});

test('notes: stored as typed, copy asks before replacing text, blank previous notes count as none', async (t) => {
  const body = Array.from({ length: 20 }, (_, i) => `  行${i + 1}`).join('\n');
  const opened = await openSection(
    t,
    'notes',
    { [PREVIOUS]: { month: '2026-06', sections: { notes: { body: '前月の記事' } } } },
    { answer: (type) => type !== 'confirm' },
  );
  const { page } = opened;
  await page.fill('#notes-body', body);
  await page.click('#copy-prev-notes-btn');
  await waitForDialogs(page, opened.dialogs, 1);
  assert.deepEqual(opened.dialogs.at(-1), ['confirm', '入力中の記事を前回の内容で置き換えます。よろしいですか？']);
  assert.equal(await page.inputValue('#notes-body'), body, 'cancelled: the text stays');
  assert.equal(await saveAndRead(opened, 'notes').then((notes) => notes.body), body);
  const blank = await openSection(t, 'notes', { [PREVIOUS]: { month: '2026-06', sections: { notes: { body: '  \n \n' } } } });
  await blank.page.fill('#notes-body', '   ');
  await blank.page.click('#copy-prev-notes-btn');
  await waitForDialogs(blank.page, blank.dialogs, 1);
  assert.deepEqual(blank.dialogs, [['alert', '2026年6月 の記事データは登録されていません。']]);
  const copy = await openSection(t, 'notes', { [PREVIOUS]: { month: '2026-06', sections: { notes: { body: '前月の記事' } } } });
  await copy.page.fill('#notes-body', '   ');
  await copy.page.click('#copy-prev-notes-btn');
  await copy.page.waitForFunction(() => document.getElementById('notes-body').value === '前月の記事');
  assert.deepEqual(copy.dialogs, [['alert', '2026年6月 の記事データをコピーしました。']], 'blank text is replaced without asking');
});

test('a whole month for the sample site, section by section from the start page', async (t) => {
  const opened = await withPage(t, harness.open(`index.html?v=${APP_VERSION}`));
  const { page } = opened;
  await recordDialogs(page);
  await page.click('#start-btn');
  await page.waitForURL(/home\.html/);
  await page.click('text=月次点検');
  await page.click('.inspection-site-link');
  await page.click('text=点検日時・天候');
  await page.waitForSelector(form);
  await page.fill('#inspection-date', '2026-12-10');
  await page.fill('#inspection-time-hour', '10');
  await page.fill('#inspection-time-minute', '30');
  await page.check('input[name="weather"][value="晴"]');
  await page.fill('#outdoor-temp', '8');
  await page.click(`${form} [data-save-navigate="next"]`);
  await page.waitForURL(/section=meter-reading/);
  await page.waitForSelector(form);
  await page.fill('#this-confirmed-energy', '12345');
  await page.fill('#this-confirmed-demand', '42');
  await page.fill('#this-confirmed-power-factor', '100');
  await page.click('[data-meter-tab="previousTime"]');
  await page.fill('#prev-confirmed-energy', '12000');
  await page.click(`${form} [data-save-navigate="next"]`);
  await page.waitForURL(/section=hv-panel/);
  await page.waitForSelector(form);
  await page.fill('#hv-voltage-rs', '6.6');
  await page.fill('#hv-current-r', '5');
  await page.check('#hv-current-r-below');
  await page.click(`${form} [data-save-navigate="next"]`);
  await page.waitForURL(/section=transformer/);
  await page.waitForSelector('#transformer-content:not([hidden])');
  await page.locator('.transformer-tab-panel.active [data-field="voltage-rS"]').fill('210');
  await page.locator('.transformer-tab-panel.active [data-field="current-r"]').fill('120');
  await page.click(`${form} [data-save-navigate="next"]`);
  await page.waitForURL(/section=points/);
  await page.waitForSelector(form);
  await page.selectOption('#points-bulk-value', 'レ');
  await page.click('#points-bulk-apply-btn');
  await page.click(`${form} [data-save-navigate="next"]`);
  await page.waitForURL(/section=notes/);
  await page.waitForSelector(form);
  await page.fill('#notes-body', '異常なし');
  await page.click(`${form} [data-save-navigate="menu"]`);
  await page.waitForURL(/monthly-inspection-menu\.html/);
  await page.waitForSelector('.menu-btn-status');
  assert.deepEqual(await page.$$eval('.menu-btn-status', (markers) => markers.map((m) => m.textContent)), [
    '済',
    '済',
    '済',
    '済',
    '済',
    '済',
  ]);
  const record = await page.evaluate(async () => {
    const params = new URLSearchParams(location.search);
    const ref = FormUtils.monthlyInspectionsCollection(
      firebase.firestore(),
      'local-user',
      params.get('companyId'),
      params.get('siteId'),
    ).doc(params.get('month'));
    return (await ref.get()).data();
  });
  const { sections } = record;
  assert.equal(record.status, 'in_progress');
  assert.deepEqual(
    [
      sections.datetime.inspectionDate,
      sections.datetime.inspectionHour,
      sections.datetime.inspectionMinute,
      sections.datetime.weather,
      sections.datetime.outdoorTemp,
    ],
    ['2026-12-10', 10, 30, '晴', '8'],
  );
  assert.deepEqual(
    [
      sections.meterReading.thisTime.confirmed.energy,
      sections.meterReading.previousTime.confirmed.energy,
      sections.meterReading.difference.dailyEnergyUsage,
    ],
    ['12345', '12000', 345],
  );
  assert.deepEqual(sections.hvPanel.current.r, { value: '5', below: true });
  const [entry] = Object.values(sections.transformer.entries);
  assert.deepEqual([entry.voltage.rS, entry.current.r.value], ['210', '120']);
  assert.ok(Object.values(sections.points.items).every((mark) => mark === 'レ'));
  assert.equal(sections.notes.body, '異常なし');
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
});

test('a transformer deleted after its readings were stored drops out without a crash', async (t) => {
  const E = `${SITE}/equipments`;
  const opened = await openSection(t, 'transformer', {
    [`${E}/t1`]: transformer('TR-1', 0, {}),
    [RECORD]: { month: '2026-07', sections: { transformer: { entries: { t1: { temperature: '40' }, t2: { temperature: '35' } } } } },
  });
  assert.equal(await opened.page.locator('#transformer-tabs .section-tab').count(), 1);
  const saved = await saveAndRead(opened, 'transformer');
  assert.deepEqual(Object.keys(saved.entries), ['t1']);
  assert.equal(saved.entries.t1.temperature, '40');
  assert.deepEqual(opened.errors, []);
});

test('opening and leaving each section without input keeps every printed value, older stored shapes included', async (t) => {
  const E = `${SITE}/equipments`;
  const opened = await withPage(
    t,
    openWithData(harness, {
      ...BASE,
      [`${E}/t1`]: transformer('TR-1', 0, { ratedAmps: 200 }),
      [RECORD]: {
        month: '2026-07',
        status: 'in_progress',
        sections: {
          datetime: { inspectionDate: '2026-07-06', inspectionHour: 9, inspectionMinute: 5, weather: '晴', roomTemp: 28 },
          // The older flat meter reading, bare phase currents and the generator mark under "substation".
          meterReading: { confirmed: { energy: '1234', demand: '56', powerFactor: '98' }, current: { demand: '40' } },
          hvPanel: { voltage: { rS: 6600 }, current: { r: 12, s: '13', t: 14.5 } },
          transformer: { entries: { t1: { voltage: { rS: 210 }, current: { r: 95, s: '100', t: 12.5 }, temperature: 40 } } },
          points: { items: { substation: '△', cable: 'レ' } },
          notes: { body: '前回の記事' },
        },
      },
    }),
  );
  const report = async () => {
    await opened.goto('monthly-report-print.html?companyId=c1&siteId=s1&month=2026-07');
    await opened.page.waitForFunction(() => document.getElementById('report-container').textContent !== '読み込み中…');
    return opened.page.$$eval('[data-field]', (cells) => Object.fromEntries(cells.map((cell) => [cell.dataset.field, cell.textContent])));
  };
  // Each section shows its stored value before the user could leave it.
  const shown = [
    ['datetime', '#inspection-time-hour', '09'],
    ['meter-reading', '#this-confirmed-energy', '1234'],
    ['hv-panel', '#hv-current-t', '14.5'],
    ['transformer', '[data-field="current-r"]', '95'],
    ['points', '#point-generator', '△'],
    ['notes', '#notes-body', '前回の記事'],
  ];
  const before = await report();
  assert.ok(Object.values(before).includes('50.0'), 'the bare currents give the load ratio 100 / 200');
  for (const [section, selector, value] of shown) {
    await opened.goto(`inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=${section}`);
    await opened.page.waitForFunction(
      ([css, expected]) => document.querySelector(`form:not([hidden]) ${css}`)?.value === expected,
      [selector, value],
      { timeout: 5000 },
    );
    await opened.page.click('#back-link');
    await opened.page.waitForURL(/monthly-inspection-menu\.html/);
  }
  assert.deepEqual(await report(), before);
});

test('date and time: a half-entered time is marked and stores no time until both parts are given', async (t) => {
  const opened = await openSection(t, 'datetime');
  const { page } = opened;
  const cases = [
    // [hour, minute, stored hour, stored minute, message, marked fields]
    ['9', '', null, null, '時と分の両方を入力してください', ['inspection-time-minute']],
    ['', '30', null, null, '時と分の両方を入力してください', ['inspection-time-hour']],
    ['9', '30', 9, 30, '', []],
    ['', '', null, null, '', []],
  ];
  for (const [hour, minute, storedHour, storedMinute, message, marked] of cases) {
    await page.fill('#inspection-time-hour', hour);
    await page.fill('#inspection-time-minute', minute);
    await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
    const { datetime } = (await readDoc(page, RECORD)).sections;
    assert.deepEqual([datetime.inspectionHour, datetime.inspectionMinute], [storedHour, storedMinute], `${hour}:${minute}`);
    assert.deepEqual(
      await page.evaluate(() => [
        document.getElementById('inspection-time-error').textContent,
        [...document.querySelectorAll('[aria-invalid="true"]')].map((node) => node.id),
      ]),
      [message, marked],
      `${hour}:${minute}`,
    );
  }
});
