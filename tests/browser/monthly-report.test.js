// The monthly report: every formatting rule, the edit links, the sample report, and
// the printed PDF (one A4 page holding the expected texts).
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, recordDialogs } from '../support/fixtures.js';
import { LONG_REPORTS, filledSlotLayout, longReportDocs } from '../support/long-report.js';
import { outputFolder } from '../support/paths.js';
import { printToPdf } from '../support/pdf.js';
import { completeSections, reviewedSite } from '../support/review.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';
import { quietFor } from '../support/quiet.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const C = `${USER}/companies/c1`;
const SITE = `${C}/sites/s1`;
const E = `${SITE}/equipments`;
const RECORD = `${SITE}/monthlyInspections/2026-07`;
const REPORT = `monthly-report-print.html?companyId=c1&siteId=s1&month=2026-07&v=${APP_VERSION}`;
const U3000 = '\u3000';

const transformer = (name, sortOrder, shortName, spec) => ({
  equipmentType: 'transformer',
  name,
  shortName,
  sortOrder,
  spec: { phase: '3Φ', capacityUnit: 'kVA', ...spec },
});

// Thirteen transformers, contract values split between site and energy meter, a record
// exercising the formatting rules.
function richSite({ companyName = '<b>テスト</b>株式会社', notes } = {}) {
  const docs = {
    [USER]: { inspectorInfo: { companyName: '東西電気管理事務所', inspectorName: '検査 太郎' } },
    [C]: { name: companyName, sortOrder: 0 },
    [SITE]: {
      name: '第一工場',
      sortOrder: 0,
      multiplier: 10000,
      powerCompanyConfirmedDay: 5,
      contractPower: '',
      contractEquipmentPowerKw: 75,
      contractPowerConfirmedYear: 2026,
      contractPowerConfirmedMonth: 2,
      contractPowerYearDisplay: '',
    },
    [`${E}/meter`]: { equipmentType: 'energy_meter', name: '電力量計', sortOrder: 0, spec: { contractPower: 80, multiplier: 1 } },
    [`${E}/t01`]: transformer('A', 0, '灯①', { capacity: 100, ratedAmps: '476.2' }),
    [`${E}/t02`]: transformer('B', 1, '動①', { capacity: '50', capacityUnit: 'kW' }),
    [`${E}/t03`]: transformer('C', 2, '', { capacity: '', ratedAmps: 100, phase: '1Φ' }),
  };
  for (let i = 4; i <= 13; i += 1) {
    docs[`${E}/t${String(i).padStart(2, '0')}`] = transformer(`T${i}`, i - 1, `T${i}`, { capacity: i === 13 ? 1000 : 10, ratedAmps: 50 });
  }
  docs[RECORD] = {
    month: '2026-07',
    status: 'in_progress',
    sections: {
      datetime: {
        useMeterCurrentTimestamp: true,
        inspectionDate: '2026-07-06',
        inspectionHour: null,
        inspectionMinute: 30,
        weather: '晴',
        outdoorTemp: '30',
        roomTemp: '25',
        humidity: 55,
        referenceNumber: 'R-1',
      },
      meterReading: {
        thisTime: { confirmed: { demand: '0.012', powerFactor: '100.0' }, current: { demand: '0.01' } },
        previousTime: { confirmed: {}, current: {} },
        difference: { dailyEnergyUsage: 345 },
      },
      hvPanel: {
        notApplicable: false,
        voltage: { rS: '6.6', sT: 6.5, tR: null },
        current: { r: { value: '5', below: true }, s: 7, t: { value: null, below: true } },
      },
      transformer: {
        entries: {
          t01: {
            voltage: { rS: '210' },
            current: { r: { value: '10' }, s: { value: '30', wire: 'N' }, t: { value: '20' } },
            temperature: '32.0',
            ig: '1.5',
          },
          t02: { current: { r: { value: '40', below: true } } },
          t03: { current: { r: { value: '0.25' } } },
          t13: { temperature: '99' },
        },
      },
      points: { items: { substation: '△', cable: 'レ' } },
      notes: { body: notes ?? Array.from({ length: 20 }, (_, i) => `記事${i + 1}行目`).join('\r\n') },
    },
  };
  return docs;
}

async function openReport(t, docs, query = REPORT) {
  const opened = await withPage(t, openWithData(harness, docs));
  await watchStoreTransactions(opened.context);
  await opened.goto(query);
  await opened.page.waitForFunction(() => document.getElementById('report-container').textContent !== '読み込み中…');
  return opened;
}

const slots = (page) =>
  page.$$eval('[data-field]', (cells) => Object.fromEntries(cells.map((cell) => [cell.dataset.field, cell.textContent])));

