// One site-month typed with the keyboard alone, as an inspector types up a day's readings
// at 1366×768: the date, time and weather; this time's meter readings (confirmed and
// current) with the previous month's loaded by its button; the receiving panel; two
// transformers; every inspection point; a two-line note. A scripted typist presses the
// keys a person would, starting where the page puts the focus; every key press counts
// one, a chord (Ctrl+Enter, Shift+Tab) counts one, and so does a character of the note
// (the input method's own keys are not counted). Prints the keys and clicks of each
// section and of the whole month, and checks that what was typed is what was stored.
// Target: at most 250 keys and no clicks.
// Run: node bench/keyboard-month.bench.js   (after building; not part of the tests)
import assert from 'node:assert/strict';
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { USER, openWithData, readDoc } from '../tests/support/fixtures.js';
import { startServer } from '../tests/support/server.js';
import { createTypist } from './keyboard-typist.js';

const SITE = `${USER}/companies/c1/sites/s1`;
const MONTH = '2026-07';
const transformer = (name, sortOrder, ratedAmps) => ({
  equipmentType: 'transformer',
  name,
  sortOrder,
  spec: { phase: '3Φ', capacity: 100, capacityUnit: 'kVA', ratedAmps },
});
const OFFICE = {
  [`${USER}/companies/c1`]: { name: '横浜精工株式会社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0, multiplier: 120, contractPower: 150, meterReadingDay: 15 },
  [`${SITE}/equipments/t1`]: transformer('TR-1 動力', 0, 144.3),
  [`${SITE}/equipments/t2`]: transformer('TR-2 電灯', 1, 263.2),
  [`${SITE}/monthlyInspections/2026-06`]: {
    month: '2026-06',
    status: 'completed',
    sections: {
      meterReading: {
        thisTime: {
          confirmed: { energy: '45210', activePowerP1: '118', reactivePowerP2: '44', demand: '1.08', powerFactor: '97' },
          current: {},
        },
      },
    },
  },
};
// Headless Chromium lays a date field out as month, day, year.
const TODAY = '07152026';
const NOTE = ['高圧受電設備、変圧器とも異常ありません。', '次回は年次点検（停電）を予定しています。'];

async function typeMonth(page) {
  const { section, press, enter, type, nextSection, expectFocus } = typist;
  section('日時');
  await enter(TODAY, '09', '30');
  await press('Space', 'Enter'); // 晴
  await enter('28', '31', '65');
  await nextSection(/section=meter-reading/);

  section('検針');
  // The previous month's readings first: the 前回 tab, its load button, the message
  // closed with Enter (the focus goes back to the button).
  await press('Shift+Tab', 'ArrowRight', 'Tab', 'Enter');
  await page.waitForSelector('dialog.app-dialog[open]');
  await press('Enter');
  await page.waitForSelector('dialog.app-dialog', { state: 'detached' });
  assert.notEqual(await page.inputValue('#prev-confirmed-energy'), '');
  await press('Shift+Tab', 'ArrowLeft', 'Tab');
  await expectFocus('this-reading-month');
  await enter('7', '45987', '121', '46', '1.12', '98');
  await enter(TODAY, '10', '05', '46010', '119', '45', '1.05', '97');
  await nextSection(/section=hv-panel/);

  section('高圧');
  await enter('6600', '6590', '6610', '12.5', '12.1', '12.8', '128', '98');
  await nextSection(/section=transformer/);

  section('変圧器');
  await enter('210', '208', '211', '85', '82', '88', '38', '0.2');
  await press('Enter'); // 次の変圧器へ
  await enter('105', '104', '106', '120', '115', '118', '41', '0.3');
  await nextSection(/section=points/);

  section('点検');
  await press('ArrowDown', 'Enter', 'Enter'); // レ for every point
  await nextSection(/section=notes/);

  section('記事');
  await type(NOTE[0]);
  await press('Enter');
  await type(NOTE[1]);
  await press('Control+Enter');
  await page.waitForURL(/monthly-inspection-menu\.html/);
}

let typist = null;

function checkStored(record) {
  const { datetime, meterReading, hvPanel, transformer: transformers, points, notes } = record.sections;
  assert.deepEqual(
    [datetime.inspectionDate, datetime.inspectionHour, datetime.inspectionMinute, datetime.weather],
    ['2026-07-15', 9, 30, '晴'],
  );
  assert.equal(meterReading.thisTime.confirmed.energy, '45987');
  assert.equal(meterReading.thisTime.current.powerFactor, '97');
  assert.equal(meterReading.previousTime.confirmed.energy, '45210');
  assert.equal(hvPanel.powerFactor, '98');
  assert.deepEqual([transformers.entries.t1.ig, transformers.entries.t2.voltage.rS], ['0.2', '105']);
  assert.ok(Object.values(points.items).every((mark) => mark === 'レ'));
  assert.equal(notes.body, NOTE.join('\n'));
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const harness = createHarness(
    () => server,
    () => browser,
  );
  const opened = await openWithData(harness, OFFICE);
  await opened.page.setViewportSize({ width: 1366, height: 768 });
  await opened.goto(`inspection-section.html?companyId=c1&siteId=s1&month=${MONTH}&section=datetime`);
  await opened.page.waitForSelector('form:not([hidden])');
  typist = createTypist(opened.page);
  await typeMonth(opened.page);
  checkStored(await readDoc(opened.page, `${SITE}/monthlyInspections/${MONTH}`));
  typist.report('site-month (target: at most 250 keys, no clicks)');
  await opened.close();
} finally {
  await browser.close();
  await server.stop();
}
