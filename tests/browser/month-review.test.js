// The review of a month (InspectionUtils.reviewMonth) in Chromium: a table of records and
// what the review finds in each, every rule at, below and above its limit, older stored
// shapes, damaged input and a month without a previous record; and the links it gives.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { REVIEW_STORE_SCRIPTS } from '../support/fixtures.js';
import { completeSections } from '../support/review.js';
import { APP_VERSION, SET_PAGE_VERSION } from '../support/version.js';

const harness = useBrowser();
const DELETE = '(delete)';

// A month with nothing to find: the cases spoil one thing each.
const BASE = {
  site: { name: '本社', multiplier: 1000, contractPower: 100 },
  equipments: [
    { id: 't1', data: { equipmentType: 'transformer', name: '電灯 1φ', shortName: '灯①', sortOrder: 0, spec: { ratedAmps: 100 } } },
    { id: 'm1', data: { equipmentType: 'energy_meter', name: '電力量計', sortOrder: 0, spec: { contractPower: 80 } } },
  ],
  record: { month: '2026-07', status: 'in_progress', sections: completeSections() },
  previousRecord: { month: '2026-06', status: 'completed', sections: { meterReading: { thisTime: { confirmed: { energy: '12000' } } } } },
};

const S = 'record.sections';
const D = '点検日時・天候: ';
const M = '検針: ';
const T = '変圧器「電灯 1φ」: ';
const BACKWARDS = 'より小さくなっています。メーター交換の場合はその旨を記事に記入してください。';
const UNREADABLE = 'は読み取れない値です';

// Runs reviewMonth on BASE changed by each case's [path, value] patches (DELETE removes the
// key); answers each case's findings, or what it threw.
async function review(t, cases) {
  const opened = await withPage(t, harness.openBlank(REVIEW_STORE_SCRIPTS, { setup: SET_PAGE_VERSION }));
  const results = await opened.page.evaluate(
    ({ base, list, deleteMark }) =>
      list.map((patches) => {
        const input = structuredClone(base);
        for (const [path, value] of patches) {
          const keys = path.split('.');
          const last = keys.pop();
          const holder = keys.reduce((node, key) => node[key], input);
          if (value === deleteMark) delete holder[last];
          else holder[last] = value;
        }
        try {
          return InspectionUtils.reviewMonth(input);
        } catch (error) {
          return { threw: error.message };
        }
      }),
    { base: BASE, list: cases.map(([, patches]) => patches), deleteMark: DELETE },
  );
  assert.deepEqual(opened.errors, []);
  return results;
}

// Each case: [name, patches, expected findings as [kind, sectionId, field, message]].
async function checkCases(t, cases) {
  const results = await review(t, cases);
  cases.forEach(([name, , expected], index) => {
    const found = Array.isArray(results[index])
      ? results[index].map((finding) => [finding.kind, finding.sectionId, finding.field, finding.message])
      : results[index];
    assert.deepEqual(found, expected, name);
  });
}

test('a complete month has no findings', async (t) => {
  await checkCases(t, [['the base month', [], []]]);
});

