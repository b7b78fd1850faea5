// InspectionUtils and EquipmentTypes in Chromium: tables of cases for the pure helpers,
// and the monthly record writers against a real store.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import {
  DOCUMENT_STORE_SCRIPTS,
  INSPECTION_REVIEW_SCRIPTS,
  INSPECTION_STORE_SCRIPTS,
  INSPECTION_UTILS_SCRIPTS,
  STORE_PATHS_SCRIPTS,
} from '../support/fixtures.js';
import { APP_VERSION, SET_PAGE_VERSION } from '../support/version.js';

const harness = useBrowser();
const SCRIPTS = [...INSPECTION_STORE_SCRIPTS, 'equipment-types.js'];
// Fixed local time for every case that depends on "now": 15 July 2026, Tokyo.
const NOW = new Date('2026-07-15T10:30:00+09:00');

async function withUtils(t, body, arg) {
  const opened = await withPage(t, harness.openBlank(SCRIPTS, { setup: SET_PAGE_VERSION }));
  await opened.page.clock.setFixedTime(NOW);
  const result = await opened.page.evaluate(body, arg);
  assert.deepEqual(opened.errors, []);
  return result;
}

// Each case: [member, args, expected]. Runs them all in one page and compares each.
async function checkCases(t, cases) {
  const results = await withUtils(
    t,
    (list) =>
      list.map(([member, args]) => {
        try {
          return { value: InspectionUtils[member](...args) };
        } catch (error) {
          return { threw: error.message };
        }
      }),
    cases.map(([member, args]) => [member, args]),
  );
  cases.forEach(([member, args, expected], index) => {
    assert.deepEqual(results[index], { value: expected }, `${member}(${JSON.stringify(args)})`);
  });
}

test('the vocabulary tables hold the statuses, sections, marks and 26 points', async (t) => {
  const result = await withUtils(t, () => {
    const U = InspectionUtils;
    return {
      status: [U.STATUS.NOT_STARTED, U.STATUS.IN_PROGRESS, U.STATUS.COMPLETED],
      labels: U.STATUS_LABEL,
      order: U.STATUS_ORDER,
      sections: Object.entries(U.SECTIONS),
      sectionOrder: U.SECTION_ORDER,
      short: U.SECTION_SHORT_LABELS,
      keys: U.SECTION_STORAGE_KEYS,
      marks: U.INSPECTION_POINT_OPTIONS.map((mark) => mark.codePointAt(0).toString(16)),
      groups: U.INSPECTION_POINT_GROUPS.map((group) => [group.id, group.label, group.items.length]),
      items: U.INSPECTION_POINT_ITEMS.length,
      item13: U.INSPECTION_POINT_ITEMS[13],
      item25: U.INSPECTION_POINT_ITEMS[25],
      types: EquipmentTypes.list.map((type) => [type.id, type.label, type.addLabel, type.formPage]),
      typeLookup: [
        EquipmentTypes.getById('control_panel')?.label,
        EquipmentTypes.getById('energy_meter'),
        EquipmentTypes.getById(undefined),
      ],
    };
  });
  assert.deepEqual(result.status, ['not_started', 'in_progress', 'completed']);
  assert.deepEqual(result.labels, { not_started: '未', in_progress: '入力中', completed: '済' });
  assert.deepEqual(result.order, { in_progress: 0, not_started: 1, completed: 2 });
  assert.deepEqual(result.sections, [
    ['datetime', '点検日時・天候'],
    ['meter-reading', '検針'],
    ['hv-panel', '高圧受電盤'],
    ['transformer', '変圧器'],
    ['points', '点検箇所'],
    ['notes', '記事'],
    ['history', '過去の記録'],
  ]);
  assert.deepEqual(result.sectionOrder, ['datetime', 'meter-reading', 'hv-panel', 'transformer', 'points', 'notes']);
  assert.deepEqual(result.short, {
    datetime: '日時',
    'meter-reading': '検針',
    'hv-panel': '高圧',
    transformer: '変圧器',
    points: '点検',
    notes: '記事',
  });
  assert.deepEqual(result.keys, {
    datetime: 'datetime',
    'meter-reading': 'meterReading',
    'hv-panel': 'hvPanel',
    transformer: 'transformer',
    points: 'points',
    notes: 'notes',
  });
  assert.deepEqual(result.marks, [
    '30ec',
    '3007',
    '826f',
    '25b3',
    'd7',
    '5426',
    'ff0d',
    '2460',
    '2461',
    '2462',
    '2463',
    '2464',
    '2465',
    '2466',
    '2467',
    '2468',
    '2469',
  ]);
  assert.deepEqual(result.groups, [
    ['power_distribution', '受配電設備', 14],
    ['load_equipment', '負荷設備', 7],
    ['storage', '蓄電設備', 2],
    ['emergency_generator', '非常用発電設備', 2],
    ['other', 'その他', 1],
  ]);
  assert.equal(result.items, 26);
  assert.deepEqual(result.item13, { id: 'grounding', label: '接地装置' });
  assert.deepEqual(result.item25, { id: 'solar', label: '太陽光発電' });
  assert.deepEqual(result.types, [
    ['transformer', '変圧器', '変圧器を追加', 'transformer-form.html'],
    ['receiving_panel', '受電盤', '受電盤を追加', 'equipment-form.html'],
    ['distribution_panel', '配電盤', '配電盤を追加', 'equipment-form.html'],
    ['control_panel', '制御盤', '制御盤を追加', 'equipment-form.html'],
  ]);
  assert.deepEqual(result.typeLookup, ['制御盤', null, null]);
});

