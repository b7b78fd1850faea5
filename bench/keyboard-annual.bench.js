// One site's annual inspection typed with the keyboard alone, as an inspector types up the
// day's measurements at 1366×768: a site of 40 circuits, 4 earthings and 3 relays whose
// rows (names, classes, kinds, settings) are carried from last year's record. The date,
// time, outage and attendee; each circuit's insulation; the high-voltage insulation of
// two pieces of equipment added by keyboard; each earthing; each relay's readings, times
// and trip test; every point of the visual check; a note. A scripted typist presses the
// keys a person would, starting where the page puts the focus; every key press counts
// one, a chord (Ctrl+Enter) counts one, and so does a character typed. Prints the keys and
// clicks of each section and of the whole year, and checks what was stored.
// Then times the opening of a section: the month's section editor (its transformer
// section with two transformers) against the annual page holding 200 circuits, navigation
// to the form shown with its data, the median of several openings each.
// Target: the 200-row annual page opens in at most 2× the month's section editor.
// Run: BELMORA_SERVE=build/bin/belmora-serve node bench/keyboard-annual.bench.js
//      (after building; not part of the tests)
import assert from 'node:assert/strict';
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { USER, openWithData, readDoc } from '../tests/support/fixtures.js';
import { startServer } from '../tests/support/server.js';
import { median, milliseconds } from './figures.js';
import { createTypist } from './keyboard-typist.js';

const SITE = `${USER}/companies/c1/sites/s1`;
const CIRCUITS = 40;
const OPENINGS = 9;
const BIG_TABLE = 200;