test('the inspection date, time and weather: missing, unreadable, or taken from the meter clock', async (t) => {
  const dateMissing = ['missing', 'datetime', 'inspection-date', `${D}点検日が入力されていません`];
  await checkCases(t, [
    ['no date', [[`${S}.datetime.inspectionDate`, '']], [dateMissing]],
    ['a date of spaces', [[`${S}.datetime.inspectionDate`, '  ']], [dateMissing]],
    [
      'a date not on the calendar',
      [[`${S}.datetime.inspectionDate`, '2026-02-30']],
      [['check', 'datetime', 'inspection-date', `${D}点検日「2026-02-30」${UNREADABLE}`]],
    ],
    [
      'a date that is no date',
      [[`${S}.datetime.inspectionDate`, 20260710]],
      [['check', 'datetime', 'inspection-date', `${D}点検日「20260710」${UNREADABLE}`]],
    ],
    [
      'no time',
      [
        [`${S}.datetime.inspectionHour`, null],
        [`${S}.datetime.inspectionMinute`, DELETE],
      ],
      [['missing', 'datetime', 'inspection-time-hour', `${D}点検時刻（時・分）が入力されていません`]],
    ],
    [
      'an hour without minute',
      [[`${S}.datetime.inspectionMinute`, '']],
      [['missing', 'datetime', 'inspection-time-minute', `${D}点検時刻の分が入力されていません`]],
    ],
    [
      'a minute without hour',
      [[`${S}.datetime.inspectionHour`, null]],
      [['missing', 'datetime', 'inspection-time-hour', `${D}点検時刻の時が入力されていません`]],
    ],
    [
      'the last minute of the day',
      [
        [`${S}.datetime.inspectionHour`, 23],
        [`${S}.datetime.inspectionMinute`, '59'],
      ],
      [],
    ],
    [
      'midnight',
      [
        [`${S}.datetime.inspectionHour`, 0],
        [`${S}.datetime.inspectionMinute`, 0],
      ],
      [],
    ],
    [
      'an hour past the day',
      [[`${S}.datetime.inspectionHour`, 24]],
      [['check', 'datetime', 'inspection-time-hour', `${D}点検時刻の時「24」${UNREADABLE}`]],
    ],
    [
      'a minute of text',
      [[`${S}.datetime.inspectionMinute`, '半']],
      [['check', 'datetime', 'inspection-time-minute', `${D}点検時刻の分「半」${UNREADABLE}`]],
    ],
    ['no weather', [[`${S}.datetime.weather`, DELETE]], [['missing', 'datetime', 'weather', `${D}天候が選ばれていません`]]],
    [
      'the meter clock stands for date and time',
      [
        [`${S}.datetime`, { useMeterCurrentTimestamp: true, weather: '雨' }],
        [`${S}.meterReading.thisTime.currentTimestamp`, { year: 2026, month: 7, day: 10, hour: 9, minute: 0 }],
      ],
      [],
    ],
    [
      'the meter clock chosen but not read: the date and time count',
      [[`${S}.datetime`, { useMeterCurrentTimestamp: true, weather: '雨' }]],
      [dateMissing, ['missing', 'datetime', 'inspection-time-hour', `${D}点検時刻（時・分）が入力されていません`]],
    ],
    // The meter's finding follows the date section's, in section order.
    [
      'an unreadable meter clock',
      [
        [`${S}.datetime`, { useMeterCurrentTimestamp: true }],
        [`${S}.meterReading.thisTime.currentTimestamp`, { year: 2026, month: 13, day: 1 }],
      ],
      [
        ['missing', 'datetime', 'weather', `${D}天候が選ばれていません`],
        [
          'check',
          'meter-reading',
          'this-current-timestamp-date',
          `${M}現在日時「{"year":2026,"month"…」${UNREADABLE}（点検日時に使われます）`,
        ],
      ],
    ],
  ]);
});

