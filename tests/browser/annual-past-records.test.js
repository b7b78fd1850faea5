// The annual inspections in a site's past records: the five years up to the page's year
// side by side per circuit, earthing and relay, a value judged 否 marked, a trend of
// each circuit's insulation, and a site without annual records.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData } from '../support/fixtures.js';
import { annualPath, annualRecord, lowVoltageRows } from '../support/annual.js';
import { SITE, historyPath } from '../support/past-records.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const BASE = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0 },
};

// A year's record whose first circuit reads `first` MΩ and whose B-type earthing reads `ohm`.
function year(key, first, ohm, extra = {}) {
  const record = annualRecord(key, { circuits: 2 });
  record.lowVoltageInsulation = lowVoltageRows(2, { megohm: (index) => (index === 0 ? first : '20') });
  record.earthing = record.earthing.map((row) => (row.kind === 'B' ? { ...row, ohm } : row));
  return { ...record, ...extra };
}

async function openHistory(t, docs) {
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...docs }));
  await opened.goto(`${historyPath('2026-07')}&v=${APP_VERSION}`);
  await opened.page.waitForSelector('.past-records-annual');
  return opened;
}

function tableTexts(page, section) {
  return page.$$eval(`.annual-years-table[data-section="${section}"] tr`, (rows) =>
    rows.map((row) => [...row.cells].filter((cell) => !cell.classList.contains('annual-trend-cell')).map((cell) => cell.textContent)),
  );
}

test('five years side by side per circuit and earthing, 否 marked, with the trend of each circuit', async (t) => {
  const { page, errors } = await openHistory(t, {
    [annualPath('c1', 's1', '2021')]: year('2021', '99', '1'),
    [annualPath('c1', 's1', '2023')]: year('2023', '12', '10'),
    [annualPath('c1', 's1', '2024')]: year('2024', '8.5', '40'),
    [annualPath('c1', 's1', '2026')]: year('2026', '0.05', '12'),
  });
  const dash = '\u2014';
  assert.deepEqual(await tableTexts(page, 'lowVoltage'), [
    ['名称', '2022年', '2023年', '2024年', '2025年', '2026年', '推移'],
    ['動力盤 P-1 回路1', dash, '12 MΩ', '8.5 MΩ', dash, '0.05 MΩ（否）'],
    ['動力盤 P-1 回路2', dash, '20 MΩ', '20 MΩ', dash, '20 MΩ'],
  ]);
  // B-type earthing of 5 A without automatic disconnection: 150 / 5 = 30 Ω at most.
  const earthing = await tableTexts(page, 'earthing');
  assert.deepEqual(
    earthing.find((row) => row[0].includes('変圧器 TR-1')),
    ['B種 変圧器 TR-1', dash, '10 Ω', '40 Ω（否）', dash, '12 Ω'],
  );
  assert.ok((await tableTexts(page, 'relays')).some((row) => row[0] === 'DGR 受電DGR' && row[5] === '0.21 A / 5.5 V / 0.2 s / 0.15 s'));
  const trend = await page.$eval('.annual-years-table[data-section="lowVoltage"] tbody tr .annual-trend', (svg) => ({
    label: svg.getAttribute('aria-label'),
    dots: svg.querySelectorAll('circle').length,
    path: svg.querySelector('path').getAttribute('d'),
  }));
  assert.equal(trend.label, '動力盤 P-1 回路1 の絶縁抵抗の推移: 2022年 なし、2023年 12 MΩ、2024年 8.5 MΩ、2025年 なし、2026年 0.05 MΩ');
  assert.equal(trend.dots, 3);
  assert.match(trend.path, /^M[\d.]+ [\d.]+ L[\d.]+ [\d.]+ M[\d.]+ [\d.]+$/, 'the line breaks where a year has no value');
  assert.deepEqual(errors, []);
});

test('a site without annual records in the five years says so; damaged records are left out', async (t) => {
  const { page, errors } = await openHistory(t, {
    [annualPath('c1', 's1', '2020')]: year('2020', '10', '10'),
    [annualPath('c1', 's1', '2025')]: { year: '2025', lowVoltageInsulation: 'not a list', earthing: [null, 7] },
  });
  assert.equal(await page.$$eval('.annual-years-table', (tables) => tables.length), 0);
  assert.match(await page.textContent('.past-records-annual'), /記録のある年: 2025年/);
  const { page: empty } = await openHistory(t, {});
  assert.equal(await empty.textContent('.past-records-annual .annual-years-notice'), 'この5年間の年次点検の記録はありません。');
  assert.deepEqual(errors, []);
});