const circuit = (index) => ({
  id: `lv${index + 1}`,
  panel: index < 24 ? '電灯盤' : '動力盤',
  circuit: (index < 24 ? 'L-' : 'P-') + ((index % 24) + 1),
  voltageClass: index < 24 ? 'le150' : 'le300',
  megohm: String(20 + (index % 7) * 10),
  leakageMa: null,
});
const LAST_YEAR = {
  year: '2026',
  status: 'completed',
  outage: true,
  lowVoltageInsulation: Array.from({ length: CIRCUITS }, (_, index) => circuit(index)),
  highVoltageInsulation: [],
  earthing: [
    { id: 'e1', kind: 'A', place: '高圧機器', ohm: '5', disconnect: 'none', fastBreaker: false },
    { id: 'e2', kind: 'B', place: 'TR-1', ohm: '12', faultCurrentA: '5', disconnect: 'none', fastBreaker: false },
    { id: 'e3', kind: 'C', place: '動力盤', ohm: '8', disconnect: 'none', fastBreaker: false },
    { id: 'e4', kind: 'D', place: '電灯盤', ohm: '30', disconnect: 'none', fastBreaker: false },
  ],
  relays: [
    { id: 'r1', kind: 'OCR', name: '受電', setCurrentA: '4', setLever: '2', measuredCurrentA: '4.1', timeAt400S: '1.2', tripTest: 'good' },
    { id: 'r2', kind: 'DGR', name: '受電', setCurrentA: '0.2', setVoltageV: '190', setLever: '1', measuredCurrentA: '0.2' },
    { id: 'r3', kind: 'UVR', name: '非常用', setVoltageV: '150', setLever: '1', measuredVoltageV: '148', tripTest: 'good' },
  ],
};
const OFFICE = {
  [`${USER}/companies/c1`]: { name: '横浜精工株式会社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0, multiplier: 1 },
  [`${SITE}/annualInspections/2026`]: LAST_YEAR,
};
// Headless Chromium lays a date field out as month, day, year.
const DAY = '03102027';
const NOTE = '停電年次点検。動力盤 P-3 の絶縁低下は来月再測定。';

const readings = Array.from({ length: CIRCUITS }, (_, index) => String(15 + (index % 9) * 5));

async function typeYear(page) {
  const { section, press, enter, type, nextSection, expectFocus } = typist;
  section('日時・立会者');
  await enter(DAY, '9', '30');
  await press('Space', 'Enter'); // 停電
  await type('佐藤');
  await nextSection(/section=lowVoltage/);

  section('低圧絶縁抵抗');
  await expectFocus('lowVoltage-lv1-megohm');
  // Each circuit: its reading, Enter to the leakage current (left empty), Enter on.
  for (let index = 0; index < CIRCUITS; index += 1) {
    await enter(readings[index]);
    if (index < CIRCUITS - 1) await press('Enter');
  }
  await nextSection(/section=highVoltage/);

  section('高圧絶縁抵抗');
  // No rows last year: the add button has the focus; two rows typed in full.
  await press('Enter');
  await enter('高圧ケーブル', '1000', '2000');
  await press('ArrowDown', 'Enter'); // 良, and on to a new row
  await enter('TR-1', '1000', '1500');
  await press('ArrowDown');
  await nextSection(/section=earthing/);

  section('接地抵抗');
  await enter('6', '14', '9');
  await type('45');
  await nextSection(/section=relays/);

  section('保護継電器');
  await enter('4.2', '1.5'); // OCR: the current, the time at 130 % (400 % left empty)
  await press('Enter');
  await press('ArrowDown', 'Enter'); // trip 良
  await enter('0.21', '195', '0.2', '0.15'); // DGR
  await press('ArrowDown', 'Enter');
  await enter('148'); // UVR: the voltage, times left empty
  await press('Enter', 'Enter', 'ArrowDown');
  await nextSection(/section=other/);

  section('その他の点検');
  const points = await page.locator('.annual-row').count();
  for (let index = 0; index < points; index += 1) {
    await press('ArrowDown');
    if (index < points - 1) await press('Enter');
  }
  await nextSection(/section=notes/);

  section('記事');
  await type(NOTE);
  await press('Control+Enter');
  await page.waitForURL(/annual-inspection-menu\.html/);
}

let typist = null;

function checkStored(record) {
  assert.deepEqual(record.inspectionDate, { year: 2027, month: 3, day: 10, hour: 9, minute: 30 });
  assert.deepEqual([record.outage, record.attendee], [true, '佐藤']);
  assert.deepEqual(
    record.lowVoltageInsulation.map((row) => row.megohm),
    readings,
  );
  assert.equal(record.lowVoltageInsulation.length, CIRCUITS);
  assert.deepEqual(
    record.highVoltageInsulation.map((row) => [row.equipment, row.megohm, row.mark]),
    [
      ['高圧ケーブル', '2000', 'good'],
      ['TR-1', '1500', 'good'],
    ],
  );
  assert.deepEqual(
    record.earthing.map((row) => [row.ohm, row.judgement]),
    [
      ['6', 'good'],
      ['14', 'good'],
      ['9', 'good'],
      ['45', 'good'],
    ],
  );
  assert.deepEqual(
    record.relays.map((row) => [row.measuredCurrentA, row.measuredVoltageV, row.tripTest]),
    [
      ['4.2', null, 'good'],
      ['0.21', '195', 'good'],
      [null, '148', 'good'],
    ],
  );
  assert.ok(record.otherChecks.every((row) => row.mark === 'good'));
  assert.equal(record.notes, NOTE);
}

// Navigation to the form shown with its data, `OPENINGS` times; the median.
async function openingTime(page, url, ready) {
  const samples = [];
  for (let round = 0; round < OPENINGS; round += 1) {
    const started = performance.now();
    await page.goto(url);
    await page.waitForFunction(ready);
    samples.push(performance.now() - started);
  }
  return median(samples);
}

const transformer = (name, sortOrder) => ({
  equipmentType: 'transformer',
  name,
  sortOrder,
  spec: { phase: '3Φ', capacity: 100, capacityUnit: 'kVA', ratedAmps: 100 },
});
const BIG = {
  [`${SITE}/equipments/t1`]: transformer('TR-1', 0),
  [`${SITE}/equipments/t2`]: transformer('TR-2', 1),
  [`${SITE}/monthlyInspections/2027-03`]: { month: '2027-03', status: 'in_progress', sections: {} },
  [`${SITE}/annualInspections/2025`]: {
    year: '2025',
    status: 'in_progress',
    lowVoltageInsulation: Array.from({ length: BIG_TABLE }, (_, index) => ({ ...circuit(index % CIRCUITS), id: `big${index}` })),
  },
};

const server = await startServer();
const browser = await launchBrowser();
try {
  const harness = createHarness(
    () => server,
    () => browser,
  );
  const opened = await openWithData(harness, { ...OFFICE, ...BIG });
  await opened.page.setViewportSize({ width: 1366, height: 768 });
  await opened.goto('annual-inspection.html?companyId=c1&siteId=s1&year=2027&section=datetime');
  await opened.page.waitForSelector('form:not([hidden])');
  typist = createTypist(opened.page);
  await typeYear(opened.page);
  checkStored(await readDoc(opened.page, `${SITE}/annualInspections/2027`));
  typist.report(`site-year (${CIRCUITS} circuits, 4 earthings, 3 relays)`);

  const month = await openingTime(
    opened.page,
    harness.url('inspection-section.html?companyId=c1&siteId=s1&month=2027-03&section=transformer'),
    () => !document.getElementById('transformer-form').hidden,
  );
  const annual = await openingTime(
    opened.page,
    harness.url('annual-inspection.html?companyId=c1&siteId=s1&year=2025&section=lowVoltage'),
    () => !document.getElementById('annual-table-form').hidden && document.querySelectorAll('.annual-row').length === 200,
  );
  console.log(`month's section editor (変圧器, 2 transformers): ${milliseconds(month)}`);
  console.log(`annual page, ${BIG_TABLE} rows: ${milliseconds(annual)} = ${(annual / month).toFixed(2)}× the month's (target: at most 2×)`);
  await opened.close();
} finally {
  await browser.close();
  await server.stop();
}