test('energy: missing, unreadable, and below the previous month only where the meter was not exchanged', async (t) => {
  const energy = `${S}.meterReading.thisTime.confirmed.energy`;
  const backwards = (now, before) => [
    ['check', 'meter-reading', 'this-confirmed-energy', `検針（今回 ${now}）: 電力量が前月（${before}）${BACKWARDS}`],
  ];
  await checkCases(t, [
    [
      'no energy',
      [[energy, null]],
      [['missing', 'meter-reading', 'this-confirmed-energy', `${M}確定(検針)値の電力量が入力されていません`]],
    ],
    [
      'energy as text',
      [[energy, '12,500']],
      [['check', 'meter-reading', 'this-confirmed-energy', `${M}確定(検針)値の電力量「12,500」${UNREADABLE}`]],
    ],
    [
      'energy as a flag',
      [[energy, true]],
      [['check', 'meter-reading', 'this-confirmed-energy', `${M}確定(検針)値の電力量「true」${UNREADABLE}`]],
    ],
    ['one below last month', [[energy, '11999']], backwards('11999', '12000')],
    ['equal to last month', [[energy, '12000']], []],
    ['one above last month', [[energy, 12001]], []],
    [
      'below, the exchange written in the notes',
      [
        [energy, '150'],
        [`${S}.notes.body`, '7/3 メーター交換（旧指示 12010）'],
      ],
      [],
    ],
    [
      'below, other notes',
      [
        [energy, '150'],
        [`${S}.notes.body`, '照明器具を交換'],
      ],
      backwards('150', '12000'),
    ],
    [
      'no previous month: nothing to compare',
      [
        [energy, '150'],
        ['previousRecord', null],
      ],
      [],
    ],
    [
      'no previous month: the 前回 value typed this month',
      [
        [energy, '150'],
        ['previousRecord', null],
        [`${S}.meterReading.previousTime.confirmed.energy`, '160'],
      ],
      backwards('150', '160'),
    ],
    [
      'a previous month without readings',
      [
        [energy, '150'],
        ['previousRecord', { month: '2026-06', sections: { meterReading: null } }],
      ],
      [],
    ],
    [
      "an unreadable previous month is not this month's finding",
      [
        [energy, '150'],
        ['previousRecord.sections.meterReading.thisTime.confirmed.energy', 'abc'],
      ],
      [],
    ],
    [
      'a damaged previous record',
      [
        [energy, '150'],
        ['previousRecord', 'x'],
      ],
      [],
    ],
    [
      'the older flat shape of both months',
      [
        [`${S}.meterReading`, { confirmed: { energy: '11000', demand: '0.08' }, current: { demand: '0.5' } }],
        ['previousRecord.sections.meterReading', { confirmed: { energy: '12000' }, current: {} }],
      ],
      [
        ...backwards('11000', '12000'),
        [
          'check',
          'meter-reading',
          'this-current-demand',
          `${M}現在値の最大電力 500 kW（デマンド 0.5 × 乗率 1000）が契約電力 100 kW を超えています`,
        ],
      ],
    ],
  ]);
});

test('demand against the contract power, in kW as printed (times the multiplier, halves up)', async (t) => {
  const demand = `${S}.meterReading.thisTime.confirmed.demand`;
  const over = (kw, reading, limit, field = 'this-confirmed-demand', label = '確定(検針)値') => [
    [
      'check',
      'meter-reading',
      field,
      `${M}${label}の最大電力 ${kw} kW（デマンド ${reading} × 乗率 1000）が契約電力 ${limit} kW を超えています`,
    ],
  ];
  await checkCases(t, [
    [
      'no demand',
      [[demand, '']],
      [['missing', 'meter-reading', 'this-confirmed-demand', `${M}確定(検針)値のデマンドが入力されていません`]],
    ],
    [
      'demand as text',
      [[demand, 'abc']],
      [['check', 'meter-reading', 'this-confirmed-demand', `${M}確定(検針)値のデマンド「abc」${UNREADABLE}`]],
    ],
    ['just below', [[demand, '0.099']], []],
    ['at the contract', [[demand, '0.1']], []],
    ['at the contract once rounded', [[demand, '0.1004']], []],
    ['above', [[demand, '0.101']], over(101, '0.101', 100)],
    [
      'the current value above',
      [[`${S}.meterReading.thisTime.current.demand`, 0.12]],
      over(120, '0.12', 100, 'this-current-demand', '現在値'),
    ],
    [
      "the meter's contract power where the site has none",
      [
        ['site.contractPower', ''],
        [demand, '0.081'],
      ],
      over(81, '0.081', 80),
    ],
    [
      'no contract power at all',
      [
        ['site.contractPower', null],
        ['equipments', [BASE.equipments[0]]],
        [demand, '9'],
      ],
      [],
    ],
    [
      'a contract power of text',
      [
        ['site.contractPower', '百'],
        [demand, '9'],
      ],
      [],
    ],
    [
      'no multiplier: no demand in kW',
      [
        ['site.multiplier', null],
        [demand, '9'],
      ],
      [],
    ],
  ]);
});