test('every slot follows the formatting rules', async (t) => {
  const opened = await openReport(t, richSite());
  const s = await slots(opened.page);
  const expected = {
    companySiteLine: `<b>テスト</b>株式会社${U3000}第一工場${U3000}御中`,
    managementOffice: '東西電気管理事務所',
    inspectorName: '検査 太郎',
    referenceNumber: 'R-1',
    equipmentCapacity: '1240',
    contractPower: '75',
    inspectionDateTime: `${U3000}令和8年7月6日(月)`,
    weather: '晴',
    outdoorTemp: '25',
    humidity: '55',
    contractPowerLabel: "（'26.2）",
    contractPowerRepeat: '80',
    meterReadingDay: '7月5日',
    demandConfirmed: '120',
    demandCurrent: '100',
    dailyEnergyUsage: '345',
    powerFactor: 'FF',
    hvValRS: '6.6',
    hvValST: '6.5',
    hvValTR: '',
    hvValCR: '5以下',
    hvValCS: '7',
    hvValCT: '',
    'transformer-17-label': '灯①',
    'transformer-17-spec': '3Φ·100kVA',
    'transformer-17-vRS': '210',
    'transformer-17-cR': '10',
    'transformer-17-cS': '30',
    'transformer-17-cT': '20',
    'transformer-17-temp': '32.0',
    'transformer-17-load': '6.3',
    'transformer-17-ig': '1.5',
    'transformer-18-label': '動①',
    'transformer-18-spec': '3Φ·50kW',
    'transformer-18-cR': '40以下',
    'transformer-18-load': '',
    'transformer-19-label': '電③',
    'transformer-19-spec': '1Φ',
    'transformer-19-load': '0.3',
    'transformer-28-label': 'T12',
    'transformer-28-spec': '3Φ·10kVA',
    'transformer-28-temp': '',
    'point-0': '',
    'point-1': 'レ',
    'point-24': '△',
    'noteLine-0': '記事1行目',
    'noteLine-14': '記事15行目',
  };
  for (const [slot, text] of Object.entries(expected)) assert.equal(s[slot], text, slot);
  assert.equal(Object.keys(s).filter((slot) => slot.startsWith('noteLine-')).length, 15);
  assert.equal(Object.keys(s).filter((slot) => slot.startsWith('point-')).length, 26);
  assert.equal(Object.keys(s).filter((slot) => /^transformer-\d+-/.test(slot)).length, 132);
  assert.ok(!Object.values(s).some((text) => text.includes('T13')), 'the thirteenth transformer is not printed');
  assert.equal(await opened.page.locator('#report-container b').count(), 0, 'names are text, not markup');
  assert.equal(await opened.page.textContent('#context-label'), '2026年7月 / <b>テスト</b>株式会社 第一工場');
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
});

test('a panel marked not applicable, the meter clock reading, a missing multiplier and a lone transformer', async (t) => {
  const docs = {
    [C]: { name: '乙社', sortOrder: 0 },
    [SITE]: {
      name: '倉庫',
      sortOrder: 0,
      contractPowerConfirmedYear: 2026,
      contractPowerConfirmedMonth: 11,
      contractPowerYearDisplay: 'reiwa',
    },
    [`${E}/t1`]: transformer('', 0, '', { phase: '1Φ' }),
    [RECORD]: {
      month: '2026-07',
      sections: {
        datetime: { useMeterCurrentTimestamp: true, inspectionDate: '2026-07-01', inspectionHour: 9, inspectionMinute: 0 },
        meterReading: { confirmed: { demand: '0.5', powerFactor: 99.5 }, current: {}, difference: { dailyEnergyUsage: null } },
        hvPanel: { notApplicable: true, voltage: { rS: '6.6' }, current: { r: { value: '5' } } },
      },
    },
  };
  const opened = await openReport(t, docs);
  const s = await slots(opened.page);
  assert.deepEqual(
    ['hvValRS', 'hvValST', 'hvValTR', 'hvValCR', 'hvValCS', 'hvValCT'].map((slot) => s[slot]),
    Array(6).fill('―'),
  );
  assert.equal(s.powerFactor, '99.5');
  assert.equal(s.demandConfirmed, '', 'no multiplier: no demand');
  assert.equal(s.inspectionDateTime, `${U3000}令和8年7月1日(水)${U3000}9:00`, 'no clock reading: the date fields are used');
  assert.equal(s.meterReadingDay, '');
  assert.equal(s.contractPowerLabel, '（R8.11）');
  assert.deepEqual([s['transformer-17-label'], s['transformer-17-spec'], s.equipmentCapacity], ['電①', '1Φ', '0']);
  assert.equal(s.managementOffice, '');
  const withClock = await openReport(t, {
    ...docs,
    [RECORD]: {
      month: '2026-07',
      sections: {
        datetime: { useMeterCurrentTimestamp: true, inspectionDate: '2026-07-01' },
        meterReading: { thisTime: { currentTimestamp: { year: 2026, month: 7, day: 6, hour: 18, minute: 41 } } },
      },
    },
  });
  assert.equal((await slots(withClock.page)).inspectionDateTime, `${U3000}令和8年7月6日(月)${U3000}18:41`);
});