test('vocabulary functions read statuses, sections and point marks', async (t) => {
  await checkCases(t, [
    ['getStatus', [null], 'not_started'],
    ['getStatus', [{}], 'not_started'],
    ['getStatus', [{ status: '' }], 'not_started'],
    ['getStatus', [{ status: 'in_progress' }], 'in_progress'],
    ['getStatus', [{ status: 'archived' }], 'archived'],
    ['getStatus', ['text'], 'not_started'],
    ['statusLabel', ['completed'], '済'],
    ['statusLabel', ['in_progress'], '入力中'],
    ['statusLabel', ['archived'], '未'],
    ['statusLabel', ['toString'], '未'],
    ['isInputSection', ['notes'], true],
    ['isInputSection', ['history'], false],
    ['isInputSection', [undefined], false],
    ['getNextSectionId', ['datetime'], 'meter-reading'],
    ['getNextSectionId', ['points'], 'notes'],
    ['getNextSectionId', ['notes'], null],
    ['getNextSectionId', ['history'], null],
    ['getNextSectionId', ['nope'], null],
    ['getSectionShortLabel', ['hv-panel'], '高圧'],
    ['getSectionShortLabel', ['history'], '過去の記録'],
    ['getSectionShortLabel', ['unknown-id'], 'unknown-id'],
    ['getSectionShortLabel', ['constructor'], 'constructor'],
    ['isSectionSaved', [{ points: {} }, 'points'], true],
    ['isSectionSaved', [{ points: null }, 'points'], false],
    ['isSectionSaved', [{ meterReading: { a: 1 } }, 'meter-reading'], true],
    ['isSectionSaved', [{ meterReading: { a: 1 } }, 'datetime'], false],
    ['isSectionSaved', [{ history: {} }, 'history'], false],
    ['isSectionSaved', [null, 'points'], false],
    ['isSectionSaved', ['x', 'points'], false],
    ['normalizePointsItems', [{ substation: '〇' }], { substation: '〇', generator: '〇' }],
    ['normalizePointsItems', [{ substation: '〇', generator: '×' }], { substation: '〇', generator: '×' }],
    ['normalizePointsItems', [{ substation: '〇', generator: '' }], { substation: '〇', generator: '〇' }],
    ['normalizePointsItems', [{ substation: '', cable: 'レ' }], { substation: '', cable: 'レ' }],
    ['normalizePointsItems', [null], {}],
    ['normalizePointsItems', [['x']], {}],
  ]);
});

test('month keys shift across year ends, normalise, compare and clamp to the navigation window', async (t) => {
  await checkCases(t, [
    ['getMonthKey', [], '2026-07'],
    ['getMonthKey', [new Date(2025, 0, 31)], '2025-01'],
    ['getMonthKey', ['2020-01-01'], '2026-07'],
    ['formatMonthTitle', ['2026-07'], '2026年7月'],
    ['formatMonthTitle', ['2026-12'], '2026年12月'],
    ['formatMonthTitle', ['202607'], '202607'],
    ['formatMonthTitle', [null], null],
    ['formatReiwaMonthTitle', ['2027-01'], '令和9年1月'],
    ['formatReiwaMonthTitle', ['2026-12'], '令和8年12月'],
    ['formatReiwaMonthTitle', ['2026-ab'], '2026-ab'],
    ['shiftMonthKey', ['2026-03', -3], '2025-12'],
    ['shiftMonthKey', ['2026-01', -1], '2025-12'],
    ['shiftMonthKey', ['2025-12', 1], '2026-01'],
    ['shiftMonthKey', ['2026-7', 0], '2026-07'],
    ['shiftMonthKey', ['2026-13', undefined], '2027-01'],
    ['shiftMonthKey', ['2026-07', 'x'], '2026-07'],
    ['shiftMonthKey', ['2026-07', 25], '2028-08'],
    ['shiftMonthKey', ['202607', 1], '202607'],
    ['shiftMonthKey', ['2026-ab', 1], '2026-ab'],
    ['shiftMonthKey', ['2026-07-01', 1], '2026-07-01'],
    ['shiftMonthKey', [null, 1], null],
    ['getPreviousMonthKey', ['2026-01'], '2025-12'],
    ['getNextMonthKey', ['2026-12'], '2027-01'],
    ['compareMonthKeys', ['2026-07', '2026-07'], 0],
    ['compareMonthKeys', ['2026-06', '2026-07'], -1],
    ['compareMonthKeys', ['2027-01', '2026-12'], 1],
    ['getMonthNavBounds', ['2026-07', 3], { min: '2026-04', max: '2026-10', center: '2026-07' }],
    ['getMonthNavBounds', [], { min: '2026-04', max: '2026-10', center: '2026-07' }],
    ['getMonthNavBounds', ['2026-01', 0], { min: '2026-01', max: '2026-01', center: '2026-01' }],
    ['clampMonthKeyToNavRange', ['2027-01', '2026-07', 3], '2026-10'],
    ['clampMonthKeyToNavRange', ['2025-12', '2026-07', 3], '2026-04'],
    ['clampMonthKeyToNavRange', ['2026-09', '2026-07', 3], '2026-09'],
    ['clampMonthKeyToNavRange', ['2026-12'], '2026-10'],
    ['parseMonthNumber', ['2026-07'], 7],
    ['parseMonthNumber', ['2026-13'], null],
    ['parseMonthNumber', ['2026-00'], null],
    ['parseMonthNumber', ['2026'], null],
    ['parseMonthNumber', [undefined], null],
    ['formatScheduledDisplay', ['2026-07-06'], '7/6'],
    ['formatScheduledDisplay', [''], '—'],
    ['formatScheduledDisplay', [null], '—'],
    ['formatScheduledDisplay', ['someday'], 'someday'],
  ]);
});

