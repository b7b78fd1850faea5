// The annual inspection's rules in Chromium (InspectionUtils.annualRowLimit, reviewAnnual,
// normalizeAnnualRecord): every limit as a table of rows at, below and above it, the
// findings of a year's review, and damaged or hand-written records.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { INSPECTION_ANNUAL_SCRIPTS, INSPECTION_STORE_SCRIPTS } from '../support/fixtures.js';
import { SET_PAGE_VERSION } from '../support/version.js';

const harness = useBrowser();
const SCRIPTS = [...INSPECTION_STORE_SCRIPTS, ...INSPECTION_ANNUAL_SCRIPTS];

// Runs `body(arg)` in a page with the rules loaded; answers its result.
async function inPage(t, body, arg) {
  const opened = await withPage(t, harness.openBlank(SCRIPTS, { setup: SET_PAGE_VERSION }));
  const result = await opened.page.evaluate(body, arg);
  assert.deepEqual(opened.errors, []);
  return result;
}

// A row of each table that meets every limit; the cases change a few of its fields.
const GOOD_ROWS = {
  lowVoltage: { id: 'lv1', panel: '動力盤', circuit: 'P-1', voltageClass: 'le300', megohm: '50', leakageMa: null },
  highVoltage: { id: 'hv1', equipment: '高圧ケーブル', testVoltageV: '1000', megohm: '2000', mark: 'good' },
  earthing: { id: 'e1', kind: 'A', place: '避雷器', ohm: '5', faultCurrentA: null, disconnect: 'none', fastBreaker: false },
  relays: {
    id: 'r1',
    kind: 'DGR',
    name: '受電',
    setCurrentA: '0.2',
    setVoltageV: '190',
    setLever: '1',
    measuredCurrentA: '0.2',
    measuredVoltageV: '190',
    timeAt130S: '0.2',
    timeAt400S: '0.15',
    tripTest: 'good',
  },
};