test('the load table names its conductors after the transformers printed: R-N and N where single-phase ones are', async (t) => {
  const three = ['R-S', 'S-T', 'T-R', 'R', 'S', 'T'];
  const cases = [
    ['three-phase only', ['3Φ', '3Φ'], three],
    ['single-phase only', ['1Φ'], ['R-N', 'N-T', 'T-R', 'R', 'N', 'T']],
    ['both kinds', ['1Φ', '3Φ'], ['R-S\n(R-N)', 'S-T\n(N-T)', 'T-R', 'R', 'S\n(N)', 'T']],
    ['no phase recorded, read on the S', [''], three],
    ['no phase recorded, read on the N', [''], ['R-N', 'N-T', 'T-R', 'R', 'N', 'T'], 'N'],
    ['no transformer', [], three],
  ];
  for (const [name, phases, expected, wire = 'S'] of cases) {
    const docs = { [C]: { name: '乙社', sortOrder: 0 }, [SITE]: { name: '倉庫', sortOrder: 0 } };
    const entries = {};
    phases.forEach((phase, index) => {
      docs[`${E}/t${index}`] = transformer(`T${index}`, index, '', { phase });
      entries[`t${index}`] = { current: { s: { value: String(30 + index), wire } } };
    });
    docs[RECORD] = { month: '2026-07', sections: { transformer: { entries } } };
    const opened = await openReport(t, docs);
    assert.deepEqual(
      await opened.page.$$eval('[data-conductor-heading]', (cells) => cells.map((cell) => cell.textContent)),
      expected,
      name,
    );
    // The middle conductor's current prints under its heading, N or S.
    if (phases.length) assert.equal((await slots(opened.page))['transformer-17-cS'], '30', name);
  }
});

test('a missing record still prints; missing ids or documents show a message in the sheet', async (t) => {
  const docs = richSite();
  delete docs[RECORD];
  const opened = await openReport(t, docs);
  const s = await slots(opened.page);
  assert.equal(s['transformer-17-label'], '灯①');
  assert.equal(s.inspectionDateTime, '');
  assert.equal(s['noteLine-0'], '');
  assert.equal(s.contractPowerRepeat, '80');
  for (const [query, message] of [
    ['monthly-report-print.html?month=2026-07', '事業場が指定されていません。'],
    ['monthly-report-print.html?companyId=c1&siteId=nope&month=2026-07', 'データが見つかりません。'],
  ]) {
    const missing = await openReport(t, { [C]: { name: 'x' } }, query);
    assert.equal(await missing.page.textContent('#report-container'), message);
  }
});

test('filled cells link to the page that edits them, with the month and returnTo print', async (t) => {
  const docs = {
    [C]: { name: '甲社', sortOrder: 0 },
    [SITE]: { name: '本社', sortOrder: 0 },
    [`${E}/ta`]: transformer('TR-1', 0, '', {}),
    [`${E}/tb`]: transformer('TR-2', 1, '', {}),
  };
  const opened = await openReport(t, docs);
  const { page } = opened;
  const links = await page.$$eval('[data-field]', (cells) =>
    Object.fromEntries(cells.map((cell) => [cell.dataset.field, cell.dataset.editUrl ?? null])),
  );
  const section = (id) => `inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=${id}&v=${APP_VERSION}&returnTo=print`;
  assert.equal(links.weather, section('datetime'));
  assert.equal(links.powerFactor, section('meter-reading'));
  assert.equal(links.hvValCT, section('hv-panel'));
  assert.equal(links['noteLine-14'], section('notes'));
  assert.equal(links['point-25'], section('points'));
  assert.equal(links['transformer-18-cS'], `${section('transformer')}&equipmentId=tb`);
  assert.equal(
    links['transformer-18-label'],
    `transformer-form.html?companyId=c1&siteId=s1&equipmentId=tb&v=${APP_VERSION}&month=2026-07&returnTo=print`,
  );
  assert.equal(links.companySiteLine, `site-form.html?companyId=c1&siteId=s1&v=${APP_VERSION}&month=2026-07&returnTo=print`);
  assert.equal(links.meterReadingDay, links.companySiteLine);
  assert.equal(links.inspectorName, `inspector-info.html?companyId=c1&siteId=s1&v=${APP_VERSION}&month=2026-07&returnTo=print`);
  assert.equal(
    links.equipmentCapacity,
    `equipment-ledger.html?companyId=c1&siteId=s1&type=transformer&v=${APP_VERSION}&month=2026-07&returnTo=print`,
  );
  assert.equal(links['transformer-19-label'], null);
  assert.equal(links['transformer-28-ig'], null);
  const unlinked = Object.entries(links)
    .filter(([, url]) => url === null)
    .map(([slot]) => slot);
  assert.equal(unlinked.length, 10 * 11, 'only the rows without transformer have no link');
  const cell = page.locator('[data-field="weather"]');
  assert.deepEqual(
    await cell.evaluate((node) => [
      node.tabIndex,
      node.getAttribute('role'),
      node.title,
      node.getAttribute('aria-label'),
      node.classList.contains('report-field-editable'),
    ]),
    [0, 'link', 'タップして修正', 'この項目を修正', true],
  );
  // A filled cell is named by what it shows first.
  assert.equal(await page.getAttribute('[data-field="companySiteLine"]', 'aria-label'), '甲社 本社 御中 この項目を修正');

  // Space on a focused cell navigates without scrolling; the section comes back to the report.
  await page.locator('[data-field="noteLine-3"]').focus();
  await page.keyboard.press('Space');
  await page.waitForURL(/section=notes/);
  await page.waitForSelector('form:not([hidden])');
  // The form takes input once it shows the stored data, which it has once the page has read the store.
  await storeSettled(page);
  await page.fill('#notes-body', '一行目\n二行目');
  await page.click('form:not([hidden]) [data-save-navigate="menu"]');
  await page.waitForURL((url) => url.pathname === '/monthly-report-print.html');
  await page.waitForFunction(() => document.querySelector('[data-field="noteLine-1"]')?.textContent === '二行目');
  await page.click('[data-field="inspectorName"]');
  await page.waitForURL(/inspector-info\.html/);
  await recordDialogs(page);
  await storeSettled(page, { read: true });
  await page.fill('#inspector-company-name', '南北保安');
  await page.fill('#inspector-name', '点検 花子');
  await page.click('#save-btn');
  await page.waitForURL((url) => url.pathname === '/monthly-report-print.html');
  await page.waitForFunction(() => document.querySelector('[data-field="inspectorName"]')?.textContent === '点検 花子');
  await page.click('[data-field="transformer-21-load"]', { force: true });
  // Proves that nothing happens: no navigation follows within the pause.
  await quietFor('navigation');
  assert.equal(new URL(page.url()).pathname, '/monthly-report-print.html', 'a cell without link does nothing');
  assert.deepEqual(opened.errors, []);
});

