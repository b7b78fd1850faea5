// The annual inspection's editor in Chromium: a new year starts with last year's rows (or
// the ledger's), shows last year's values beside the fields, each table typed by keyboard
// with its limits and 良 / 否 as the values are typed, rows added, moved and removed by
// keyboard, and a hand-written record's damaged rows kept.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs, waitForDialogs } from '../support/fixtures.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/annualInspections/2027`;
const LAST_YEAR = `${SITE}/annualInspections/2026`;
const BASE = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0, multiplier: 1 },
  [`${SITE}/equipments/t1`]: { equipmentType: 'transformer', name: 'TR-1', sortOrder: 0, spec: {} },
  [`${SITE}/equipments/p1`]: { equipmentType: 'receiving_panel', name: '受電盤', sortOrder: 0, spec: {} },
  [`${SITE}/equipments/d1`]: { equipmentType: 'distribution_panel', name: '動力盤', sortOrder: 0, spec: {} },
};
const LAST_YEAR_RECORD = {
  year: '2026',
  status: 'completed',
  outage: true,
  attendee: '山田',
  lowVoltageInsulation: [
    { id: 'lv1', panel: '動力盤', circuit: 'P-1', voltageClass: 'le300', megohm: '50', leakageMa: null, mark: null, remark: '' },
    { id: 'lv2', panel: '電灯盤', circuit: 'L-1', voltageClass: 'le150', megohm: '20', leakageMa: null, mark: null, remark: '' },
  ],
  earthing: [{ id: 'e1', kind: 'B', place: 'TR-1', ohm: '20', faultCurrentA: '4', disconnect: 'none', fastBreaker: false }],
  relays: [
    {
      id: 'r1',
      kind: 'DGR',
      name: '受電',
      setCurrentA: '0.2',
      setVoltageV: '190',
      setLever: '1',
      measuredCurrentA: '0.21',
      measuredVoltageV: '195',
      timeAt130S: '0.2',
      timeAt400S: '0.15',
      tripTest: 'good',
    },
  ],
};
const sectionPath = (section) => `annual-inspection.html?companyId=c1&siteId=s1&year=2027&section=${section}`;

async function openSection(t, section, docs = { ...BASE, [LAST_YEAR]: LAST_YEAR_RECORD }) {
  const opened = await withPage(t, openWithData(harness, docs));
  await opened.goto(sectionPath(section));
  await opened.page.locator('form:not([hidden])').waitFor();
  return opened;
}

// The focused field's id.
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim());

// Keys as the inspector presses them: '⏎' Enter, '⇥' Tab, '^⏎' Ctrl+Enter, '↓' ArrowDown (a choice
// of a list), '␣' Space (a check box), anything else typed.
const KEYS = {
  '⇥': 'Tab',
  '⏎': 'Enter',
  '^⏎': 'Control+Enter',
  '↓': 'ArrowDown',
  '␣': 'Space',
  '⌥↑': 'Alt+ArrowUp',
  '⌥↓': 'Alt+ArrowDown',
};
async function press(page, steps) {
  for (const step of steps) {
    if (Object.hasOwn(KEYS, step)) await page.keyboard.press(KEYS[step]);
    else await page.keyboard.type(step);
    if (process.env.DEBUG_KEYS) console.log(step, await focused(page));
  }
}

// What a row's head and a field's hint say.
const rowHead = (page, id) =>
  page.evaluate((rowId) => {
    const item = document.querySelector(`.annual-row[data-id="${rowId}"]`);
    return [item.querySelector('.annual-row-judgement').textContent, item.querySelector('.annual-row-limit').textContent];
  }, id);
const hint = (page, fieldId) =>
  page.evaluate((id) => document.getElementById(id).parentElement.querySelector('.annual-field-hint').textContent, fieldId);
const previousShown = (page, fieldId) =>
  page.evaluate((id) => {
    const shown = document.getElementById(id).parentElement.querySelector('.annual-field-previous');
    return shown ? shown.textContent : null;
  }, fieldId);

const pick = (rows, fields) => rows.map((row) => Object.fromEntries(fields.map((field) => [field, row[field]])));