// Each case: [section, changed fields, the field judged, its judgement, the row's judgement
// and limit text]. The rows sit at, below and above each figure.
const LIMIT_CASES = [
  ['lowVoltage', { voltageClass: 'le150', megohm: '0.1' }, 'megohm', 'good', 'good', '0.1 MΩ以上'],
  ['lowVoltage', { voltageClass: 'le150', megohm: '0.09' }, 'megohm', 'bad', 'bad', '0.1 MΩ以上'],
  ['lowVoltage', { voltageClass: 'le150', megohm: '0.11' }, 'megohm', 'good', 'good', '0.1 MΩ以上'],
  ['lowVoltage', { megohm: '0.2' }, 'megohm', 'good', 'good', '0.2 MΩ以上'],
  ['lowVoltage', { megohm: '0.19' }, 'megohm', 'bad', 'bad', '0.2 MΩ以上'],
  ['lowVoltage', { voltageClass: 'gt300', megohm: '0.4' }, 'megohm', 'good', 'good', '0.4 MΩ以上'],
  ['lowVoltage', { voltageClass: 'gt300', megohm: '0.39' }, 'megohm', 'bad', 'bad', '0.4 MΩ以上'],
  ['lowVoltage', { voltageClass: 'gt300', megohm: '0.41' }, 'megohm', 'good', 'good', '0.4 MΩ以上'],
  // The leakage current stands in only where the insulation was not measured.
  ['lowVoltage', { megohm: '', leakageMa: '1' }, 'leakageMa', 'good', 'good', '1 mA以下'],
  ['lowVoltage', { megohm: null, leakageMa: '0.9' }, 'leakageMa', 'good', 'good', '1 mA以下'],
  ['lowVoltage', { megohm: null, leakageMa: '1.1' }, 'leakageMa', 'bad', 'bad', '1 mA以下'],
  ['lowVoltage', { megohm: '0.5', leakageMa: '3' }, 'megohm', 'good', 'good', '0.2 MΩ以上'],
  ['earthing', { ohm: '10' }, 'ohm', 'good', 'good', '10 Ω以下'],
  ['earthing', { ohm: '9.9' }, 'ohm', 'good', 'good', '10 Ω以下'],
  ['earthing', { ohm: '10.1' }, 'ohm', 'bad', 'bad', '10 Ω以下'],
  ['earthing', { kind: 'C', ohm: '10.1' }, 'ohm', 'bad', 'bad', '10 Ω以下'],
  ['earthing', { kind: 'C', ohm: '500', fastBreaker: true }, 'ohm', 'good', 'good', '500 Ω以下（0.5秒以内の漏電遮断器）'],
  ['earthing', { kind: 'C', ohm: '501', fastBreaker: true }, 'ohm', 'bad', 'bad', '500 Ω以下（0.5秒以内の漏電遮断器）'],
  ['earthing', { kind: 'D', ohm: '100' }, 'ohm', 'good', 'good', '100 Ω以下'],
  ['earthing', { kind: 'D', ohm: '99' }, 'ohm', 'good', 'good', '100 Ω以下'],
  ['earthing', { kind: 'D', ohm: '100.5' }, 'ohm', 'bad', 'bad', '100 Ω以下'],
  ['earthing', { kind: 'D', ohm: '499', fastBreaker: true }, 'ohm', 'good', 'good', '500 Ω以下（0.5秒以内の漏電遮断器）'],
  ['earthing', { kind: 'B', ohm: '37.5', faultCurrentA: '4' }, 'ohm', 'good', 'good', '37.5 Ω以下（150/4 A）'],
  ['earthing', { kind: 'B', ohm: '37.4', faultCurrentA: '4' }, 'ohm', 'good', 'good', '37.5 Ω以下（150/4 A）'],
  ['earthing', { kind: 'B', ohm: '37.6', faultCurrentA: '4' }, 'ohm', 'bad', 'bad', '37.5 Ω以下（150/4 A）'],
  ['earthing', { kind: 'B', ohm: '75', faultCurrentA: '4', disconnect: 'within2s' }, 'ohm', 'good', 'good', '75 Ω以下（300/4 A）'],
  ['earthing', { kind: 'B', ohm: '76', faultCurrentA: '4', disconnect: 'within2s' }, 'ohm', 'bad', 'bad', '75 Ω以下（300/4 A）'],
  ['earthing', { kind: 'B', ohm: '150', faultCurrentA: '4', disconnect: 'within1s' }, 'ohm', 'good', 'good', '150 Ω以下（600/4 A）'],
  ['earthing', { kind: 'B', ohm: '151', faultCurrentA: '4', disconnect: 'within1s' }, 'ohm', 'bad', 'bad', '150 Ω以下（600/4 A）'],
  // 150 / 7 = 21.428…: printed rounded down, judged on the exact figure.
  ['earthing', { kind: 'B', ohm: '21.42', faultCurrentA: '7' }, 'ohm', 'good', 'good', '21.42 Ω以下（150/7 A）'],
  ['earthing', { kind: 'B', ohm: '21.43', faultCurrentA: '7' }, 'ohm', 'bad', 'bad', '21.42 Ω以下（150/7 A）'],
];