test('the sample report needs no data, shows the month asked for and prints the tabled values', async (t) => {
  const opened = await withPage(t, harness.open(`monthly-report-print.html?demo=1&month=2026-03&companyId=x&v=${APP_VERSION}`));
  const { page } = opened;
  await page.waitForSelector('.waffle');
  const s = await slots(page);
  const expected = {
    companySiteLine: `サンプル株式会社${U3000}東京本社${U3000}御中`,
    managementOffice: 'サンプル電気管理事務所',
    referenceNumber: '',
    equipmentCapacity: '550',
    contractPower: '',
    inspectorName: '点検 一郎',
    inspectionDateTime: `${U3000}令和8年7月6日(月)${U3000}18:41`,
    weather: '雨',
    outdoorTemp: '23',
    humidity: '60',
    contractPowerLabel: '（R8.2）',
    contractPowerRepeat: '110',
    meterReadingDay: '7月5日',
    demandConfirmed: '120',
    demandCurrent: '100',
    dailyEnergyUsage: '6913',
    powerFactor: 'FF',
    hvValRS: '6.6',
    hvValST: '6.6',
    hvValTR: '6.6',
    hvValCR: '5',
    hvValCS: '5以下',
    hvValCT: '5',
    'noteLine-0': '特に異常ありません',
    'noteLine-1': '〇太陽光発電 出力 8.1ｋW',
    'noteLine-2': '',
  };
  for (const [slot, text] of Object.entries(expected)) assert.equal(s[slot], text, slot);
  const rows = {
    17: ['灯①', '1Φ·100kVA', '100', '100', '200', '10以下', '10以下', '10以下', '32.0', '2.1', '8.5'],
    18: ['灯②', '1Φ·100kVA', '102', '102', '203', '30', '10', '20', '33.1', '6.3', '1.2'],
    19: ['動①', '3Φ·150kVA', '200', '200', '200', '10', '12', '11', '31.8', '2.9', '20'],
    20: ['動②', '3Φ·200kVA', '208', '208', '208', '30', '30', '30', '38.2', '5.5', '2.1'],
    21: Array(11).fill(''),
  };
  const parts = ['label', 'spec', 'vRS', 'vST', 'vTR', 'cR', 'cS', 'cT', 'temp', 'load', 'ig'];
  for (const [row, texts] of Object.entries(rows))
    assert.deepEqual(
      parts.map((part) => s[`transformer-${row}-${part}`]),
      texts,
      `row ${row}`,
    );
  assert.equal(Array.from({ length: 26 }, (_, i) => s[`point-${i}`]).join(''), '〇〇〇〇〇〇〇〇〇〇〇〇〇〇－〇－－〇〇〇－－－－〇');
  assert.equal(await page.textContent('#context-label'), 'サンプル / 2026年3月 / サンプル株式会社 東京本社');
  assert.equal(await page.title(), 'サンプル報告書（印刷） - 電気保安管理業務　報告書作成ツール');
  assert.deepEqual(
    await page.evaluate(() => [
      document.body.classList.contains('report-demo-mode'),
      document.getElementById('report-edit-hint').hidden,
      document.getElementById('demo-banner').hidden,
      document.querySelectorAll('[data-edit-url]').length,
    ]),
    [true, true, false, 0],
  );
  assert.deepEqual(await page.evaluate(async () => (await indexedDB.databases()).map((db) => db.name)), [], 'the store is never opened');
  assert.equal(await page.isHidden('#report-review'), true, 'the sample is not reviewed');
  await page.click('#back-link');
  await page.waitForURL(/\/home\.html\?v=0\.1\.0$/);
  assert.deepEqual(opened.errors, []);
});