test("a new year starts with last year's rows, without their readings, and shows last year's values", async (t) => {
  const { page, errors } = await openSection(t, 'lowVoltage');
  assert.equal(await focused(page), 'lowVoltage-lv1-megohm');
  assert.equal(await previousShown(page, 'lowVoltage-lv1-megohm'), '前年 50 MΩ');
  assert.equal(await previousShown(page, 'lowVoltage-lv2-megohm'), '前年 20 MΩ');
  const stored = await readDoc(page, RECORD);
  assert.equal(stored.status, 'in_progress');
  assert.deepEqual(pick(stored.lowVoltageInsulation, ['id', 'panel', 'circuit', 'voltageClass', 'megohm', 'mark']), [
    { id: 'lv1', panel: '動力盤', circuit: 'P-1', voltageClass: 'le300', megohm: null, mark: null },
    { id: 'lv2', panel: '電灯盤', circuit: 'L-1', voltageClass: 'le150', megohm: null, mark: null },
  ]);
  assert.deepEqual(pick(stored.earthing, ['id', 'kind', 'place', 'faultCurrentA', 'ohm']), [
    { id: 'e1', kind: 'B', place: 'TR-1', faultCurrentA: '4', ohm: null },
  ]);
  assert.deepEqual(
    pick(stored.relays, ['id', 'kind', 'setCurrentA', 'setVoltageV', 'setLever', 'measuredCurrentA', 'timeAt130S', 'tripTest']),
    [
      {
        id: 'r1',
        kind: 'DGR',
        setCurrentA: '0.2',
        setVoltageV: '190',
        setLever: '1',
        measuredCurrentA: null,
        timeAt130S: null,
        tripTest: null,
      },
    ],
  );
  assert.equal(stored.otherChecks.length, 26);
  assert.deepEqual(await readDoc(page, LAST_YEAR), LAST_YEAR_RECORD);
  assert.deepEqual(errors, []);
});

test("a site's first year starts with its ledger's panels and transformers", async (t) => {
  const { page, errors } = await openSection(t, 'highVoltage', BASE);
  const stored = await readDoc(page, RECORD);
  assert.deepEqual(pick(stored.lowVoltageInsulation, ['panel', 'circuit']), [{ panel: '動力盤', circuit: '' }]);
  assert.deepEqual(pick(stored.highVoltageInsulation, ['equipment']), [{ equipment: '受電盤' }, { equipment: 'TR-1' }]);
  assert.deepEqual(pick(stored.earthing, ['kind', 'place']), [{ kind: 'B', place: 'TR-1' }]);
  assert.deepEqual(stored.relays, []);
  assert.equal(await page.locator('.annual-field-previous').count(), 0);
  assert.deepEqual(errors, []);
});