test('clock readings, weekdays and Reiwa date texts', async (t) => {
  const U3000 = '\u3000';
  await checkCases(t, [
    ['createCurrentTimestamp', [], { year: 2026, month: 7, day: 15, hour: 10, minute: 30 }],
    ['normalizeTimestamp', [null], null],
    ['normalizeTimestamp', [''], null],
    ['normalizeTimestamp', ['not a date'], null],
    ['normalizeTimestamp', ['2026-07-06'], { year: 2026, month: 7, day: 6, hour: 0, minute: 0 }],
    ['normalizeTimestamp', ['2026-07-06T18:41'], { year: 2026, month: 7, day: 6, hour: 18, minute: 41 }],
    ['normalizeTimestamp', [{ year: 2026, month: 7, day: 6 }], { year: 2026, month: 7, day: 6, hour: 0, minute: 0 }],
    ['normalizeTimestamp', [{ year: 2026, month: 7 }], null],
    [
      'normalizeTimestamp',
      [{ year: 2026, month: 13, day: 40, hour: 25, minute: 99 }],
      { year: 2026, month: 13, day: 40, hour: 25, minute: 99 },
    ],
    ['normalizeTimestamp', [42], null],
    ['formatTimestampDisplay', [{ year: 2026, month: 7, day: 6, hour: 8, minute: 5 }], '7月6日 8:05'],
    ['formatTimestampDisplay', [{ year: 2026, month: '07', day: '06', hour: '08', minute: '5' }], '7月6日 8:05'],
    ['formatTimestampDisplay', [null], '—'],
    ['getJapaneseWeekday', [2026, 7, 6], '月'],
    ['getJapaneseWeekday', [2026, 7, 12], '日'],
    ['getJapaneseWeekday', [2026, 13, 1], '金'],
    ['getJapaneseWeekday', [2026, 2, 30], '月'],
    ['getJapaneseWeekday', ['2026', '7', '11'], '土'],
    ['getJapaneseWeekday', [2026, null, 1], ''],
    ['getJapaneseWeekday', ['x', 1, 1], ''],
    ['formatReiwaDateTime', [{ year: 2026, month: 7, day: 6, hour: 18, minute: 41 }], `${U3000}令和8年7月6日(月)${U3000}18:41`],
    ['formatReiwaDateTime', [{ year: 2026, month: 7, day: 6 }], `${U3000}令和8年7月6日(月)${U3000}0:00`],
    ['formatReiwaDateTime', [{ year: 2019, month: 5, day: 1, hour: 9, minute: 3 }], `${U3000}令和1年5月1日(水)${U3000}9:03`],
    ['formatReiwaDateTime', [{ year: 2026, month: 'x', day: 6 }], `${U3000}令和8年x月6日${U3000}0:00`],
    ['formatReiwaDateTime', [undefined], ''],
  ]);
});