test('the screen, never the print, says how many findings the review has, linking to the menu', async (t) => {
  const sections = completeSections();
  sections.datetime.weather = '';
  sections.transformer.entries.t1.ig = '52';
  // Last month's reading is read too: this month's is below it.
  const opened = await openReport(t, reviewedSite({ sections, previousEnergy: '13000' }));
  const { page } = opened;
  await page.waitForSelector('#report-review:not([hidden])');
  assert.equal(await page.textContent('#report-review'), '確認が必要な項目（3件）があります。印刷の前に点検メニューで確認してください。');
  assert.equal(
    await page.getAttribute('#report-review-link', 'href'),
    `monthly-inspection-menu.html?companyId=c1&siteId=s1&month=2026-07&v=${APP_VERSION}`,
  );
  await fs.mkdir(outputFolder, { recursive: true });
  await page.screenshot({ path: path.join(outputFolder, 'report-review-line.png') });
  const pdf = await printToPdf(page, 'report-review.pdf');
  assert.equal(pdf.pages, 1);
  const printed = pdf.text.normalize('NFKC');
  assert.ok(printed.includes('電気設備月次点検報告書'.normalize('NFKC')), 'the sheet is printed');
  assert.ok(!printed.includes('確認が必要') && !printed.includes('点検メニュー'), 'the review line is not');
  await page.click('#report-review-link');
  await page.waitForURL((url) => url.pathname === '/monthly-inspection-menu.html');
  await page.waitForFunction(() => document.getElementById('review-heading').textContent === '確認が必要な項目（3件）');
  assert.deepEqual(opened.errors, []);

  const complete = await openReport(t, reviewedSite());
  await complete.page.waitForSelector('[data-edit-url]');
  assert.equal(await complete.page.isHidden('#report-review'), true, 'a month without findings shows no line');
});

test('printed to PDF, the sample and a filled report are one A4 portrait page with the texts in their slots', async (t) => {
  const demo = await withPage(t, harness.open(`monthly-report-print.html?demo=1&v=${APP_VERSION}`));
  await demo.page.waitForSelector('.waffle');
  const pdf = await printToPdf(demo.page, 'report-sample.pdf');
  assert.equal(pdf.pages, 1);
  assert.match(pdf.size, /^594\.96 x 841\.92 pts \(A4\)$/, 'A4 portrait');
  const lines = pdf.text.split('\n');
  const lineWith = (text) => lines.find((line) => line.includes(text)) ?? '';
  assert.match(lineWith('電気設備月次点検報告書'), /電気設備月次点検報告書/);
  assert.match(lineWith('点検日時'), /点検日時\s+令和8年7月6日\(月\)\s+18:41\s+天候\s+雨/);
  assert.match(lineWith('契約電力'), /（R8\.2）\s+110/);
  assert.match(lineWith('最大電力'), /120.*100/);
  assert.match(lineWith('灯②'), /灯②\s+1Φ·100kVA\s+102\s+102\s+203\s+30\s+10\s+20\s+33\.1\s+6\.3\s+1\.2/);
  assert.match(lineWith('特に異常ありません'), /記事|特に異常ありません/);
  assert.ok(
    !pdf.text.includes('印刷 / PDF保存') && !pdf.text.includes('サンプル報告書です') && !pdf.text.includes(`v${APP_VERSION}`),
    'no toolbar, banner or footer in print',
  );
  const longName = 'とても長い会社名'.repeat(12);
  const filled = await openReport(
    t,
    richSite({ companyName: longName, notes: Array.from({ length: 200 }, (_, i) => `行${i + 1}`).join('\n') }),
  );
  const filledPdf = await printToPdf(filled.page, 'report-filled.pdf');
  assert.equal(filledPdf.pages, 1, 'a long name and 200 note lines stay on one page');
  const text = filledPdf.text.replace(/\s+/g, '');
  assert.ok(text.includes(longName), 'the long name wraps inside its row and prints whole');
  assert.ok(text.includes('行15') && !text.includes('行16'), 'the first fifteen note lines print');
  const background = await filled.page.evaluate(() => {
    const cell = document.querySelector('[data-field="weather"]');
    const screen = getComputedStyle(cell).backgroundColor;
    return screen;
  });
  assert.equal(background, 'rgb(255, 242, 204)', 'field slots are yellow on screen');
  await filled.page.emulateMedia({ media: 'print' });
  assert.equal(
    await filled.page
      .evaluate(() => getComputedStyle(document.querySelector('[data-field="weather"]')).backgroundColor)
      .then((color) => color === 'rgb(255, 242, 204)'),
    false,
    'no yellow in print',
  );
});

test('the longest values print whole inside their cells, set no smaller than 60 % of 9 pt, on one A4 page', async (t) => {
  const opened = await withPage(t, openWithData(harness, longReportDocs()));
  const { page } = opened;
  for (const [index, report] of LONG_REPORTS.entries()) {
    await opened.goto(report.query);
    await page.waitForSelector('.waffle');
    for (const media of ['screen', 'print']) {
      await page.emulateMedia({ media });
      const layout = await page.$$eval('[data-field]', filledSlotLayout);
      for (const [slot, text] of Object.entries(report.slots)) {
        const where = `${report.name}, ${media}: ${slot}`;
        assert.equal(layout[slot]?.text, text, `${where} holds the whole value`);
        assert.deepEqual([layout[slot].inside, layout[slot].ellipsis], [true, false], `${where} stays inside its cell, without ellipsis`);
        assert.ok(layout[slot].fontPx >= 7.2 - 0.01, `${where} is set at ${layout[slot].fontPx}px, at least 5.4 pt`);
      }
    }
    const sheetHeight = await page.evaluate(() => document.getElementById('report-container').getBoundingClientRect().height);
    assert.ok(sheetHeight <= (281 / 25.4) * 96, `${report.name}: the printed sheet (${sheetHeight}px) fits the page between its margins`);
    const pdf = await printToPdf(page, `report-long-values-${index + 1}.pdf`);
    assert.equal(pdf.pages, 1, report.name);
    const printed = pdf.drawnText.normalize('NFKC').replace(/\s+/g, '');
    for (const [slot, text] of Object.entries(report.slots)) {
      assert.ok(printed.includes(text.normalize('NFKC').replace(/\s+/g, '')), `${report.name}: the PDF holds ${slot} whole: ${text}`);
    }
    assert.ok(!pdf.text.includes('…'), `${report.name}: nothing is cut with an ellipsis`);
  }
});

