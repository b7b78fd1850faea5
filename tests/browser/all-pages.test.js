// Every page of the program opened on real data: no policy violation, no uncaught error,
// and user data with markup characters shown as text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, recordDialogs } from '../support/fixtures.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';

const harness = useBrowser();
const MARKUP = '<img src=x onerror="window.__injected=1">';
const SITE = `${USER}/companies/c1/sites/s1`;
const DOCS = {
  [USER]: { inspectorInfo: { companyName: `事務所${MARKUP}`, inspectorName: `点検者${MARKUP}` } },
  [`${USER}/companies/c1`]: { name: `会社${MARKUP}`, sortOrder: 0 },
  [SITE]: { name: `事業場${MARKUP}`, sortOrder: 0, contacts: [{ name: `担当${MARKUP}`, isPrimary: true }], multiplier: 1 },
  [`${SITE}/equipments/t1`]: { equipmentType: 'transformer', name: `変圧器${MARKUP}`, shortName: '<b>', sortOrder: 0, spec: { capacity: 100, ratedAmps: 100 } },
  [`${SITE}/equipments/p1`]: { equipmentType: 'receiving_panel', name: `受電盤${MARKUP}`, sortOrder: 0, spec: {} },
  [`${SITE}/equipments/m1`]: { equipmentType: 'energy_meter', name: '電力量計', sortOrder: 0, spec: {} },
  [`${SITE}/monthlyInspections/2026-07`]: {
    month: '2026-07',
    status: 'in_progress',
    sections: {
      datetime: { weather: '晴', referenceNumber: MARKUP },
      transformer: { entries: { t1: { current: { r: { value: '10' } } } } },
      notes: { body: `記事${MARKUP}` },
    },
  },
};
const IDS = 'companyId=c1&siteId=s1';
const NOW = new Date('2026-07-15T10:00:00+09:00');
// Each page with a text it shows (as text or in a field) once it has loaded its data.
const COMPANY_AND_SITE = `会社${MARKUP} 事業場${MARKUP}`;
const SECTION_SHOWS = {
  datetime: MARKUP, 'meter-reading': COMPANY_AND_SITE, 'hv-panel': COMPANY_AND_SITE, transformer: `変圧器${MARKUP} · 100kVA`,
  points: COMPANY_AND_SITE, notes: `記事${MARKUP}`, history: `記事${MARKUP}`,
};
const PAGES = [
  ['index.html', '体験をはじめる'], ['home.html', '体験版ユーザー（ローカル）'], ['sites.html', `担当: 担当${MARKUP}`],
  ['input-guide.html', '点検者情報を開く'], ['inspector-info.html', `事務所${MARKUP}`], ['data-transfer.html', '設置者 1 件'],
  ['customers.html', `担当: 担当${MARKUP}`], ['company-form.html', '設置者（企業）を追加'], ['company-form.html?id=c1', `会社${MARKUP}`],
  [`site-form.html?${IDS}`, '100 kVA'], [`equipment-ledger.html?${IDS}`, `変圧器${MARKUP}`],
  [`equipment-form.html?${IDS}&type=receiving_panel&equipmentId=p1`, `受電盤${MARKUP}`], [`transformer-form.html?${IDS}&equipmentId=t1`, `変圧器${MARKUP}`],
  [`energy-meter-form.html?${IDS}&equipmentId=m1`, `会社${MARKUP} / 事業場${MARKUP}`], ['monthly-inspection.html?month=2026-07', COMPANY_AND_SITE],
  [`monthly-inspection-menu.html?${IDS}&month=2026-07`, '進捗: [入力中]'],
  ...Object.entries(SECTION_SHOWS).map(([section, shown]) => [`inspection-section.html?${IDS}&month=2026-07&section=${section}`, shown]),
  [`monthly-report-print.html?${IDS}&month=2026-07`, `記事${MARKUP}`], ['monthly-report-print.html?demo=1', 'これはサンプル報告書です。'],
  // The month's record is in progress, and the page opens on completed reports only.
  ['monthly-batch-print.html?month=2026-07', '入力中の記録も印刷するには'],
];

// Waits until the page shows the text, as visible text or in a field, and holds no store
// transaction open (the rest of what it read is then on screen too).
async function waitUntilShown(page, text) {
  await page.waitForFunction((wanted) => document.body?.innerText.includes(wanted)
    || [...document.querySelectorAll('input, textarea')].some((field) => field.value.includes(wanted)), text);
  await storeSettled(page);
}

test('every page loads on real data without policy violation or uncaught error, showing markup as text', async (t) => {
  const opened = await withPage(t, openWithData(harness, DOCS, { now: NOW }));
  await watchStoreTransactions(opened.context);
  const { page } = opened;
  const dialogs = recordDialogs(page);
  for (const [path, shown] of PAGES) {
    await opened.goto(path.includes('?') ? `${path}&v=0.1.0` : `${path}?v=0.1.0`);
    await page.waitForLoadState('load');
    await waitUntilShown(page, shown);
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), [], path);
    assert.equal(await page.evaluate(() => window.__injected), undefined, path);
    assert.equal(await page.locator('img').count(), 0, `${path}: no image was created from the data`);
  }
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(dialogs, []);
});

test('the stored names appear as their literal text on the pages that show them', async (t) => {
  const opened = await withPage(t, openWithData(harness, DOCS, { now: NOW }));
  await watchStoreTransactions(opened.context);
  const { page } = opened;
  const checks = [
    ['customers.html', '.company-name', `会社${MARKUP}`],
    ['customers.html', '.site-meta', `担当: 担当${MARKUP}`],
    ['monthly-inspection.html?month=2026-07', '.inspection-site-title', `会社${MARKUP} 事業場${MARKUP}`],
    [`equipment-ledger.html?${IDS}`, '.site-name', `変圧器${MARKUP}`],
    [`inspection-section.html?${IDS}&month=2026-07&section=transformer`, '.transformer-panel-title', `変圧器${MARKUP} · 100kVA`],
    [`monthly-report-print.html?${IDS}&month=2026-07`, '[data-field="noteLine-0"]', `記事${MARKUP}`],
    [`monthly-report-print.html?${IDS}&month=2026-07`, '[data-field="transformer-17-label"]', '<b>'],
  ];
  for (const [path, selector, expected] of checks) {
    await opened.goto(path);
    await page.waitForSelector(selector);
    await storeSettled(page);
    assert.equal((await page.textContent(selector)).replace(/（事業場 \d+件）/, '').trim(), expected, path);
  }
});