test('era years, contract labels, contract resolution and the meter reading day', async (t) => {
  const meter = { multiplier: 40, contractPower: 80, powerCompanyConfirmedDay: 20, contractPowerYearDisplay: 'reiwa' };
  const emptySpec = {
    powerCompanyConfirmedDay: null,
    powerCompanyConfirmedDate: null,
    multiplier: null,
    contractPower: null,
    contractEquipmentPowerKw: null,
    contractPowerConfirmedYear: null,
    contractPowerConfirmedMonth: null,
    contractPowerYearDisplay: null,
    equipmentCapacityKva: null,
  };
  await checkCases(t, [
    ['toReiwaYear', [2019], 1],
    ['toReiwaYear', [2018], 0],
    ['toReiwaYear', ['2026'], 8],
    ['fromReiwaYear', [8], 2026],
    ['fromReiwaYear', ['1'], 2019],
    ['normalizeContractPowerYearDisplay', ['reiwa'], 'reiwa'],
    ['normalizeContractPowerYearDisplay', [''], 'western'],
    ['normalizeContractPowerYearDisplay', [undefined], 'western'],
    ['normalizeContractPowerYearDisplay', ['Reiwa'], 'western'],
    [
      'formatContractPowerConfirmedLabel',
      [{ contractPowerConfirmedYear: 2026, contractPowerConfirmedMonth: 2, contractPowerYearDisplay: 'reiwa' }],
      '（R8.2）',
    ],
    [
      'formatContractPowerConfirmedLabel',
      [{ contractPowerConfirmedYear: 2026, contractPowerConfirmedMonth: 2, contractPowerYearDisplay: '' }],
      "（'26.2）",
    ],
    ['formatContractPowerConfirmedLabel', [{ contractPowerConfirmedYear: 2026, contractPowerConfirmedMonth: null }], ''],
    ['formatContractPowerConfirmedLabel', [null], ''],
    [
      'formatContractPowerConfirmedYm',
      [{ contractPowerConfirmedYear: 2026, contractPowerConfirmedMonth: 2, contractPowerYearDisplay: 'reiwa' }],
      '令和8年2月',
    ],
    ['formatContractPowerConfirmedYm', [{ contractPowerConfirmedYear: 2026, contractPowerConfirmedMonth: 2 }], '2026年2月'],
    ['formatContractPowerConfirmedYm', [{ contractPowerConfirmedYear: null, contractPowerConfirmedMonth: 2 }], ''],
    [
      'resolveContractSpec',
      [{ multiplier: 0, contractPower: '', powerCompanyConfirmedDay: 15 }, meter],
      { ...emptySpec, multiplier: 0, contractPower: 80, powerCompanyConfirmedDay: 15, contractPowerYearDisplay: 'reiwa' },
    ],
    [
      'resolveContractSpec',
      [{ multiplier: '' }, meter],
      { ...emptySpec, multiplier: 40, contractPower: 80, powerCompanyConfirmedDay: 20, contractPowerYearDisplay: 'reiwa' },
    ],
    ['resolveContractSpec', [null, null], emptySpec],
    [
      'resolveContractSources',
      [{ multiplier: 0, contractPower: '', contractPowerYearDisplay: null }, meter],
      {
        spec: { ...emptySpec, multiplier: 0, contractPower: 80, powerCompanyConfirmedDay: 20, contractPowerYearDisplay: 'reiwa' },
        sources: {
          ...Object.fromEntries(Object.keys(emptySpec).map((field) => [field, null])),
          multiplier: 'site',
          contractPower: 'meter',
          powerCompanyConfirmedDay: 'meter',
          contractPowerYearDisplay: 'meter',
        },
      },
    ],
    ['resolveContractSpec', ['junk', ['junk']], emptySpec],
    ['resolveMeterReadingDay', [{ powerCompanyConfirmedDay: 15, powerCompanyConfirmedDate: '2026-01-20' }], 15],
    ['resolveMeterReadingDay', [{ powerCompanyConfirmedDate: '2026-01-20' }], 20],
    ['resolveMeterReadingDay', [{ powerCompanyConfirmedDay: null, powerCompanyConfirmedDate: 'garbage' }], null],
    ['resolveMeterReadingDay', [{}], null],
    ['resolveMeterReadingDay', [null], null],
    ['formatMeterReadingDay', [15], '15日'],
    ['formatMeterReadingDay', [null], '—'],
    ['formatMeterReadingDay', [undefined], '—'],
    ['formatMeterReadingDate', [7, 5], '7月5日'],
    ['formatMeterReadingDate', ['07', '05'], '7月5日'],
    ['formatMeterReadingDate', [7, null], ''],
    ['formatMeterReadingDate', ['x', 5], ''],
    [
      'meterThisTime',
      [{ thisTime: { confirmed: { demand: 2 } }, difference: { dailyEnergyUsage: 5 } }],
      { thisTime: { confirmed: { demand: 2 } }, difference: { dailyEnergyUsage: 5 } },
    ],
    ['meterThisTime', [{ previousTime: {}, thisTime: 'x' }], { thisTime: {}, difference: {} }],
    [
      'meterThisTime',
      [{ confirmed: { demand: 3 }, current: null, difference: [1] }],
      { thisTime: { confirmed: { demand: 3 }, current: {} }, difference: {} },
    ],
    ['meterThisTime', [[1, 2]], { thisTime: { confirmed: {}, current: {} }, difference: {} }],
    [
      'normalizeMeterReading',
      [{ thisTime: { confirmed: { demand: 2 } }, previousTime: 'x', difference: { dailyEnergyUsage: 5 } }],
      { thisTime: { confirmed: { demand: 2 } }, previousTime: {}, difference: { dailyEnergyUsage: 5 } },
    ],
    [
      'normalizeMeterReading',
      [{ previousTime: { confirmed: { energy: 7 } } }],
      { thisTime: {}, previousTime: { confirmed: { energy: 7 } }, difference: {} },
    ],
    [
      'normalizeMeterReading',
      [{ confirmed: { demand: 3 }, current: null }],
      { thisTime: { confirmed: { demand: 3 }, current: {} }, previousTime: {}, difference: {} },
    ],
    ['normalizeMeterReading', [null], { thisTime: { confirmed: {}, current: {} }, previousTime: {}, difference: {} }],
  ]);
});