test('the inspection date prints its weekday only when it is a real calendar date', async (t) => {
  const cases = [
    ['2026-07-06', '令和8年7月6日(月)'],
    ['2028-02-29', '令和10年2月29日(火)'],
    ['2026-02-30', '令和8年2月30日'],
    ['2027-02-29', '令和9年2月29日'],
    ['2026-04-31', '令和8年4月31日'],
    ['2026-13-01', '令和8年13月1日'],
    ['2026-07-00', '令和8年7月0日'],
  ];
  const monthOf = (index) => `2025-${String(index + 1).padStart(2, '0')}`;
  const docs = { [C]: { name: '甲社', sortOrder: 0 }, [SITE]: { name: '本社', sortOrder: 0 } };
  cases.forEach(([date], index) => {
    docs[`${SITE}/monthlyInspections/${monthOf(index)}`] = {
      month: monthOf(index),
      sections: { datetime: { inspectionDate: date, inspectionHour: 9, inspectionMinute: 5 } },
    };
  });
  const opened = await withPage(t, openWithData(harness, docs));
  for (const [index, [date, expected]] of cases.entries()) {
    await opened.goto(`monthly-report-print.html?companyId=c1&siteId=s1&month=${monthOf(index)}&v=${APP_VERSION}`);
    const cell = opened.page.locator('[data-field="inspectionDateTime"]');
    await cell.waitFor();
    assert.equal(await cell.textContent(), `${U3000}${expected}${U3000}9:05`, date);
  }
});

// Report data as the page assembles it, with nothing entered; a case names what it adds.
const reportData = ({ sections = {}, transformers = [], ...rest } = {}) => ({
  company: {},
  site: {},
  inspection: { sections },
  transformers,
  contract: {},
  meterReadingDay: null,
  managementOffice: '',
  inspectorName: '',
  month: '2026-07',
  ...rest,
});
const transformerView = (id, spec = {}) => ({
  id,
  name: id,
  shortName: '',
  phase: '',
  capacity: null,
  capacityUnit: 'kVA',
  ratedAmps: null,
  sortOrder: 0,
  ...spec,
});
const measured = (ratedAmps, entry) =>
  reportData({ transformers: [transformerView('t1', { ratedAmps })], sections: { transformer: { entries: { t1: entry } } } });
const currents = (r, s, t) => ({ current: { r, s, t } });
const dated = (datetime, meterReading) => reportData({ sections: { datetime, meterReading } });
const metered = (thisTime, multiplier = 10000) => reportData({ contract: { multiplier }, sections: { meterReading: { thisTime } } });
const noteLines = (body) => reportData({ sections: body === undefined ? {} : { notes: { body } } });
const capacities = (...values) =>
  reportData({ transformers: values.map((capacity, i) => transformerView(`t${i}`, { capacity, capacityUnit: i % 2 ? 'kW' : 'kVA' })) });
const DATE = `${U3000}令和8年7月6日(月)`;
const LOAD = 'transformer-17-load';