const DGR_LIMIT = '動作電流±10 %（0.18〜0.22 A）、動作電圧±25 %（142.5〜237.5 V）、130 % 0.1〜0.3 s、400 % 0.1〜0.2 s';
const RELAY_CASES = [
  ['relays', { measuredCurrentA: '0.18' }, 'measuredCurrentA', 'good', 'good', DGR_LIMIT],
  ['relays', { measuredCurrentA: '0.17' }, 'measuredCurrentA', 'bad', 'bad', DGR_LIMIT],
  ['relays', { measuredCurrentA: '0.22' }, 'measuredCurrentA', 'good', 'good', DGR_LIMIT],
  ['relays', { measuredCurrentA: '0.23' }, 'measuredCurrentA', 'bad', 'bad', DGR_LIMIT],
  ['relays', { measuredVoltageV: '142.5' }, 'measuredVoltageV', 'good', 'good', DGR_LIMIT],
  ['relays', { measuredVoltageV: '142' }, 'measuredVoltageV', 'bad', 'bad', DGR_LIMIT],
  ['relays', { measuredVoltageV: '237.5' }, 'measuredVoltageV', 'good', 'good', DGR_LIMIT],
  ['relays', { measuredVoltageV: '238' }, 'measuredVoltageV', 'bad', 'bad', DGR_LIMIT],
  ['relays', { timeAt130S: '0.1' }, 'timeAt130S', 'good', 'good', DGR_LIMIT],
  ['relays', { timeAt130S: '0.09' }, 'timeAt130S', 'bad', 'bad', DGR_LIMIT],
  ['relays', { timeAt130S: '0.3' }, 'timeAt130S', 'good', 'good', DGR_LIMIT],
  ['relays', { timeAt130S: '0.31' }, 'timeAt130S', 'bad', 'bad', DGR_LIMIT],
  ['relays', { timeAt400S: '0.1' }, 'timeAt400S', 'good', 'good', DGR_LIMIT],
  ['relays', { timeAt400S: '0.09' }, 'timeAt400S', 'bad', 'bad', DGR_LIMIT],
  ['relays', { timeAt400S: '0.2' }, 'timeAt400S', 'good', 'good', DGR_LIMIT],
  ['relays', { timeAt400S: '0.21' }, 'timeAt400S', 'bad', 'bad', DGR_LIMIT],
  ['relays', { tripTest: 'bad' }, 'tripTest', 'bad', 'bad', DGR_LIMIT],
  // The earth-fault relay: current and times, no voltage.
  [
    'relays',
    { kind: 'GR', setVoltageV: null, measuredVoltageV: null, timeAt400S: '0.25' },
    'timeAt400S',
    'bad',
    'bad',
    '動作電流±10 %（0.18〜0.22 A）、130 % 0.1〜0.3 s、400 % 0.1〜0.2 s',
  ],
  // The overcurrent relay: the current against its tap; its times are the inspector's to judge.
  [
    'relays',
    { kind: 'OCR', setCurrentA: '4', measuredCurrentA: '3.6', setVoltageV: null, measuredVoltageV: null, timeAt130S: '9' },
    'measuredCurrentA',
    'good',
    'good',
    '動作電流±10 %（3.6〜4.4 A）',
  ],
  [
    'relays',
    { kind: 'OCR', setCurrentA: '4', measuredCurrentA: '3.5', setVoltageV: null, measuredVoltageV: null },
    'measuredCurrentA',
    'bad',
    'bad',
    '動作電流±10 %（3.6〜4.4 A）',
  ],
  [
    'relays',
    { kind: 'OCR', setCurrentA: '4', measuredCurrentA: '4.4', setVoltageV: null, measuredVoltageV: null },
    'measuredCurrentA',
    'good',
    'good',
    '動作電流±10 %（3.6〜4.4 A）',
  ],
  [
    'relays',
    { kind: 'OCR', setCurrentA: '4', measuredCurrentA: '4.5', setVoltageV: null, measuredVoltageV: null },
    'measuredCurrentA',
    'bad',
    'bad',
    '動作電流±10 %（3.6〜4.4 A）',
  ],
];

test('each limit judges a row at, below and above its figure, and prints the figure', async (t) => {
  const cases = [...LIMIT_CASES, ...RELAY_CASES];
  const results = await inPage(
    t,
    ({ list, good }) =>
      list.map(([section, change, field]) => {
        const result = InspectionUtils.annualRowLimit(section, { ...good[section], ...change }, {});
        return [result.fields[field] ? result.fields[field].judgement : 'no judgement', result.judgement, result.limitText];
      }),
    { list: cases, good: GOOD_ROWS },
  );
  cases.forEach(([section, change, field, fieldJudgement, rowJudgement, limitText], index) => {
    assert.deepEqual(results[index], [fieldJudgement, rowJudgement, limitText], `${section} ${JSON.stringify(change)}`);
  });
});

test("the inspector's mark: 否 stands over a met limit, 良 stands only where no limit speaks", async (t) => {
  const cases = [
    ['a met limit marked 否', 'lowVoltage', { mark: 'bad', remark: '端子の焼け' }, 'bad'],
    ['a failed limit marked 良', 'lowVoltage', { megohm: '0.1', mark: 'good' }, 'bad'],
    ['high-voltage insulation marked 良', 'highVoltage', { mark: 'good' }, 'good'],
    ['high-voltage insulation marked 否', 'highVoltage', { mark: 'bad' }, 'bad'],
    ['high-voltage insulation not yet judged', 'highVoltage', { mark: null }, null],
    ['a row still missing its reading', 'earthing', { ohm: '' }, null],
  ];
  const results = await inPage(
    t,
    ({ list, good }) =>
      list.map(([, section, change]) => InspectionUtils.annualRowLimit(section, { ...good[section], ...change }, {}).judgement),
    { list: cases, good: GOOD_ROWS },
  );
  cases.forEach(([name, , , expected], index) => assert.equal(results[index], expected, name));
});