test('flow URLs, the query helpers and the return rule', async (t) => {
  await checkCases(t, [
    ['listUrl', [], `monthly-inspection.html?v=${APP_VERSION}`],
    ['listUrl', ['2026-07'], `monthly-inspection.html?month=2026-07&v=${APP_VERSION}`],
    ['menuUrl', ['c1', 's1', '2026-07'], `monthly-inspection-menu.html?companyId=c1&siteId=s1&month=2026-07&v=${APP_VERSION}`],
    [
      'sectionUrl',
      ['c1', 's 1', '2026-07', 'hv-panel'],
      `inspection-section.html?companyId=c1&siteId=s%201&month=2026-07&section=hv-panel&v=${APP_VERSION}`,
    ],
    ['printUrl', ['c&1', 's1', '2026-07'], `monthly-report-print.html?companyId=c%261&siteId=s1&month=2026-07&v=${APP_VERSION}`],
    [
      'appendQueryParam',
      ['site-form.html?companyId=a#inspection-info', 'returnTo', 'print'],
      'site-form.html?companyId=a&returnTo=print#inspection-info',
    ],
    ['appendQueryParam', ['a.html', 'month', '2026-07'], 'a.html?month=2026-07'],
    ['appendQueryParam', ['a.html?returnTo=x', 'returnTo', 'y z'], 'a.html?returnTo=x&returnTo=y%20z'],
    ['appendQueryParam', ['', 'a', 'b'], ''],
    ['appendQueryParam', [null, 'a', 'b'], null],
    [
      'withReturnToPrint',
      [`inspection-section.html?section=notes&v=${APP_VERSION}`],
      `inspection-section.html?section=notes&v=${APP_VERSION}&returnTo=print`,
    ],
    [
      'resolveReturnUrl',
      [{ returnTo: 'print' }, 'c1', 's1', '2026-05', 'x.html'],
      `monthly-report-print.html?companyId=c1&siteId=s1&month=2026-05&v=${APP_VERSION}`,
    ],
    [
      'resolveReturnUrl',
      [{ returnTo: 'print', month: '2026-03' }, 'c1', 's1', null, 'x.html'],
      `monthly-report-print.html?companyId=c1&siteId=s1&month=2026-03&v=${APP_VERSION}`,
    ],
    ['resolveReturnUrl', [{ returnTo: 'print' }, 'c1', '', null, 'fallback.html'], 'fallback.html'],
    ['resolveReturnUrl', [{ returnTo: 'print' }, 'c1', null, null, null], null],
    [
      'resolveReturnUrl',
      [{ returnTo: 'monthly-inspection' }, null, null, null, 'x.html'],
      `monthly-inspection.html?month=2026-07&v=${APP_VERSION}`,
    ],
    ['batchPrintUrl', ['2026-07'], `monthly-batch-print.html?month=2026-07&v=${APP_VERSION}`],
    [
      'resolveReturnUrl',
      [{ returnTo: 'batch-print' }, 'c1', 's1', '2026-05', 'x.html'],
      `monthly-batch-print.html?month=2026-05&v=${APP_VERSION}`,
    ],
    [
      'resolveReturnUrl',
      [{ returnTo: 'batch-print', month: '2026-03' }, null, null, null, 'x.html'],
      `monthly-batch-print.html?month=2026-03&v=${APP_VERSION}`,
    ],
    ['returnsToReport', ['print'], true],
    ['returnsToReport', ['batch-print'], true],
    ['returnsToReport', ['monthly-inspection'], false],
    ['returnsToReport', [undefined], false],
    [
      'resolveReturnUrl',
      [{ returnTo: 'inspection', month: '2026-06' }, 'c1', 's1', null, null],
      `inspection-section.html?companyId=c1&siteId=s1&month=2026-06&section=transformer&v=${APP_VERSION}`,
    ],
    [
      'resolveReturnUrl',
      [{ returnTo: 'inspection', section: 'points' }, 'c1', 's1', '2026-06', null],
      `inspection-section.html?companyId=c1&siteId=s1&month=2026-06&section=points&v=${APP_VERSION}`,
    ],
    [
      'resolveReturnUrl',
      [{ returnTo: 'history', historyMonth: '2026-07' }, 'c1', 's1', '2025-07', 'x.html'],
      `inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=history&v=${APP_VERSION}`,
    ],
    [
      'resolveReturnUrl',
      [{ returnTo: 'history', historyMonth: '2026-13' }, 'c1', 's1', '2025-07', 'x.html'],
      `inspection-section.html?companyId=c1&siteId=s1&month=2025-07&section=history&v=${APP_VERSION}`,
    ],
    ['resolveReturnUrl', [{ returnTo: 'history' }, 'c1', null, '2025-07', 'x.html'], 'x.html'],
    ['resolveReturnUrl', [{ returnTo: 'elsewhere' }, 'c1', 's1', null, 'customers.html'], 'customers.html'],
    ['resolveReturnUrl', [null, 'c1', 's1', null, 'customers.html'], 'customers.html'],
  ]);
});