test('power factors outside 0 to 100 %, the reading month, the panel marked not applicable', async (t) => {
  const factor = `${S}.meterReading.thisTime.confirmed.powerFactor`;
  const month = `${S}.meterReading.thisTime.readingMonth`;
  const outside = (value) => [
    ['check', 'meter-reading', 'this-confirmed-power-factor', `${M}確定(検針)値の力率 ${value} % が 0〜100 % の範囲外です`],
  ];
  const notMonth = (value) => [
    ['check', 'meter-reading', 'this-reading-month', `${M}検針月「${value}」は月ではありません（1〜12 で入力してください）`],
  ];
  await checkCases(t, [
    ['power factor 100 (FF)', [[factor, '100']], []],
    ['power factor above 100', [[factor, '100.5']], outside('100.5')],
    ['power factor 0', [[factor, 0]], []],
    ['power factor below 0', [[factor, '-1']], outside('-1')],
    [
      'power factor written FF',
      [[factor, 'FF']],
      [['check', 'meter-reading', 'this-confirmed-power-factor', `${M}確定(検針)値の力率「FF」${UNREADABLE}`]],
    ],
    [
      'the current power factor',
      [[`${S}.meterReading.thisTime.current.powerFactor`, '101']],
      [['check', 'meter-reading', 'this-current-power-factor', `${M}現在値の力率 101 % が 0〜100 % の範囲外です`]],
    ],
    [
      "the panel's power factor",
      [[`${S}.hvPanel.powerFactor`, '120']],
      [['check', 'hv-panel', 'hv-power-factor', '高圧受電盤: 力率 120 % が 0〜100 % の範囲外です']],
    ],
    [
      'a panel marked not applicable',
      [
        [`${S}.hvPanel.powerFactor`, '120'],
        [`${S}.hvPanel.notApplicable`, true],
      ],
      [],
    ],
    ['no reading month', [[month, null]], []],
    ['reading month 1', [[month, 1]], []],
    ['reading month 12 as text', [[month, '12']], []],
    ['reading month 0', [[month, 0]], notMonth('0')],
    ['reading month 13', [[month, 13]], notMonth('13')],
    ['reading month 2.5', [[month, 2.5]], notMonth('2.5')],
    ['reading month of text', [[month, '七']], notMonth('七')],
  ]);
});

test('transformers: no reading, load ratio and leakage current at, below and above their limits', async (t) => {
  const entry = `${S}.transformer.entries.t1`;
  const load = (percent, phase = 'r', rated = '100') => [
    ['check', 'transformer', `transformer-t1-current-${phase}`, `${T}負荷率 ${percent} % が 100 % を超えています（定格電流 ${rated} A）`],
  ];
  const noReading = ['missing', 'transformer', 'transformer-t1-voltage-rS', `${T}測定値が入力されていません`];
  await checkCases(t, [
    ['no entry for a ledger transformer', [[`${S}.transformer.entries`, {}]], [noReading]],
    [
      'an entry of empty fields and ticked boxes',
      [[entry, { voltage: { rS: null }, current: { r: { value: '', below: true } }, ig: '' }]],
      [noReading],
    ],
    ['no transformer section at all', [[`${S}.transformer`, DELETE]], [noReading]],
    ['a temperature alone is a reading', [[entry, { temperature: '30' }]], []],
    ['load at 100 %', [[`${entry}.current`, { r: { value: '100' } }]], []],
    ['load 99.95 % prints as 100.0', [[`${entry}.current`, { r: { value: '99.95' } }]], []],
    ['load above 100 %', [[`${entry}.current`, { r: { value: '100.1' } }]], load('100.1')],
    [
      'the largest phase sets the load',
      [[`${entry}.current`, { r: { value: '50' }, s: { value: '130', wire: 'N' }, t: { value: '90' } }]],
      load('130.0', 's'),
    ],
    ['older bare phase values', [[`${entry}.current`, { r: 80, t: 150 }]], load('150.0', 't')],
    [
      'no rated current: no load ratio',
      [
        ['equipments.0.data.spec', {}],
        [`${entry}.current`, { r: { value: '500' } }],
      ],
      [],
    ],
    [
      'a current of text',
      [[`${entry}.current`, { s: { value: 'abc' } }]],
      [['check', 'transformer', 'transformer-t1-current-s', `${T}電流 S「abc」${UNREADABLE}`]],
    ],
    ['leakage of text', [[`${entry}.ig`, '1.5mA']], [['check', 'transformer', 'transformer-t1-ig', `${T}漏れ電流「1.5mA」${UNREADABLE}`]]],
    [
      'a transformer without a name goes by its printed label',
      [
        ['equipments.0.data.name', ''],
        ['equipments.0.data.shortName', ''],
        [`${entry}.ig`, '52'],
      ],
      [['check', 'transformer', 'transformer-t1-ig', '変圧器「電①」: 漏れ電流 52 mA が管理値 50 mA（既定）を超えています']],
    ],
    [
      'a site without a ledger',
      [
        ['equipments', []],
        [`${entry}.ig`, '90'],
      ],
      [],
    ],
    ['a ledger that is no list, damaged documents', [['equipments', { t1: {} }]], []],
    ['damaged ledger documents', [['equipments', [null, { id: 't9', data: 'x' }, 'text']]], []],
    ['readings of a transformer no longer in the ledger', [[`${S}.transformer.entries.gone`, { ig: '500' }]], []],
  ]);
});