// Each table typed by keyboard from its first stop: [section, docs, keys, the checks
// made while typing, the rows stored after Ctrl+Enter].
const WITH_LAST_YEAR = { ...BASE, [LAST_YEAR]: LAST_YEAR_RECORD };
const TABLE_CASES = [
  {
    section: 'lowVoltage',
    field: 'lowVoltageInsulation',
    steps: ['0.05'],
    shows: [
      ['lv1', ['否', '基準 0.2 MΩ以上']],
      ['hint', 'lowVoltage-lv1-megohm', '0.2 MΩ以上 否'],
    ],
    // Enter visits the readings; the remark is reached with Tab, and Enter goes on from it
    // to row 2. Enter in the last row's last reading adds a row on the same panel,
    // starting at its circuit.
    more: ['⏎', '⇥', '⇥', 'ケーブル劣化', '⏎', '30', '⏎', '⏎', 'L-2', '⏎', '⏎', '0.3', '^⏎'],
    stored: [
      ['panel', 'circuit', 'voltageClass', 'megohm', 'judgement', 'remark'],
      [
        { panel: '動力盤', circuit: 'P-1', voltageClass: 'le300', megohm: '0.05', judgement: 'bad', remark: 'ケーブル劣化' },
        { panel: '電灯盤', circuit: 'L-1', voltageClass: 'le150', megohm: '30', judgement: 'good', remark: '' },
        { panel: '電灯盤', circuit: 'L-2', voltageClass: 'le150', megohm: '0.3', judgement: 'good', remark: '' },
      ],
    ],
    next: 'highVoltage',
  },
  {
    section: 'highVoltage',
    docs: BASE,
    field: 'highVoltageInsulation',
    // The ledger's names are not last year's: Enter visits them.
    steps: ['⏎', '1000', '⏎', '2000', '⏎', '↓'],
    shows: [['0', ['良', '']]],
    more: ['⏎', '⏎', '1000', '⏎', '5', '⏎', '↓', '↓', '⇥', '絶縁低下', '^⏎'],
    stored: [
      ['equipment', 'testVoltageV', 'megohm', 'mark', 'judgement', 'remark'],
      [
        { equipment: '受電盤', testVoltageV: '1000', megohm: '2000', mark: 'good', judgement: 'good', remark: '' },
        { equipment: 'TR-1', testVoltageV: '1000', megohm: '5', mark: 'bad', judgement: 'bad', remark: '絶縁低下' },
      ],
    ],
    next: 'earthing',
  },
  {
    section: 'earthing',
    field: 'earthing',
    steps: ['40'],
    shows: [['e1', ['否', '基準 37.5 Ω以下（150/4 A）']]],
    // A new row is a D-type earthing: 120 Ω fails its 100 Ω until its 0.5 s breaker is checked.
    more: ['⏎', '分電盤', '⏎', '120', '⏎', '␣', '^⏎'],
    stored: [
      ['kind', 'place', 'ohm', 'faultCurrentA', 'fastBreaker', 'judgement'],
      [
        { kind: 'B', place: 'TR-1', ohm: '40', faultCurrentA: '4', fastBreaker: false, judgement: 'bad' },
        { kind: 'D', place: '分電盤', ohm: '120', faultCurrentA: null, fastBreaker: true, judgement: 'good' },
      ],
    ],
    next: 'relays',
  },
  {
    section: 'relays',
    field: 'relays',
    steps: ['0.21', '⏎', '200', '⏎', '0.35', '⏎', '0.15', '⏎', '↓'],
    shows: [
      ['r1', ['否', '基準 動作電流±10 %（0.18〜0.22 A）、動作電圧±25 %（142.5〜237.5 V）、130 % 0.1〜0.3 s、400 % 0.1〜0.2 s']],
      ['hint', 'relays-r1-timeAt130S', '0.1〜0.3 s 否'],
      ['hint', 'relays-r1-measuredCurrentA', '±10 %（0.18〜0.22 A） 良'],
    ],
    more: ['^⏎'],
    stored: [
      ['kind', 'measuredCurrentA', 'measuredVoltageV', 'timeAt130S', 'timeAt400S', 'tripTest', 'judgement'],
      [
        {
          kind: 'DGR',
          measuredCurrentA: '0.21',
          measuredVoltageV: '200',
          timeAt130S: '0.35',
          timeAt400S: '0.15',
          tripTest: 'good',
          judgement: 'bad',
        },
      ],
    ],
    next: 'other',
  },
  {
    section: 'other',
    field: 'otherChecks',
    steps: ['↓', '⏎', '↓', '↓', '⇥', '汚損', '⏎', '↓', '↓', '↓'],
    shows: [],
    more: ['^⏎'],
    stored: [
      ['label', 'mark', 'remark'],
      [
        { label: '電線・支持物', mark: 'good', remark: '' },
        { label: 'ケーブル', mark: 'bad', remark: '汚損' },
        { label: '開閉器', mark: 'na', remark: '' },
      ],
    ],
    next: 'notes',
  },
];

for (const entry of TABLE_CASES) {
  test(`${entry.section}: typed by keyboard, each value judged as it is typed, stored on Ctrl+Enter`, async (t) => {
    const { page, errors } = await openSection(t, entry.section, entry.docs || WITH_LAST_YEAR);
    await press(page, entry.steps);
    for (const [what, ...expected] of entry.shows) {
      if (what === 'hint') assert.equal(await hint(page, expected[0]), expected[1], expected[0]);
      else {
        const id = /^\d+$/.test(what) ? await page.locator('.annual-row').nth(Number(what)).getAttribute('data-id') : what;
        assert.deepEqual(await rowHead(page, id), expected[0], what);
      }
    }
    await press(page, entry.more);
    await page.waitForURL(new RegExp(`section=${entry.next}`));
    const stored = await readDoc(page, RECORD);
    const [fields, rows] = entry.stored;
    assert.deepEqual(pick(stored[entry.field].slice(0, rows.length), fields), rows);
    assert.equal(stored.savedSections[entry.section], true);
    assert.deepEqual(errors, []);
  });
}

