// The section editor typed with the keyboard: where the focus starts, where Enter goes in
// each section, Ctrl+Enter, the next transformer, and a start the store refuses.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc } from '../support/fixtures.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/2026-07`;
const transformer = (name, sortOrder) => ({
  equipmentType: 'transformer',
  name,
  sortOrder,
  spec: { phase: '3Φ', capacity: 100, capacityUnit: 'kVA', ratedAmps: 100 },
});
const BASE = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社', sortOrder: 0, multiplier: 1 },
  [`${SITE}/equipments/t1`]: transformer('TR-1', 0),
  [`${SITE}/equipments/t2`]: transformer('TR-2', 1),
};
const sectionPath = (section) => `inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=${section}`;
const visibleForm = 'form:not([hidden])';

async function openSection(t, section, { initScript } = {}) {
  const opened = await withPage(t, openWithData(harness, BASE));
  if (initScript) await opened.context.addInitScript(initScript);
  await opened.goto(sectionPath(section));
  return opened;
}

// The focused element as the tests name it: its id, its data-field, or its text.
const focusedName = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return 'body';
    if (element.type === 'radio') return `${element.name}:${element.value}`;
    return element.id || element.dataset.field || element.textContent.trim();
  });

// Whether the focused element shows on screen, in the window and not under the sticky bar.
const focusedInSight = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return Boolean(hit) && (element.contains(hit) || hit.control === element || hit.contains(element));
  });

// Presses `key` once per expected stop after the first, recording where the focus lands;
// every stop must show on screen.
async function walkWithEnter(page, count, key = 'Enter') {
  const visited = [await focusedName(page)];
  for (let i = 1; i < count; i += 1) {
    assert.ok(await focusedInSight(page), `${visited[visited.length - 1]} shows on screen`);
    await page.keyboard.press(key);
    visited.push(await focusedName(page));
  }
  assert.ok(await focusedInSight(page), `${visited[visited.length - 1]} shows on screen`);
  return visited;
}

const SECTIONS = [
  {
    section: 'datetime',
    stops: [
      'inspection-date',
      'inspection-time-hour',
      'inspection-time-minute',
      'weather:晴',
      'outdoor-temp',
      'room-temp',
      'humidity',
      'reference-number',
      'attendee',
      '次へ（検針）',
    ],
  },
  {
    section: 'meter-reading',
    stops: [
      'this-reading-month',
      'this-confirmed-energy',
      'this-confirmed-active-power',
      'this-confirmed-reactive-power',
      'this-confirmed-demand',
      'this-confirmed-power-factor',
      'this-current-timestamp-date',
      'this-current-timestamp-hour',
      'this-current-timestamp-minute',
      'this-current-energy',
      'this-current-active-power',
      'this-current-reactive-power',
      'this-current-demand',
      'this-current-power-factor',
      '次へ（高圧）',
    ],
  },
  {
    section: 'hv-panel',
    stops: [
      'hv-voltage-rs',
      'hv-voltage-st',
      'hv-voltage-tr',
      'hv-current-r',
      'hv-current-s',
      'hv-current-t',
      'hv-power',
      'hv-power-factor',
      'hv-not-applicable',
      '次へ（変圧器）',
    ],
  },
  {
    section: 'transformer',
    stops: [
      'transformer-t1-voltage-rS',
      'transformer-t1-voltage-sT',
      'transformer-t1-voltage-tR',
      'transformer-t1-current-r',
      'transformer-t1-current-s',
      'transformer-t1-current-t',
      'transformer-t1-temperature',
      'transformer-t1-ig',
      '次の変圧器へ',
    ],
  },
  { section: 'points', stops: ['points-bulk-value', 'points-bulk-apply-btn'] },
];

for (const { section, stops } of SECTIONS) {
  test(`${section}: the first field has the focus, Enter visits the fields in order and Shift+Enter goes back`, async (t) => {
    const { page } = await openSection(t, section);
    await page.waitForSelector(visibleForm);
    const url = page.url();
    const visited = await walkWithEnter(page, stops.length - 1);
    assert.deepEqual(visited, stops.slice(0, -1));
    await page.keyboard.press('Shift+Enter');
    assert.equal(await focusedName(page), stops[Math.max(stops.length - 3, 0)]);
    if (stops.length > 2) await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    assert.equal(await focusedName(page), stops[stops.length - 1], 'from the last field Enter reaches the way on');
    assert.equal(page.url(), url, 'Enter never leaves the section');
    // Back up the whole form: the fields scrolled in from above come out from under the bar.
    await page.focus(`#${stops[stops.length - 2]}`);
    const back = await walkWithEnter(page, stops.length - 1, 'Shift+Enter');
    assert.deepEqual(back, stops.slice(0, -1).reverse());
  });
}