test('the leakage current at, below and above each management value, named with its source', async (t) => {
  const ig = `${S}.transformer.entries.t1.ig`;
  const over = (value, limit, source) => [
    ['check', 'transformer', 'transformer-t1-ig', `${T}漏れ電流 ${value} mA が管理値 ${limit} mA（${source}）を超えています`],
  ];
  const office = ['inspectorInfo', { companyName: '東西電気', leakageLimitMa: '30' }];
  await checkCases(t, [
    // Neither the site nor the office sets one: 50 mA. A few to a few tens of mA are normal.
    ['8 mA, the default', [[ig, '8']], []],
    ['30 mA, the default', [[ig, '30']], []],
    ['49.9 mA, the default', [[ig, '49.9']], []],
    ['at 50 mA, the default', [[ig, 50]], []],
    ['above 50 mA, the default', [[ig, '60']], over('60', '50', '既定')],
    // The office's default.
    ["below the office's 30 mA", [office, [ig, '29']], []],
    ["at the office's 30 mA", [office, [ig, '30']], []],
    ["above the office's 30 mA", [office, [ig, '30.5']], over('30.5', '30', '点検者情報')],
    // The site's own wins over the office's.
    ["below the site's 80 mA", [office, ['site.leakageLimitMa', '80'], [ig, '79']], []],
    ["at the site's 80 mA", [office, ['site.leakageLimitMa', '80'], [ig, '80']], []],
    ["above the site's 80 mA", [office, ['site.leakageLimitMa', ' 80 '], [ig, '81']], over('81', '80', '事業場')],
    ['a site value of no positive number is none', [office, ['site.leakageLimitMa', '0'], [ig, '31']], over('31', '30', '点検者情報')],
    [
      'an office value of text is none',
      [
        ['inspectorInfo', { leakageLimitMa: 'abc' }],
        [ig, '51'],
      ],
      over('51', '50', '既定'),
    ],
  ]);
});