test('which sites a month shows with the scheduled-only filter', async (t) => {
  const all = { monthlyInspectionMonths: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12], inspection: null };
  const aprilOctober = { monthlyInspectionMonths: [4, 10], inspection: null };
  const none = { monthlyInspectionMonths: [], inspection: null };
  const withRecord = { monthlyInspectionMonths: [4], inspection: { status: 'not_started', scheduledDate: '2026-05-02' } };
  const on = { scheduledOnly: true, currentMonthKey: '2026-07' };
  await checkCases(t, [
    ['normalizeMonthlyInspectionMonths', [[12, '3', 3, 0, 13, 1.5, 'x', null, 7]], [3, 7, 12]],
    ['normalizeMonthlyInspectionMonths', ['1,2'], []],
    ['normalizeMonthlyInspectionMonths', [undefined], []],
    ['isScheduledInspectionMonth', [[], '2026-05'], true],
    ['isScheduledInspectionMonth', [[4, 10], '2026-05'], false],
    ['isScheduledInspectionMonth', [[4, 10], '2026-10'], true],
    ['isScheduledInspectionMonth', [[4, 10], 'bad'], true],
    ['hasInspectionRecord', [null], false],
    ['hasInspectionRecord', [{}], true],
    ['shouldShowInspectionSite', [aprilOctober, '2026-05', { scheduledOnly: false }], true],
    ['shouldShowInspectionSite', [aprilOctober, '2026-05', {}], true],
    ['shouldShowInspectionSite', [all, '2026-07', on], true],
    ['shouldShowInspectionSite', [all, '2027-03', on], true],
    ['shouldShowInspectionSite', [aprilOctober, '2027-05', on], false],
    ['shouldShowInspectionSite', [aprilOctober, '2026-10', on], true],
    ['shouldShowInspectionSite', [none, '2026-09', on], true],
    ['shouldShowInspectionSite', [all, '2026-05', on], false],
    ['shouldShowInspectionSite', [withRecord, '2026-05', on], true],
    ['shouldShowInspectionSite', [aprilOctober, '2026-07', { scheduledOnly: true }], false],
    ['shouldShowInspectionSite', [null, '2026-05', on], false],
  ]);
});

test('the monthly list order: status rank, undated first, then names in Japanese order', async (t) => {
  const entry = (name, siteName, inspection) => ({ companyName: name, siteName, inspection });
  const sites = [
    entry('い社', 'A', { status: 'completed' }),
    entry('あ社', 'B', null),
    entry('う社', 'C', { status: 'in_progress', scheduledDate: '2026-07-20' }),
    entry('う社', 'D', { status: 'in_progress' }),
    entry('か社', 'E', { status: 'not_started', scheduledDate: '2026-07-10' }),
    entry('カ社', 'F', { status: 'weird' }),
    entry('あ社', 'あ事業場', { status: 'not_started' }),
    entry('あ社', 'い事業場', { status: 'not_started' }),
  ];
  const result = await withUtils(
    t,
    (list) => {
      const copy = list.slice();
      const sorted = InspectionUtils.sortSites(list);
      return {
        order: sorted.map((site) => site.siteName),
        untouched: JSON.stringify(copy) === JSON.stringify(list),
        bad: InspectionUtils.sortSites(null),
      };
    },
    sites,
  );
  assert.deepEqual(result.order, ['D', 'F', 'C', 'B', 'あ事業場', 'い事業場', 'E', 'A']);
  assert.equal(result.untouched, true);
  assert.deepEqual(result.bad, []);
});

// The vocabulary needs the store, its paths and the value helpers alone: the report and
// the tests of the rules load no autosave nor row controls.
test('the vocabulary, its writers and the review work without the form utilities', async (t) => {
  const scripts = [...DOCUMENT_STORE_SCRIPTS, ...STORE_PATHS_SCRIPTS, ...INSPECTION_UTILS_SCRIPTS, ...INSPECTION_REVIEW_SCRIPTS];
  const opened = await withPage(t, harness.openBlank(scripts, { setup: SET_PAGE_VERSION }));
  const result = await opened.page.evaluate(async () => {
    const U = InspectionUtils;
    const db = firebase.firestore();
    await U.saveSectionData(db, 'local-user', 'c1', 's1', '2026-07', 'notes', { body: 'x' });
    const stored = await StorePaths.monthlyInspectionsCollection(db, 'local-user', 'c1', 's1').doc('2026-07').get();
    return {
      formUtils: typeof window.FormUtils,
      stored: stored.data().sections,
      url: U.menuUrl('c 1', 's1', '2026-07'),
      usage: U.meterUsageCheck({ thisEnergy: '120', previousEnergy: '100', multiplier: '2' }).usage,
      earlier: await U.readEarlierRecords(db, 'local-user', 'c1', 's1', '2026-08').then((records) => records.previousRecord.month),
    };
  });
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(result, {
    formUtils: 'undefined',
    stored: { notes: { body: 'x' } },
    url: `monthly-inspection-menu.html?companyId=c%201&siteId=s1&month=2026-07&v=${APP_VERSION}`,
    usage: 40,
    earlier: '2026-07',
  });
});