// Each case: [rule, report data, { slot: text }] for the slots the rule decides.
const SLOT_CASES = [
  [
    'load: the largest phase current over the rated current',
    measured('476.2', currents({ value: '10' }, { value: '30', wire: 'N' }, { value: '20' })),
    { [LOAD]: '6.3' },
  ],
  ['load: a half of a tenth rounds up', measured(16, currents({ value: 1 })), { [LOAD]: '6.3' }],
  ['load: a whole per cent keeps its decimal', measured(100, currents({ value: 5 })), { [LOAD]: '5.0' }],
  [
    'load: below flags and older bare currents count by their values',
    measured(200, currents({ value: '40', below: true }, 60, { value: 'x' })),
    { [LOAD]: '30.0' },
  ],
  ['load: no rated current', measured(null, currents({ value: 10 })), { [LOAD]: '', 'transformer-17-cR': '10' }],
  ['load: a rated current of 0', measured(0, currents({ value: 10 })), { [LOAD]: '' }],
  ['load: a rated current that is no number', measured('abc', currents({ value: 10 })), { [LOAD]: '' }],
  ['load: no current that is a number', measured(100, currents({ value: '' }, 'abc', null)), { [LOAD]: '' }],
  [
    'currents: 以下 follows a value marked below, as stored',
    measured(null, currents({ value: '5.0', below: true }, { value: 0 }, { value: 7, below: false })),
    { 'transformer-17-cR': '5.0以下', 'transformer-17-cS': '0', 'transformer-17-cT': '7' },
  ],
  [
    'currents: a below mark without value prints nothing; the wire never prints',
    measured(null, currents({ value: '', below: true }, { value: 12, wire: 'N' }, { below: true })),
    { 'transformer-17-cR': '', 'transformer-17-cS': '12', 'transformer-17-cT': '' },
  ],
  [
    'currents: the panel reads objects and older bare values alike',
    reportData({ sections: { hvPanel: { current: { r: { value: '5', below: true }, s: 7, t: { value: null, below: true } } } } }),
    { hvValCR: '5以下', hvValCS: '7', hvValCT: '' },
  ],
  [
    'panel: marked not applicable prints the bar in all six cells',
    reportData({ sections: { hvPanel: { notApplicable: true, voltage: { rS: '6.6' }, current: { r: { value: 5 } } } } }),
    { hvValRS: '―', hvValST: '―', hvValTR: '―', hvValCR: '―', hvValCS: '―', hvValCT: '―' },
  ],
  [
    'date: weekday and time, the minute with two digits',
    dated({ inspectionDate: '2026-07-06', inspectionHour: '08', inspectionMinute: 5 }),
    { inspectionDateTime: `${DATE}${U3000}8:05` },
  ],
  [
    'date: midnight',
    dated({ inspectionDate: '2026-07-06', inspectionHour: 0, inspectionMinute: 0 }),
    { inspectionDateTime: `${DATE}${U3000}0:00` },
  ],
  ['date: without the minute, the date alone', dated({ inspectionDate: '2026-07-06', inspectionHour: 18 }), { inspectionDateTime: DATE }],
  ['date: a leap day has its weekday', dated({ inspectionDate: '2028-02-29' }), { inspectionDateTime: `${U3000}令和10年2月29日(火)` }],
  ['date: a day not on the calendar has none', dated({ inspectionDate: '2026-02-30' }), { inspectionDateTime: `${U3000}令和8年2月30日` }],
  ['date: a text that is no date', dated({ inspectionDate: 'abc', inspectionHour: 9, inspectionMinute: 0 }), { inspectionDateTime: '' }],
  ['date: none entered', dated({ inspectionHour: 9, inspectionMinute: 0 }), { inspectionDateTime: '' }],
  [
    'date: the meter clock reading when asked for',
    dated(
      { useMeterCurrentTimestamp: true, inspectionDate: '2026-07-01' },
      { thisTime: { currentTimestamp: { year: 2019, month: 5, day: 1, hour: 9, minute: 3 } } },
    ),
    { inspectionDateTime: `${U3000}令和1年5月1日(水)${U3000}9:03` },
  ],
  [
    'date: the clock reading only when asked for',
    dated({ inspectionDate: '2026-07-06' }, { thisTime: { currentTimestamp: { year: 2019, month: 5, day: 1 } } }),
    { inspectionDateTime: DATE },
  ],
  [
    'date: asked for a clock reading there is not',
    dated({ useMeterCurrentTimestamp: true, inspectionDate: '2026-07-06' }, { thisTime: {} }),
    { inspectionDateTime: DATE },
  ],
  [
    'meter: demand times the multiplier, whole',
    metered({ confirmed: { demand: '0.012' }, current: { demand: 0.01 } }),
    { demandConfirmed: '120', demandCurrent: '100' },
  ],
  [
    'meter: a half rounds toward positive infinity',
    metered({ confirmed: { demand: 0.0625 }, current: { demand: -0.0625 } }, 8),
    { demandConfirmed: '1', demandCurrent: '0' },
  ],
  ['meter: numbers entered as text count', metered({ confirmed: { demand: ' 3 ' } }, '2'), { demandConfirmed: '6' }],
  [
    'meter: no multiplier',
    metered({ confirmed: { demand: 1 }, current: { demand: 0.01 } }, null),
    { demandConfirmed: '', demandCurrent: '' },
  ],
  [
    'meter: a demand that is no number',
    metered({ confirmed: { demand: 'abc' }, current: { demand: '' } }),
    { demandConfirmed: '', demandCurrent: '' },
  ],
  [
    'meter: an older flat reading stands for this time',
    reportData({
      contract: { multiplier: 10 },
      sections: { meterReading: { confirmed: { demand: 1, powerFactor: 100 }, difference: { dailyEnergyUsage: 0 } } },
    }),
    { demandConfirmed: '10', powerFactor: 'FF', dailyEnergyUsage: '0' },
  ],
  ['power factor: 100 in any writing prints FF', metered({ confirmed: { powerFactor: '100.0' } }), { powerFactor: 'FF' }],
  ['power factor: other values print as stored', metered({ confirmed: { powerFactor: '99.50' } }), { powerFactor: '99.50' }],
  [
    'reading date: the month of the report when no reading month is stored',
    reportData({ month: '2026-03', meterReadingDay: 5 }),
    { meterReadingDay: '3月5日' },
  ],
  [
    'reading date: the stored reading month',
    reportData({ meterReadingDay: '05', sections: { meterReading: { thisTime: { readingMonth: '07' } } } }),
    { meterReadingDay: '7月5日' },
  ],
  ['reading date: no reading day', reportData({ sections: { meterReading: { thisTime: { readingMonth: 7 } } } }), { meterReadingDay: '' }],
  [
    'notes: CRLF and LF end lines, a lone CR does not, empty lines stay',
    noteLines('一\r\n\n三\r四\n'),
    { 'noteLine-0': '一', 'noteLine-1': '', 'noteLine-2': '三\r四', 'noteLine-3': '', 'noteLine-14': '' },
  ],
  [
    'notes: the first fifteen lines of a longer body',
    noteLines(Array.from({ length: 20 }, (_, i) => `行${i + 1}`).join('\n')),
    { 'noteLine-0': '行1', 'noteLine-14': '行15' },
  ],
  ['notes: no body', noteLines(undefined), { 'noteLine-0': '', 'noteLine-14': '' }],
  [
    'missing values: blank, 0 and texts as stored',
    measured(null, { voltage: { rS: null, sT: 0, tR: '' }, temperature: '32.0', ig: 6.6 }),
    {
      'transformer-17-vRS': '',
      'transformer-17-vST': '0',
      'transformer-17-vTR': '',
      'transformer-17-temp': '32.0',
      'transformer-17-ig': '6.6',
    },
  ],
  [
    'missing values: a transformer without measurements prints its label and spec only',
    reportData({ transformers: [transformerView('t1', { phase: '1Φ', capacity: 100 })] }),
    {
      'transformer-17-label': '電①',
      'transformer-17-spec': '1Φ·100kVA',
      'transformer-17-vRS': '',
      'transformer-17-cS': '',
      'transformer-17-temp': '',
      [LOAD]: '',
    },
  ],
  [
    'missing values: an empty room temperature gives way to the outdoor one',
    dated({ roomTemp: '', outdoorTemp: 30 }),
    { outdoorTemp: '30', humidity: '', weather: '' },
  ],
  [
    'missing values: the room temperature wins',
    dated({ roomTemp: '25', outdoorTemp: 30, humidity: 55 }),
    { outdoorTemp: '25', humidity: '55' },
  ],
  [
    'missing values: no names still address the site',
    reportData(),
    { companySiteLine: `${U3000}${U3000}御中`, managementOffice: '', inspectorName: '', contractPowerLabel: '' },
  ],
  ['capacity: kVA and kW add up, an empty capacity adds 0', capacities(100, '50', ''), { equipmentCapacity: '150' }],
  ['capacity: a lone transformer without capacity', capacities(null), { equipmentCapacity: '0' }],
  ['capacity: a capacity that is no number is left out', capacities('abc', 2.5), { equipmentCapacity: '2.5' }],
  ['capacity: no transformer', capacities(), { equipmentCapacity: '', 'transformer-17-label': '' }],
  [
    'labels: the short name, else 電 and the circled position',
    reportData({ transformers: ['灯①', '', ''].map((shortName, i) => transformerView(`t${i}`, { shortName, phase: i ? '3Φ' : '' })) }),
    {
      'transformer-17-label': '灯①',
      'transformer-19-label': '電③',
      'transformer-17-spec': '',
      'transformer-19-spec': '3Φ',
      'transformer-20-label': '',
    },
  ],
  [
    'labels: the twelfth row is the last one printed',
    reportData({ transformers: Array.from({ length: 13 }, (_, i) => transformerView(`t${i}`, { capacity: 10, capacityUnit: 'kW' })) }),
    { 'transformer-28-label': '電⑫', 'transformer-28-spec': '10kW', equipmentCapacity: '130' },
  ],
  [
    'points: an older substation mark stands for the generator',
    reportData({ sections: { points: { items: { substation: '△', cable: 'レ', solar: '' } } } }),
    { 'point-0': '', 'point-1': 'レ', 'point-24': '△', 'point-25': '' },
  ],
];