// A whole year with nothing to find; the review cases spoil one thing each.
function completeRecord() {
  return structuredClone({
    year: '2027',
    status: 'in_progress',
    outage: true,
    inspectionDate: { year: 2027, month: 6, day: 12, hour: 9, minute: 30 },
    attendee: '設備課 山田',
    notes: '',
    lowVoltageInsulation: [GOOD_ROWS.lowVoltage],
    highVoltageInsulation: [GOOD_ROWS.highVoltage],
    earthing: [GOOD_ROWS.earthing],
    relays: [GOOD_ROWS.relays],
    otherChecks: [
      { id: 'battery', group: '蓄電設備', label: '蓄電池', mark: 'good' },
      { id: 'generator', group: '非常用発電設備', label: '発電機関係', mark: 'na' },
    ],
  });
}

// Each case: [name, change of the record (a function of it), previous year's record (or
// it and the site), expected findings as [kind, sectionId, field, message]].
const LV = '低圧絶縁抵抗「動力盤 P-1」: ';
const RELAY = '保護継電器「DGR 受電」: ';
const REVIEW_CASES = [
  ['a complete year', () => {}, null, []],
  [
    'an insulation below its figure',
    (r) => (r.lowVoltageInsulation[0].megohm = '0.05'),
    null,
    [['check', 'lowVoltage', 'lowVoltage-lv1-megohm', LV + '0.05 MΩ が基準値 0.2 MΩ を下回っています']],
  ],
  [
    'no date, no attendee, no outage chosen',
    (r) => {
      r.inspectionDate = null;
      r.attendee = ' ';
      delete r.outage;
    },
    null,
    [
      ['missing', 'datetime', 'annual-inspection-date', '日時・立会者: 点検日が入力されていません'],
      ['missing', 'datetime', 'annual-outage', '日時・立会者: 停電・無停電が選ばれていません'],
      ['missing', 'datetime', 'annual-attendee', '日時・立会者: 立会者が入力されていません'],
    ],
  ],
  [
    'a date not on the calendar',
    (r) => (r.inspectionDate = { year: 2027, month: 2, day: 30, hour: 9, minute: 5 }),
    null,
    [['check', 'datetime', 'annual-inspection-date', '日時・立会者: 点検日時「2027-2-30 9:5」は読み取れない値です']],
  ],
  [
    'a row without its measurement and a judged row marked 否',
    (r) => {
      r.lowVoltageInsulation[0].megohm = '';
      r.earthing[0].mark = 'bad';
      r.earthing[0].remark = '接地線の断線';
    },
    null,
    [
      ['missing', 'lowVoltage', 'lowVoltage-lv1-megohm', LV + '絶縁抵抗（測れない回路は漏れ電流）が入力されていません'],
      ['check', 'earthing', 'earthing-e1-mark', '接地抵抗「A種 避雷器」: 否と判定されています（接地線の断線）'],
    ],
  ],
  [
    'a B-type earthing without its fault current',
    (r) => Object.assign(r.earthing[0], { kind: 'B', place: 'TR-1' }),
    null,
    [['missing', 'earthing', 'earthing-e1-faultCurrentA', '接地抵抗「B種 TR-1」: 1線地絡電流が入力されていません']],
  ],
  [
    'a relay failing its time and its trip',
    (r) => Object.assign(r.relays[0], { timeAt130S: '0.35', tripTest: 'bad' }),
    null,
    [
      ['check', 'relays', 'relays-r1-timeAt130S', RELAY + '130 % の動作時間 0.35 s が基準 0.1〜0.3 s を外れています'],
      ['check', 'relays', 'relays-r1-tripTest', RELAY + '遮断器の動作試験が否です'],
    ],
  ],
  [
    'a relay reading outside its setting',
    (r) => (r.relays[0].measuredCurrentA = '0.25'),
    null,
    [['check', 'relays', 'relays-r1-measuredCurrentA', RELAY + '動作電流 0.25 A が整定値 0.2 A の ±10 %（0.18〜0.22 A）を外れています']],
  ],
  [
    "a setting changed since last year's record",
    () => {},
    { year: '2026', relays: [{ ...GOOD_ROWS.relays, setCurrentA: '0.4' }] },
    [
      [
        'check',
        'relays',
        'relays-r1-setCurrentA',
        RELAY + '整定電流が前年（0.4 A）と違います。整定を変えた場合はその旨を記事に記入してください',
      ],
    ],
  ],
  [
    'empty tables and unset checks',
    (r) => {
      r.lowVoltageInsulation = [];
      r.relays = [];
      r.otherChecks[0].mark = null;
      r.otherChecks[1].mark = '';
    },
    null,
    [
      ['missing', 'lowVoltage', null, '低圧絶縁抵抗: 測定した回路がありません'],
      ['missing', 'relays', null, '保護継電器: 試験した継電器がありません'],
      ['missing', 'other', 'other-battery-mark', 'その他の点検: 選ばれていない項目が 2 件あります（蓄電池 ほか）'],
    ],
  ],
  [
    'high-voltage insulation left unjudged, at an odd test voltage',
    (r) => Object.assign(r.highVoltageInsulation[0], { mark: null, testVoltageV: '500' }),
    null,
    [
      [
        'check',
        'highVoltage',
        'highVoltage-hv1-testVoltageV',
        '高圧絶縁抵抗「高圧ケーブル」: 試験電圧 500 V は 1000 V または 2000 V ではありません',
      ],
    ],
  ],
  [
    'a year without the outage at a site inspected with it every year, and at one that may go without',
    (r) => (r.outage = false),
    [null, { annualOutageCycle: 'every_year' }],
    [['check', 'datetime', 'annual-outage', '日時・立会者: 無停電で点検しています。この事業場の停電年次点検の周期は毎年です']],
  ],
  [
    'the same year at a site that may go two years of three without the outage',
    (r) => (r.outage = false),
    [null, { annualOutageCycle: 'every_third_year' }],
    [],
  ],
  [
    'high-voltage insulation left unjudged',
    (r) => (r.highVoltageInsulation[0].mark = null),
    null,
    [['missing', 'highVoltage', 'highVoltage-hv1-mark', '高圧絶縁抵抗「高圧ケーブル」: 判定（良・否）が選ばれていません']],
  ],
];