test('record writers keep the status moving forward only', async (t) => {
  const result = await withUtils(t, async () => {
    const db = firebase.firestore();
    const U = InspectionUtils;
    const uid = 'local-user';
    const ref = (site, month) => FormUtils.monthlyInspectionsCollection(db, uid, 'c1', site).doc(month);
    const read = async (site, month) => {
      const snap = await ref(site, month).get();
      if (!snap.exists) return null;
      const data = snap.data();
      for (const key of ['createdAt', 'updatedAt', 'completedAt'])
        if (key in data) data[key] = data[key] instanceof Date ? 'date' : 'not a date';
      return data;
    };
    const out = {};
    // markInProgress: creates; updates not_started keeping other fields; leaves the rest alone.
    await U.markInProgress(db, uid, 'c1', 'new', '2026-07');
    out.created = await read('new', '2026-07');
    await ref('planned', '2026-07').set({
      month: '2026-07',
      status: 'not_started',
      scheduledDate: '2026-07-10',
      createdAt: new Date(2020, 0, 1),
      updatedAt: new Date(2020, 0, 1),
    });
    await U.markInProgress(db, uid, 'c1', 'planned', '2026-07');
    const planned = (await ref('planned', '2026-07').get()).data();
    out.planned = {
      status: planned.status,
      scheduledDate: planned.scheduledDate,
      createdYear: planned.createdAt.getFullYear(),
      updatedYear: planned.updatedAt.getFullYear(),
    };
    for (const status of ['in_progress', 'completed', 'archived']) {
      await ref(status, '2026-07').set({ month: '2026-07', status, updatedAt: new Date(2020, 0, 1) });
      await U.markInProgress(db, uid, 'c1', status, '2026-07');
      const stored = (await ref(status, '2026-07').get()).data();
      out[status] = [stored.status, stored.updatedAt.getFullYear()];
    }
    // saveSectionData: creates in progress; replaces one entry whole; keeps completed.
    await U.saveSectionData(db, uid, 'c1', 'sec', '2026-07', 'datetime', { weather: '晴れ' });
    out.firstSave = await read('sec', '2026-07');
    await U.saveSectionData(db, uid, 'c1', 'sec', '2026-07', 'points', { items: { cable: 'レ' } });
    await U.saveSectionData(db, uid, 'c1', 'sec', '2026-07', 'points', { items: { arrester: '〇' } });
    out.secondSave = (await read('sec', '2026-07')).sections;
    await U.markCompleted(db, uid, 'c1', 'sec', '2026-07');
    await U.saveSectionData(db, uid, 'c1', 'sec', '2026-07', 'notes', { body: '異常なし' });
    const completed = await read('sec', '2026-07');
    out.afterCompletion = [completed.status, Object.keys(completed.sections).sort(), completed.completedAt];
    out.badSection = await U.saveSectionData(db, uid, 'c1', 'sec', '2026-07', 'history', {}).then(
      () => 'saved',
      (e) => e.message,
    );
    // Planned dates: create not_started, clear keeps the record, clearing without a record writes nothing.
    await U.saveScheduledDate(db, uid, 'c1', 'plan', '2026-08', '2026-08-03');
    out.plannedCreated = await read('plan', '2026-08');
    await U.saveScheduledDate(db, uid, 'c1', 'plan', '2026-08', '');
    out.plannedCleared = await read('plan', '2026-08');
    await U.saveScheduledDate(db, uid, 'c1', 'none', '2026-08', '');
    out.noRecord = await read('none', '2026-08');
    // Completion without a record creates it.
    await U.markCompleted(db, uid, 'c1', 'done', '2026-09');
    out.completedNew = await read('done', '2026-09');
    return out;
  });
  assert.deepEqual(result.created, { month: '2026-07', status: 'in_progress', updatedAt: 'date', createdAt: 'date' });
  assert.deepEqual(result.planned, { status: 'in_progress', scheduledDate: '2026-07-10', createdYear: 2020, updatedYear: 2026 });
  assert.deepEqual(result.in_progress, ['in_progress', 2020]);
  assert.deepEqual(result.completed, ['completed', 2020]);
  assert.deepEqual(result.archived, ['archived', 2020]);
  assert.deepEqual(result.firstSave, {
    month: '2026-07',
    sections: { datetime: { weather: '晴れ' } },
    status: 'in_progress',
    createdAt: 'date',
    updatedAt: 'date',
  });
  assert.deepEqual(result.secondSave, { datetime: { weather: '晴れ' }, points: { items: { arrester: '〇' } } });
  assert.deepEqual(result.afterCompletion, ['completed', ['datetime', 'notes', 'points'], 'date']);
  assert.match(result.badSection, /history/);
  assert.deepEqual(result.plannedCreated, {
    month: '2026-08',
    updatedAt: 'date',
    scheduledDate: '2026-08-03',
    status: 'not_started',
    createdAt: 'date',
  });
  assert.deepEqual(result.plannedCleared, { month: '2026-08', updatedAt: 'date', status: 'not_started', createdAt: 'date' });
  assert.equal(result.noRecord, null);
  assert.deepEqual(result.completedNew, {
    month: '2026-09',
    status: 'completed',
    completedAt: 'date',
    updatedAt: 'date',
    createdAt: 'date',
  });
});

test('transformer capacity sums and the display order of transformers', async (t) => {
  const result = await withUtils(t, () => {
    const tr = (name, sortOrder, spec) => ({ equipmentType: 'transformer', name, sortOrder, spec });
    return {
      sums: [
        InspectionUtils.sumTransformerCapacity([
          tr('a', 0, { capacity: 100, capacityUnit: 'kVA' }),
          tr('b', 1, { capacity: '50', capacityUnit: 'kW' }),
        ]),
        InspectionUtils.sumTransformerCapacity([tr('a', 0, { capacity: '' })]),
        InspectionUtils.sumTransformerCapacity([tr('a', 0, { capacity: null }), tr('b', 0, { capacity: 'abc' }), tr('c', 0, {})]),
        InspectionUtils.sumTransformerCapacity([tr('a', 0, {}), { equipmentType: 'energy_meter', spec: { capacity: 10 } }]),
        InspectionUtils.sumTransformerCapacity([]),
        InspectionUtils.sumTransformerCapacity(null),
      ],
      order: InspectionUtils.sortTransformers([tr('い', 1), tr('TR-2', 0), tr('あ', 1), tr('x', 'bad'), tr('TR-1', undefined)]).map(
        (t) => t.name,
      ),
    };
  });
  assert.deepEqual(result.sums, [150, 0, 0, null, null, null]);
  assert.deepEqual(result.order, ['TR-1', 'TR-2', 'x', 'あ', 'い']);
});

