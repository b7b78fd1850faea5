// The month's reports printed together: which sites by the choice, each sheet the same
// as the single report of its site, one A4 portrait PDF page per sheet, edit links that
// come back, and a month without records, a deleted site and a damaged record.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, recordDialogs } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { pdfPageText, printToPdf } from '../support/pdf.js';
import { completeSections } from '../support/review.js';
import { readAllDocs, storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const MONTH = '2026-07';
const BATCH = `monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`;
const U3000 = '\u3000';
const site = (company, id) => `${USER}/companies/${company}/sites/${id}`;
const record = (company, id, month = MONTH) => `${site(company, id)}/monthlyInspections/${month}`;

const filledRecord = (status, note) => ({
  month: MONTH,
  status,
  scheduledDate: '2026-07-10',
  sections: {
    datetime: { inspectionDate: '2026-07-10', inspectionHour: 10, inspectionMinute: 5, weather: '晴', outdoorTemp: 28, humidity: 60 },
    meterReading: {
      thisTime: { confirmed: { demand: '0.012', powerFactor: 100 }, current: { demand: '0.01' } },
      difference: { dailyEnergyUsage: 300 },
    },
    hvPanel: {
      voltage: { rS: '6.6', sT: '6.6', tR: '6.6' },
      current: { r: { value: '5' }, s: { value: '5', below: true }, t: { value: '6' } },
    },
    transformer: { entries: { t1: { voltage: { rS: '210' }, current: { r: { value: '12' } }, temperature: '35.0', ig: '0.5' } } },
    notes: { body: note },
  },
});

// Three sites of two companies: one completed, one in progress, one without a record.
function threeSites() {
  return {
    [USER]: { inspectorInfo: { companyName: '東西電気管理事務所', inspectorName: '検査 太郎' } },
    [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
    [`${USER}/companies/c2`]: { name: '乙社', sortOrder: 1 },
    [site('c1', 's1')]: { name: '本社工場', sortOrder: 0, multiplier: 10000, powerCompanyConfirmedDay: 5, contractPower: 120 },
    [`${site('c1', 's1')}/equipments/t1`]: {
      equipmentType: 'transformer',
      name: 'TR-1',
      shortName: '灯①',
      sortOrder: 0,
      spec: { phase: '3Φ', capacity: 100, capacityUnit: 'kVA', ratedAmps: 275 },
    },
    [site('c1', 's2')]: { name: '倉庫', sortOrder: 1 },
    [site('c2', 's3')]: { name: '第二工場', sortOrder: 0, multiplier: 40 },
    [record('c1', 's1')]: filledRecord('completed', '完了した月の記事'),
    [record('c2', 's3')]: filledRecord('in_progress', '入力中の記事'),
  };
}

async function openBatch(t, docs, { query = BATCH, viewport, scope } = {}) {
  const opened = await withPage(t, openWithData(harness, docs));
  await watchStoreTransactions(opened.context);
  if (viewport) await opened.page.setViewportSize(viewport);
  await opened.goto(query);
  await shown(opened.page);
  if (scope) await choose(opened.page, scope);
  return opened;
}

const shown = (page) => page.waitForSelector('body[data-batch-state="shown"]', { state: 'attached' });

async function choose(page, scope) {
  await page.check(`input[name="batch-scope"][value="${scope}"]`);
  await shown(page);
}

// Every sheet's slot texts, in the order shown.
const sheetSlots = (page) =>
  page.$$eval('.batch-sheet-page .report-sheet', (sheets) =>
    sheets.map((sheet) =>
      Object.fromEntries(Array.from(sheet.querySelectorAll('[data-field]'), (cell) => [cell.dataset.field, cell.textContent])),
    ),
  );

async function singleReportSlots(page, harnessUrl, company, siteId) {
  await page.goto(harnessUrl(`monthly-report-print.html?companyId=${company}&siteId=${siteId}&month=${MONTH}&v=${APP_VERSION}`));
  await page.waitForSelector('#report-container .waffle');
  return page.$$eval('#report-container [data-field]', (cells) =>
    Object.fromEntries(cells.map((cell) => [cell.dataset.field, cell.textContent])),
  );
}

// Each choice: the sites printed, in the list's order (in progress before completed).
const CHOICES = [
  ['完了のみ (the default)', null, [['c1', 's1', '甲社', '本社工場']]],
  [
    '記録のあるすべて',
    'all',
    [
      ['c2', 's3', '乙社', '第二工場'],
      ['c1', 's1', '甲社', '本社工場'],
    ],
  ],
];

for (const [name, scope, expected] of CHOICES) {
  test(`${name}: one sheet per site equal to its single report, one A4 portrait PDF page each`, async (t) => {
    const opened = await openBatch(t, threeSites(), { scope });
    const { page } = opened;
    assert.equal(await page.textContent('#batch-count'), `${expected.length}件の報告書`);
    assert.equal(await page.isChecked(`input[value="${scope ?? 'completed'}"]`), true);
    const batch = await sheetSlots(page);
    assert.deepEqual(
      batch.map((slots) => slots.companySiteLine),
      expected.map(([, , company, siteName]) => `${company}${U3000}${siteName}${U3000}御中`),
    );

    const pdf = await printToPdf(page, `batch-${scope ?? 'completed'}.pdf`);
    assert.equal(pdf.pages, expected.length, 'one page per site');
    assert.match(pdf.size, /^594\.96 x 841\.92 pts \(A4\)$/, 'A4 portrait');
    for (const [index, [, , company, siteName]] of expected.entries()) {
      const text = await pdfPageText(pdf.file, index + 1);
      assert.ok(
        text.includes(company) && text.includes(siteName) && text.includes('電気設備月次点検報告書'),
        `page ${index + 1} holds the report of ${company} ${siteName}`,
      );
    }
    assert.ok(!/件の報告書|印刷 \/ PDF保存|完了のみ|修正画面|\[済\]/.test(pdf.text), 'nothing but the sheets in print');
    assert.deepEqual(opened.errors, []);
    assert.deepEqual(await opened.violations(), []);

    for (const [index, [company, siteId]] of expected.entries()) {
      assert.deepEqual(
        batch[index],
        await singleReportSlots(page, harness.url, company, siteId),
        `${company}/${siteId}: the same texts as the single report`,
      );
    }
  });
}

test('the monthly list opens the shown month; edit links come back with the month and the choice', async (t) => {
  const opened = await withPage(t, openWithData(harness, threeSites(), { now: new Date('2026-08-05T10:00:00+09:00') }));
  await watchStoreTransactions(opened.context);
  const { page } = opened;
  await opened.goto(`monthly-inspection.html?month=${MONTH}&v=${APP_VERSION}`);
  await page.click('#batch-print-btn');
  await page.waitForURL((url) => url.pathname === '/monthly-batch-print.html' && url.searchParams.get('month') === MONTH);
  await shown(page);
  await choose(page, 'all');

  const cell = page.locator('.batch-sheet-page[data-site-id="s3"] [data-field="noteLine-0"]');
  assert.equal(
    await cell.getAttribute('data-edit-url'),
    `inspection-section.html?companyId=c2&siteId=s3&month=${MONTH}&section=notes&v=${APP_VERSION}&returnTo=batch-print`,
  );
  assert.equal(
    await page.getAttribute('.batch-sheet-page[data-site-id="s3"] [data-field="companySiteLine"]', 'data-edit-url'),
    `site-form.html?companyId=c2&siteId=s3&v=${APP_VERSION}&month=${MONTH}&returnTo=batch-print`,
  );
  await cell.click();
  await page.waitForURL(/section=notes/);
  await page.waitForSelector('form:not([hidden])');
  await storeSettled(page);
  await page.fill('#notes-body', '書き直した記事');
  await page.click('form:not([hidden]) [data-save-navigate="menu"]');
  await page.waitForURL((url) => url.pathname === '/monthly-batch-print.html' && url.searchParams.get('month') === MONTH);
  await page.waitForFunction(
    () => document.querySelector('.batch-sheet-page[data-site-id="s3"] [data-field="noteLine-0"]')?.textContent === '書き直した記事',
  );
  assert.equal(await page.isChecked('input[value="all"]'), true, 'the choice is kept');

  await page.click('.batch-sheet-page[data-site-id="s1"] [data-field="inspectorName"]');
  await page.waitForURL(/inspector-info\.html/);
  await recordDialogs(page);
  await storeSettled(page, { read: true });
  await page.fill('#inspector-name', '点検 花子');
  await page.click('#save-btn');
  await page.waitForURL((url) => url.pathname === '/monthly-batch-print.html');
  await page.waitForFunction(
    () =>
      document.querySelectorAll('[data-field="inspectorName"]').length === 2 &&
      Array.from(document.querySelectorAll('[data-field="inspectorName"]')).every((node) => node.textContent === '点検 花子'),
  );
  await page.click('#back-link');
  await page.waitForURL((url) => url.pathname === '/monthly-inspection.html' && url.searchParams.get('month') === MONTH);
  assert.deepEqual(opened.errors, []);
});

test('a month without records says so and leads back to the list of that month', async (t) => {
  const cases = [
    ['no record at all', {}, '2026年7月に記録のある事業場はありません。'],
    [
      'records, none completed',
      { [record('c1', 's2')]: { month: MONTH, status: 'in_progress', sections: {} } },
      '2026年7月に完了した報告書はありません。入力中の記録も印刷するには「記録のあるすべて」を選んでください。',
    ],
  ];
  for (const [name, extra, message] of cases) {
    const docs = { ...threeSites(), ...extra };
    for (const path of Object.keys(docs)) if (path.includes(`/monthlyInspections/${MONTH}`) && !(path in extra)) delete docs[path];
    const { page } = await openBatch(t, docs);
    assert.equal(await page.textContent('#batch-empty-text'), message, name);
    assert.equal(await page.textContent('#batch-count'), '0件の報告書', name);
    assert.equal(await page.isDisabled('#print-btn'), true, name);
    assert.equal(await page.locator('.report-sheet').count(), 0, name);
    await page.click('#batch-empty-back');
    await page.waitForURL((url) => url.pathname === '/monthly-inspection.html' && url.searchParams.get('month') === MONTH);
  }
});

test('a site deleted while the page assembles does not stop the others; a damaged record prints what it can', async (t) => {
  const docs = {
    ...threeSites(),
    [record('c1', 's2')]: {
      month: MONTH,
      status: 'completed',
      sections: { datetime: 'x', hvPanel: [1], transformer: { entries: 5 }, notes: { body: '読める記事' } },
    },
  };
  const opened = await withPage(t, openWithData(harness, docs));
  const { page, context } = opened;
  let templateAsked;
  const asked = new Promise((resolve) => {
    templateAsked = resolve;
  });
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  // The template is fetched once the sites are listed and before their reports load.
  await context.route(
    (url) => url.pathname === '/monthly-report-template.html',
    async (route) => {
      templateAsked();
      await released;
      await route.continue();
    },
  );
  await opened.goto(BATCH);
  await asked;
  await page.evaluate((paths) => Promise.all(paths.map((docPath) => firebase.firestore().doc(docPath).delete())), [site('c1', 's1')]);
  release();
  await shown(page);
  assert.equal(await page.textContent('#batch-count'), '1件の報告書');
  assert.match(await page.textContent('#batch-notice'), /作成できませんでした.*甲社 本社工場/);
  const [damaged] = await sheetSlots(page);
  assert.equal(damaged.companySiteLine, `甲社${U3000}倉庫${U3000}御中`);
  assert.equal(damaged['noteLine-0'], '読める記事');
  await context.unroute((url) => url.pathname === '/monthly-report-template.html');
  assert.deepEqual(damaged, await singleReportSlots(page, harness.url, 'c1', 's2'), 'the damaged record prints as on the single report');
  assert.deepEqual(opened.errors, []);
});

test('sheets whose month the review questions are marked on screen with a link to the menu, never in print', async (t) => {
  const docs = threeSites();
  // 本社工場: a complete month within its contract of 120 kW at a multiplier of 10000.
  const complete = completeSections();
  complete.meterReading.thisTime.confirmed.demand = '0.01';
  complete.meterReading.thisTime.current.demand = '0.011';
  docs[record('c1', 's1')] = { month: MONTH, status: 'completed', sections: complete };
  docs[record('c1', 's1', '2026-06')] = { month: '2026-06', sections: { meterReading: { thisTime: { confirmed: { energy: '12000' } } } } };
  // 第二工場: its meter reads below last month's record, and no point is marked.
  const questioned = filledRecord('in_progress', '入力中の記事');
  questioned.sections.meterReading.thisTime.confirmed.energy = '500';
  docs[record('c2', 's3')] = questioned;
  docs[record('c2', 's3', '2026-06')] = { month: '2026-06', sections: { meterReading: { thisTime: { confirmed: { energy: '900' } } } } };
  const opened = await openBatch(t, docs, { scope: 'all' });
  const { page } = opened;
  const before = await readAllDocs(page);
  const marks = await page.$$eval('.batch-sheet-page', (holders) =>
    holders.map((holder) => {
      const link = holder.querySelector('.batch-sheet-review');
      return [
        holder.dataset.siteId,
        holder.classList.contains('has-findings'),
        holder.dataset.findings,
        link?.textContent ?? null,
        link?.getAttribute('href') ?? null,
      ];
    }),
  );
  assert.deepEqual(marks, [
    ['s3', true, '3', '確認が必要な項目（3件）', `monthly-inspection-menu.html?companyId=c2&siteId=s3&month=${MONTH}&v=${APP_VERSION}`],
    ['s1', false, '0', null, null],
  ]);
  assert.equal(await page.textContent('#batch-review-count'), '確認が必要な報告書 1件');
  await fs.mkdir(outputFolder, { recursive: true });
  await page.screenshot({ path: path.join(outputFolder, 'batch-review.png') });

  const pdf = await printToPdf(page, 'batch-review.pdf');
  assert.equal(pdf.pages, 2);
  assert.ok(!pdf.text.normalize('NFKC').includes('確認が必要'), 'the marks are not printed');
  assert.deepEqual(await readAllDocs(page), before, 'the review wrote nothing');

  await page.click('.batch-sheet-page[data-site-id="s3"] .batch-sheet-review');
  await page.waitForURL((url) => url.pathname === '/monthly-inspection-menu.html' && url.searchParams.get('siteId') === 's3');
  await page.waitForFunction(() => document.getElementById('review-heading').textContent === '確認が必要な項目（3件）');
  assert.deepEqual(await page.$$eval('.inspection-review-message', (items) => items.map((item) => item.textContent)), [
    '検針（今回 500）: 電力量が前月（900）より小さくなっています。メーター交換の場合はその旨を記事に記入してください。',
    '点検箇所: 選ばれていない項目が 26 件あります（電線・支持物 ほか）',
    '記事: 問診が未確認です（異音・異臭、停電・瞬時電圧低下、漏電遮断器などの動作、設備の増設・変更の予定）',
  ]);
  assert.deepEqual(opened.errors, []);
});