test('the report data decide each slot text by the formatting rules, and every slot of the form gets one', async (t) => {
  const opened = await withPage(t, harness.open(`monthly-report-print.html?demo=1&v=${APP_VERSION}`));
  await opened.page.waitForSelector('.waffle');
  const { results, emptySlots, formSlots } = await opened.page.evaluate(
    ({ cases, empty }) => ({
      results: cases.map((data) => MonthlyReportPage.reportSlots(data)),
      emptySlots: MonthlyReportPage.reportSlots(empty),
      formSlots: Array.from(document.querySelectorAll('[data-field]'), (cell) => cell.dataset.field),
    }),
    { cases: SLOT_CASES.map(([, data]) => data), empty: reportData() },
  );
  SLOT_CASES.forEach(([rule, , expected], index) => {
    const printed = Object.fromEntries(Object.keys(expected).map((slot) => [slot, results[index][slot]]));
    assert.deepEqual(printed, expected, rule);
  });
  assert.deepEqual(Object.keys(emptySlots).sort(), formSlots.sort(), 'the texts name exactly the slots of the form');
  assert.deepEqual(
    Object.entries(emptySlots)
      .filter(([, text]) => text !== '')
      .map(([slot]) => slot),
    ['companySiteLine'],
    'nothing entered prints nothing but the addressee',
  );
  assert.deepEqual(opened.errors, []);
});