test('at a site inspected every two or three months, 50 mA or more this time and the time before asks about monthly inspection', async (t) => {
  const ig = `${S}.transformer.entries.t1.ig`;
  const before = (value) => ({ month: '2026-05', status: 'completed', sections: { transformer: { entries: { t1: { ig: value } } } } });
  const back = (earlier, now, interval) => [
    [
      'check',
      'transformer',
      'transformer-t1-ig',
      `${T}漏れ電流が前回 ${earlier} mA、今回 ${now} mA と続けて 50 mA 以上です。${interval}の点検を毎月に戻す必要がないか確かめてください`,
    ],
  ];
  const bimonthly = ['site.inspectionInterval', 'bimonthly'];
  await checkCases(t, [
    ['bimonthly, 50 mA two months ago and now', [bimonthly, ['olderRecords', [before('50')]], [ig, '50']], back('50', '50', '隔月')],
    [
      'quarterly, three months back',
      [
        ['site.inspectionInterval', 'quarterly'],
        ['olderRecords', [null, before('55')]],
        [ig, 50],
      ],
      back('55', '50', '3か月に一度'),
    ],
    ['the month before holds the reading', [bimonthly, ['previousRecord', before('70')], [ig, '50']], back('70', '50', '隔月')],
    ['the nearer reading counts', [bimonthly, ['previousRecord', before('10')], ['olderRecords', [before('70')]], [ig, '50']], []],
    [
      "a record before without this transformer's reading is passed over",
      [bimonthly, ['previousRecord', before('')], ['olderRecords', [before('60')]], [ig, '50']],
      back('60', '50', '隔月'),
    ],
    ['below 50 mA now', [bimonthly, ['olderRecords', [before('60')]], [ig, '49.9']], []],
    ['below 50 mA before', [bimonthly, ['olderRecords', [before('49.9')]], [ig, '50']], []],
    ['an unreadable reading before', [bimonthly, ['olderRecords', [before('abc')]], [ig, '50']], []],
    ['no record before', [bimonthly, ['previousRecord', null], [ig, '50']], []],
    [
      'a monthly site',
      [
        ['site.inspectionInterval', 'monthly'],
        ['olderRecords', [before('60')]],
        [ig, '50'],
      ],
      [],
    ],
    [
      'no interval set',
      [
        ['olderRecords', [before('60')]],
        [ig, '50'],
      ],
      [],
    ],
    [
      'above the management value too',
      [bimonthly, ['olderRecords', [before('60')]], [ig, '61']],
      [
        ['check', 'transformer', 'transformer-t1-ig', `${T}漏れ電流 61 mA が管理値 50 mA（既定）を超えています`],
        ...back('60', '61', '隔月'),
      ],
    ],
  ]);
});

test('inspection points: the unset ones as one finding, older keys, marks that are no mark', async (t) => {
  const items = `${S}.points.items`;
  await checkCases(t, [
    [
      'one unset',
      [[`${items}.cable`, '']],
      [['missing', 'points', 'point-cable', '点検箇所: 選ばれていない項目が 1 件あります（ケーブル）']],
    ],
    [
      'three unset, the first named',
      [
        [`${items}.motor`, ''],
        [`${items}.solar`, DELETE],
        [`${items}.lighting`, null],
      ],
      [['missing', 'points', 'point-motor', '点検箇所: 選ばれていない項目が 3 件あります（電動機 ほか）']],
    ],
    [
      'the older generator key',
      [
        [`${items}.generator`, DELETE],
        [`${items}.substation`, '〇'],
      ],
      [],
    ],
    [
      'a mark that is no mark',
      [[`${items}.battery`, 'OK']],
      [['check', 'points', 'point-battery', '点検箇所「蓄電池」: 印「OK」は読み取れない値です']],
    ],
    [
      'no points section',
      [[`${S}.points`, DELETE]],
      [['missing', 'points', 'point-wire_support', '点検箇所: 選ばれていない項目が 26 件あります（電線・支持物 ほか）']],
    ],
  ]);
});

// What a user meets who tabbed through, or never opened, the sections.
const NOTHING_ENTERED = [
  ['missing', 'datetime', 'inspection-date', `${D}点検日が入力されていません`],
  ['missing', 'datetime', 'inspection-time-hour', `${D}点検時刻（時・分）が入力されていません`],
  ['missing', 'datetime', 'weather', `${D}天候が選ばれていません`],
  ['missing', 'meter-reading', 'this-confirmed-energy', `${M}確定(検針)値の電力量が入力されていません`],
  ['missing', 'meter-reading', 'this-confirmed-demand', `${M}確定(検針)値のデマンドが入力されていません`],
  ['missing', 'transformer', 'transformer-t1-voltage-rS', `${T}測定値が入力されていません`],
  ['missing', 'points', 'point-wire_support', '点検箇所: 選ばれていない項目が 26 件あります（電線・支持物 ほか）'],
];