// Bad input: each is a finding, never a crash, and the other rows are still reviewed.
const BAD_INPUT_CASES = [
  [
    'text where a number belongs, beside a failing row',
    (r) => {
      r.lowVoltageInsulation[0].megohm = 'ｲﾁ';
      r.lowVoltageInsulation.push({ id: 'lv2', panel: '電灯盤', circuit: 'L-1', voltageClass: 'le150', megohm: '0.05' });
    },
    null,
    [
      ['check', 'lowVoltage', 'lowVoltage-lv1-megohm', LV + '絶縁抵抗「ｲﾁ」は読み取れない値です'],
      ['check', 'lowVoltage', 'lowVoltage-lv2-megohm', '低圧絶縁抵抗「電灯盤 L-1」: 0.05 MΩ が基準値 0.1 MΩ を下回っています'],
    ],
  ],
  [
    'a negative resistance and an absurd one',
    (r) => {
      r.earthing[0].ohm = '-3';
      r.lowVoltageInsulation[0].megohm = '1e12';
    },
    null,
    [
      ['check', 'lowVoltage', 'lowVoltage-lv1-megohm', LV + '絶縁抵抗 1e12 MΩ は測定値としてありえません（100000 MΩ 以下）'],
      ['check', 'earthing', 'earthing-e1-ohm', '接地抵抗「A種 避雷器」: 接地抵抗 -3 Ω は負の値です'],
    ],
  ],
  [
    'a time of 500 s',
    (r) => (r.relays[0].timeAt400S = '500'),
    null,
    [['check', 'relays', 'relays-r1-timeAt400S', RELAY + '400 % の動作時間 500 s は測定値としてありえません（60 s 以下）']],
  ],
  [
    'rows of the wrong kind for their fields',
    (r) => {
      Object.assign(r.earthing[0], { disconnect: 'within1s', fastBreaker: true });
      Object.assign(r.relays[0], { kind: 'OCR', timeAt130S: '2' });
      r.relays.push({ id: 'r2', kind: 'XYZ', name: '謎' });
    },
    null,
    [
      [
        'check',
        'earthing',
        'earthing-e1-disconnect',
        '接地抵抗「A種 避雷器」: 遮断時間は B種接地にだけ記録します（種別を確かめてください）',
      ],
      [
        'check',
        'earthing',
        'earthing-e1-fastBreaker',
        '接地抵抗「A種 避雷器」: 0.5秒以内の漏電遮断器は C種・D種接地にだけ記録します（種別を確かめてください）',
      ],
      [
        'check',
        'relays',
        'relays-r1-setVoltageV',
        '保護継電器「OCR 受電」: 整定電圧・動作電圧は OCR にはありません（種別を確かめてください）',
      ],
      ['check', 'relays', 'relays-r2-kind', '保護継電器「謎」: 継電器の種別「XYZ」は読み取れない値です'],
    ],
  ],
  [
    'missing lists, a list of the wrong type and rows that are no rows',
    (r) => {
      delete r.highVoltageInsulation;
      r.earthing = { e1: r.earthing[0] };
      r.relays = [r.relays[0], 'DGR 0.2A', null];
    },
    null,
    [
      ['missing', 'highVoltage', null, '高圧絶縁抵抗: 測定した機器がありません'],
      ['check', 'earthing', null, '接地抵抗: 記録が一覧になっていないため読み取れません（「{"e1":{"id":"e1","ki…」）'],
      ['missing', 'earthing', null, '接地抵抗: 測定した接地がありません'],
      ['check', 'relays', null, '保護継電器「2行目」: 読み取れない行です（「DGR 0.2A」）'],
      ['check', 'relays', null, '保護継電器「3行目」: 読み取れない行です（「null」）'],
    ],
  ],
];