test('a stored transformer entry reads with every field, older bare currents and the S/N wire', async (t) => {
  const phase = (value, below = false) => ({ value, below });
  const entry = ({
    voltage = [null, null, null],
    r = phase(null),
    s = phase(null),
    wire = 'S',
    t = phase(null),
    temperature = null,
    ig = null,
  } = {}) => ({
    voltage: { rS: voltage[0], sT: voltage[1], tR: voltage[2] },
    current: { r, s: { ...s, wire }, t },
    temperature,
    ig,
  });
  await checkCases(t, [
    ['normalizeTransformerEntry', [undefined], entry()],
    ['normalizeTransformerEntry', ['junk'], entry()],
    ['normalizeTransformerEntry', [{ voltage: [1, 2, 3], current: 'x' }], entry()],
    [
      'normalizeTransformerEntry',
      [
        {
          voltage: { rS: '210', sT: 0, tR: '' },
          current: { r: { value: '10', below: true }, s: { value: 30, below: false, wire: 'N' }, t: { value: '' } },
          temperature: '32.0',
          ig: 0,
        },
      ],
      entry({ voltage: ['210', 0, ''], r: phase('10', true), s: phase(30), wire: 'N', t: phase(''), temperature: '32.0', ig: 0 }),
    ],
    ['normalizeTransformerEntry', [{ current: { r: 10, s: '20', t: null } }], entry({ r: phase(10), s: phase('20') })],
    ['normalizeTransformerEntry', [{ current: { r: { below: 'true' }, s: { value: 5, wire: 'n' } } }], entry({ s: phase(5) })],
    ['normalizeTransformerEntry', [{ current: { s: 'N' } }], entry({ s: phase('N') })],
  ]);
  const stored = await withUtils(t, () => {
    const entry = { voltage: { rS: 100 }, current: { r: { value: 1, below: true }, s: { value: 2, wire: 'N' } } };
    const read = InspectionUtils.normalizeTransformerEntry(entry);
    read.voltage.rS = 0;
    read.current.r.value = 0;
    read.current.s.wire = 'S';
    return entry;
  });
  assert.deepEqual(
    stored,
    { voltage: { rS: 100 }, current: { r: { value: 1, below: true }, s: { value: 2, wire: 'N' } } },
    'changing what was read leaves the stored entry alone',
  );
});

test("the month's usage is checked: a meter that ran backwards, a usage beyond the site's power over the months", async (t) => {
  const check = (usage, backwards, tooLarge, powerKw, limitKwh, days) => ({ usage, backwards, tooLarge, powerKw, limitKwh, days });
  // 110 kW all day on 31 days: 81,840 kWh a month.
  await checkCases(t, [
    [
      'meterUsageCheck',
      [{ thisEnergy: '1500', previousEnergy: '1200', multiplier: 1, powersKw: [110] }],
      check(300, false, false, 110, 81840, 31),
    ],
    [
      'meterUsageCheck',
      [{ thisEnergy: '11157', previousEnergy: '12000', multiplier: 10, powersKw: [110] }],
      check(-8430, true, false, 110, 81840, 31),
    ],
    [
      'meterUsageCheck',
      [{ thisEnergy: '100', previousEnergy: '200', multiplier: null, powersKw: [] }],
      check(null, true, false, null, null, 31),
    ],
    [
      'meterUsageCheck',
      [{ thisEnergy: '9384', previousEnergy: '1200', multiplier: 10, powersKw: [110] }],
      check(81840, false, false, 110, 81840, 31),
    ],
    [
      'meterUsageCheck',
      [{ thisEnergy: '9384.1', previousEnergy: '1200', multiplier: 10, powersKw: [110] }],
      check(81841, false, true, 110, 81840, 31),
    ],
    // Two months since the previous reading, and the highest of the powers known.
    [
      'meterUsageCheck',
      [{ thisEnergy: '9384.1', previousEnergy: '1200', multiplier: 10, months: 2, powersKw: [110, null, '', 0] }],
      check(81841, false, false, 110, 163680, 62),
    ],
    [
      'meterUsageCheck',
      [{ thisEnergy: '21000', previousEnergy: '1200', multiplier: 10, powersKw: ['110', 250] }],
      check(198000, false, true, 250, 186000, 31),
    ],
    [
      'meterUsageCheck',
      [{ thisEnergy: '99999', previousEnergy: '1', multiplier: 1, powersKw: [] }],
      check(99998, false, false, null, null, 31),
    ],
    [
      'meterUsageCheck',
      [{ thisEnergy: '', previousEnergy: '1200', multiplier: 1, powersKw: [110] }],
      check(null, false, false, 110, 81840, 31),
    ],
    ['monthsBetween', ['2026-12', '2027-01'], 1],
    ['monthsBetween', ['2026-05', '2026-07'], 2],
  ]);
});