test('typed by keys alone: values, weather and time stored; Ctrl+Enter saves and opens the next section', async (t) => {
  const { page } = await openSection(t, 'datetime');
  await page.waitForSelector(visibleForm);
  // Headless Chromium lays a date field out as month, day, year, whatever the locale.
  await page.keyboard.type('07152026');
  for (const key of ['Enter', '0', '9', 'Enter', '3', '0', 'Enter', 'ArrowRight', 'Enter', '2', '8', 'Enter'])
    await page.keyboard.press(key);
  assert.equal(await focusedName(page), 'room-temp');
  assert.match(await page.getAttribute('[data-save-navigate="next"]:visible', 'title'), /Ctrl\+Enter/);
  await page.keyboard.press('Control+Enter');
  await page.waitForURL(/section=meter-reading/);
  await page.waitForSelector(visibleForm);
  assert.equal(await focusedName(page), 'this-reading-month', 'the next section starts in its first field');
  const stored = (await readDoc(page, RECORD)).sections.datetime;
  assert.deepEqual(
    [stored.inspectionDate, stored.inspectionHour, stored.inspectionMinute, stored.weather, stored.outdoorTemp],
    ['2026-07-15', 9, 30, '曇', '28'],
  );
});

test('the notes keep Enter as a new line, and Ctrl+Enter is their メニューへ', async (t) => {
  const { page } = await openSection(t, 'notes');
  await page.waitForSelector(visibleForm);
  assert.equal(await focusedName(page), 'notes-body');
  await page.keyboard.type('一行目');
  await page.keyboard.press('Enter');
  await page.keyboard.type('二行目');
  assert.equal(await page.inputValue('#notes-body'), '一行目\n二行目');
  await page.keyboard.press('Control+Enter');
  await page.waitForURL(/monthly-inspection-menu\.html/);
  assert.equal((await readDoc(page, RECORD)).sections.notes.body, '一行目\n二行目');
});

test("次の変圧器へ puts the focus in the next transformer's first reading; its readings are kept apart", async (t) => {
  const { page } = await openSection(t, 'transformer');
  await page.waitForSelector(visibleForm);
  assert.equal(await focusedName(page), 'transformer-t1-voltage-rS');
  await page.keyboard.type('210');
  for (let i = 0; i < 8; i += 1) await page.keyboard.press('Enter');
  assert.equal(await focusedName(page), '次の変圧器へ');
  await page.keyboard.press('Enter');
  assert.equal(await focusedName(page), 'transformer-t2-voltage-rS');
  await page.keyboard.type('105');
  await page.keyboard.press('Control+Enter');
  await page.waitForURL(/section=points/);
  const entries = (await readDoc(page, RECORD)).sections.transformer.entries;
  assert.deepEqual([entries.t1.voltage.rS, entries.t2.voltage.rS], ['210', '105']);
});

// Every write of the month's record fails, as a full or damaged store refuses it.
function refuseRecordWrites() {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (value, ...rest) {
    if (value && typeof value.path === 'string' && value.path.endsWith('/monthlyInspections/2026-07')) {
      throw new DOMException('refused', 'QuotaExceededError');
    }
    return put.call(this, value, ...rest);
  };
}

test('a month the store refuses to mark opens no form: the error shows and nothing can be typed', async (t) => {
  const { page } = await openSection(t, 'meter-reading', { initScript: refuseRecordWrites });
  await page.waitForSelector('#page-error:not([hidden])');
  assert.match(await page.textContent('#page-error'), /点検項目を開けませんでした/);
  assert.equal(await page.locator(visibleForm).count(), 0, 'every section stays hidden');
  assert.equal(await readDoc(page, RECORD), null);
});

test("the meter's tabs are one stop of Tab; the arrow keys choose among them", async (t) => {
  const { page } = await openSection(t, 'meter-reading');
  await page.waitForSelector(visibleForm);
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '今回');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '前回');
  assert.equal(await page.isVisible('#load-prev-month-btn'), true, 'the chosen tab shows its panel');
  await page.keyboard.press('Tab');
  assert.equal(await focusedName(page), 'load-prev-month-btn');
});

test('the section bar moves with the arrow keys without leaving; Enter opens the focused section', async (t) => {
  const { page } = await openSection(t, 'hv-panel');
  await page.waitForSelector(visibleForm);
  await page.focus('.inspection-section-nav-item.active');
  const moves = [];
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowLeft', 'End', 'ArrowRight', 'Home', 'ArrowLeft']) {
    await page.keyboard.press(key);
    moves.push(await page.evaluate(() => document.activeElement.firstChild.textContent));
  }
  assert.deepEqual(moves, ['変圧器', '点検', '変圧器', '記事', '日時', '日時', '記事']);
  assert.match(page.url(), /section=hv-panel/, 'an arrow opens no section');
  await page.keyboard.press('Enter');
  await page.waitForURL(/section=notes/);
});