test('the date, the outage and the attendee typed by keyboard', async (t) => {
  const { page, errors } = await openSection(t, 'datetime');
  assert.equal(await focused(page), 'annual-inspection-date');
  await page.locator('#annual-inspection-date').fill('2027-06-12');
  await press(page, ['⏎', '9', '⏎', '30', '⏎', '␣', '⏎', '設備課 山田', '^⏎']);
  await page.waitForURL(/section=lowVoltage/);
  const stored = await readDoc(page, RECORD);
  assert.deepEqual(stored.inspectionDate, { year: 2027, month: 6, day: 12, hour: 9, minute: 30 });
  assert.equal(stored.outage, true);
  assert.equal(stored.attendee, '設備課 山田');
  assert.deepEqual(errors, []);
});

test('rows move with Alt+arrows and are removed with their 削除, asked when they hold values', async (t) => {
  const opened = await openSection(t, 'lowVoltage');
  const { page, errors } = opened;
  const dialogs = await recordDialogs(page);
  const order = () => page.locator('.annual-row').evaluateAll((items) => items.map((item) => item.dataset.id));
  await press(page, ['12', '⌥↓']);
  assert.deepEqual(await order(), ['lv2', 'lv1']);
  assert.equal(await focused(page), 'lowVoltage-lv1-megohm');
  await press(page, ['⌥↑']);
  assert.deepEqual(await order(), ['lv1', 'lv2']);
  // An untouched carried row goes without a question; one with a reading is asked about.
  await page.locator('.annual-row[data-id="lv2"] [data-action="delete"]').click();
  assert.deepEqual(await order(), ['lv1']);
  await page.locator('.annual-row[data-id="lv1"] [data-action="delete"]').click();
  await waitForDialogs(page, dialogs, 1);
  await page.locator('.annual-row').first().waitFor({ state: 'detached' });
  assert.deepEqual(dialogs, [['confirm', '「動力盤 P-1」の行を削除しますか？入力した値も消えます。']]);
  await press(page, ['^⏎']);
  await page.waitForURL(/section=highVoltage/);
  assert.deepEqual((await readDoc(page, RECORD)).lowVoltageInsulation, []);
  assert.deepEqual(errors, []);
});

test("a hand-written record's damaged rows and wrong values stay as they were", async (t) => {
  const damaged = {
    year: '2027',
    status: 'in_progress',
    relays: [{ id: 'r1', kind: 'XYZ', name: '謎', setCurrentA: '0.2' }, 'DGR 0.2A'],
    earthing: { e1: { kind: 'A' } },
  };
  const { page, errors } = await openSection(t, 'relays', { ...BASE, [RECORD]: damaged });
  assert.equal(await page.locator('.annual-row').count(), 2);
  assert.equal(await page.locator('#relays-r1-kind').inputValue(), 'XYZ');
  await page.locator('#relays-r1-name').fill('謎の継電器');
  await press(page, ['^⏎']);
  await page.waitForURL(/section=other/);
  const stored = await readDoc(page, RECORD);
  assert.equal(stored.relays[0].kind, 'XYZ');
  assert.equal(stored.relays[0].name, '謎の継電器');
  assert.equal(stored.relays[1], 'DGR 0.2A');
  // A list that was not a list is left alone until its own section is saved.
  assert.deepEqual(stored.earthing, { e1: { kind: 'A' } });
  await page.goto(harness.url(sectionPath('earthing')));
  await page.locator('#annual-table-damage').waitFor();
  assert.match(await page.locator('#annual-table-damage').textContent(), /^記録が一覧になっていないため読み取れません/);
  assert.deepEqual(errors, []);
});

test("every way of leaving a table saves what was just typed, before the autosave's pause ends", async (t) => {
  const ways = [
    ['the section bar', '.inspection-section-nav-item:has-text("その他")', /section=other/],
    ['戻る', '#annual-table-cancel', /annual-inspection-menu\.html/],
    ['the header', '#back-link', /annual-inspection-menu\.html/],
  ];
  for (const [name, control, arrives] of ways) {
    const { page, errors } = await openSection(t, 'lowVoltage');
    await page.keyboard.type('7');
    await page.click(control);
    await page.waitForURL(arrives);
    assert.equal((await readDoc(page, RECORD)).lowVoltageInsulation[0].megohm, '7', name);
    assert.deepEqual(errors, [], name);
  }
});