test('no record, a damaged one, or sections saved empty: everything is missing, nothing throws', async (t) => {
  // The sections as each section's form stores them when tabbed through without typing.
  const tabbedThrough = {
    datetime: {
      useMeterCurrentTimestamp: false,
      inspectionDate: '',
      inspectionHour: null,
      inspectionMinute: null,
      weather: '',
      outdoorTemp: null,
      roomTemp: null,
      humidity: null,
      referenceNumber: '',
    },
    meterReading: {
      thisTime: { confirmed: { energy: null, demand: null }, current: {}, readingMonth: null, currentTimestamp: null },
      previousTime: { confirmed: {}, current: {} },
      difference: { dailyEnergyUsage: null },
    },
    hvPanel: { notApplicable: false, voltage: { rS: null }, current: { r: { value: null, below: false } }, power: null, powerFactor: null },
    transformer: {
      entries: {
        t1: { voltage: { rS: null, sT: null, tR: null }, current: { r: { value: null, below: false } }, temperature: null, ig: null },
      },
    },
    points: { items: { wire_support: '' } },
    notes: { body: '' },
  };
  await checkCases(t, [
    ['no record', [['record', null]], NOTHING_ENTERED],
    ['every section tabbed through', [[S, tabbedThrough]], NOTHING_ENTERED],
    ['a record that is no map', [['record', 'text']], NOTHING_ENTERED],
    [
      'sections that are no maps',
      [[S, { datetime: 'x', meterReading: [1], hvPanel: 5, transformer: { entries: 5 }, points: { items: 'x' } }]],
      NOTHING_ENTERED,
    ],
    [
      'no site, no previous month',
      [
        ['site', null],
        ['previousRecord', undefined],
      ],
      [],
    ],
  ]);
  const odd = await withPage(t, harness.openBlank(REVIEW_STORE_SCRIPTS, { setup: SET_PAGE_VERSION }));
  const counts = await odd.page.evaluate(() => [undefined, null, 'x', {}].map((input) => InspectionUtils.reviewMonth(input).length));
  assert.deepEqual(counts, [6, 6, 6, 6], 'date, time, weather, energy, demand and points; no ledger, no transformer');
  assert.deepEqual(odd.errors, []);
});

test("findings carry what their links need: the transformer, and the field, in the section's address", async (t) => {
  const sections = completeSections();
  sections.datetime.weather = '';
  sections.transformer = { entries: { 'id&1': { ig: '53' } } };
  const input = { ...BASE, equipments: [{ ...BASE.equipments[0], id: 'id&1' }], record: { ...BASE.record, sections } };
  const opened = await withPage(t, harness.openBlank(REVIEW_STORE_SCRIPTS, { setup: SET_PAGE_VERSION }));
  const result = await opened.page.evaluate((given) => {
    const findings = InspectionUtils.reviewMonth(given);
    return { findings, urls: findings.map((finding) => InspectionUtils.findingUrl('c1', 's/1', '2026-07', finding)) };
  }, input);
  assert.deepEqual(result.findings, [
    { sectionId: 'datetime', field: 'weather', kind: 'missing', message: `${D}天候が選ばれていません` },
    {
      sectionId: 'transformer',
      field: 'transformer-id&1-ig',
      kind: 'check',
      message: `${T}漏れ電流 53 mA が管理値 50 mA（既定）を超えています`,
      equipmentId: 'id&1',
    },
  ]);
  assert.deepEqual(result.urls, [
    `inspection-section.html?companyId=c1&siteId=s%2F1&month=2026-07&section=datetime&v=${APP_VERSION}&field=weather`,
    `inspection-section.html?companyId=c1&siteId=s%2F1&month=2026-07&section=transformer&v=${APP_VERSION}&equipmentId=id%261&field=transformer-id%261-ig`,
  ]);
});