test("the review finds what a year's record misses and what cannot be right", async (t) => {
  const cases = [...REVIEW_CASES, ...BAD_INPUT_CASES];
  // The third of a case is last year's record, or [last year's record, the site].
  const records = cases.map(([, change, before]) => {
    const record = completeRecord();
    change(record);
    return [record, ...(Array.isArray(before) ? before : [before, null])];
  });
  const results = await inPage(
    t,
    (list) =>
      list.map(([record, previous, site]) => {
        try {
          return InspectionUtils.reviewAnnual(record, previous, site).map((f) => [f.kind, f.sectionId, f.field, f.message]);
        } catch (error) {
          return { threw: error.message };
        }
      }),
    records,
  );
  cases.forEach(([name, , , expected], index) => assert.deepEqual(results[index], expected, name));
});

test('a record written by hand reads into one shape, and nothing throws', async (t) => {
  const inputs = [
    null,
    'text',
    42,
    [],
    { year: 2026, lowVoltageInsulation: 'none', relays: [{ kind: 'OCR' }, { id: 'x' }, { id: 'x' }, 7] },
  ];
  const results = await inPage(
    t,
    (list) =>
      list.map((raw) => {
        const record = InspectionUtils.normalizeAnnualRecord(raw);
        const findings = InspectionUtils.reviewAnnual(raw, raw);
        const lists = ['lowVoltageInsulation', 'highVoltageInsulation', 'earthing', 'relays', 'otherChecks'];
        return {
          year: record.year,
          status: record.status,
          lists: lists.every((field) => Array.isArray(record[field])),
          relayIds: record.relays.map((row) => row.id),
          damaged: record.relays.filter((row) => row.damaged).map((row) => row.original),
          damage: record.damage.map((entry) => entry.sectionKey),
          findings: findings.length > 0,
        };
      }),
    inputs,
  );
  const empty = { year: '', status: 'not_started', lists: true, relayIds: [], damaged: [], damage: [], findings: true };
  assert.deepEqual(results.slice(0, 4), [empty, empty, empty, empty]);
  assert.deepEqual(results[4], {
    year: '2026',
    status: 'not_started',
    lists: true,
    relayIds: ['relays-1', 'x', 'relays-3-x', 'relays-4'],
    damaged: [7],
    damage: ['lowVoltage'],
    findings: true,
  });
});

test('the addresses of the annual pages carry the site, the year and the field', async (t) => {
  const urls = await inPage(t, () => [
    InspectionUtils.annualMenuUrl('c 1', 's&1', '2027'),
    InspectionUtils.annualSectionUrl('c1', 's1', '2027', 'relays'),
    InspectionUtils.annualFindingUrl('c1', 's1', '2027', { sectionId: 'earthing', field: 'earthing-e1-ohm' }),
    InspectionUtils.annualFindingUrl('c1', 's1', '2027', { sectionId: 'relays', field: null }),
  ]);
  const v = (url) => url.replace(/[?&]v=[^&]*/, '');
  assert.deepEqual(urls.map(v), [
    'annual-inspection-menu.html?companyId=c%201&siteId=s%261&year=2027',
    'annual-inspection.html?companyId=c1&siteId=s1&year=2027&section=relays',
    'annual-inspection.html?companyId=c1&siteId=s1&year=2027&section=earthing&field=earthing-e1-ohm',
    'annual-inspection.html?companyId=c1&siteId=s1&year=2027&section=relays',
  ]);
});
