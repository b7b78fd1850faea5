// Every page of the program opened on real data: no policy violation, no uncaught error,
// and user data with markup characters shown as text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser } from '../support/browser.js';
import { USER, openWithData, recordDialogs } from '../support/fixtures.js';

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
const PAGES = [
  'index.html', 'home.html', 'sites.html', 'input-guide.html', 'inspector-info.html', 'data-transfer.html', 'customers.html',
  'company-form.html', 'company-form.html?id=c1', `site-form.html?${IDS}`, `equipment-ledger.html?${IDS}`,
  `equipment-form.html?${IDS}&type=receiving_panel&equipmentId=p1`, `transformer-form.html?${IDS}&equipmentId=t1`,
  `energy-meter-form.html?${IDS}&equipmentId=m1`, 'monthly-inspection.html?month=2026-07',
  `monthly-inspection-menu.html?${IDS}&month=2026-07`,
  ...['datetime', 'meter-reading', 'hv-panel', 'transformer', 'points', 'notes', 'history'].map((section) => `inspection-section.html?${IDS}&month=2026-07&section=${section}`),
  `monthly-report-print.html?${IDS}&month=2026-07`, 'monthly-report-print.html?demo=1',
];

test('every page loads on real data without policy violation or uncaught error, showing markup as text', async () => {
  const opened = await openWithData(harness, DOCS, { now: NOW });
  try {
    const { page } = opened;
    const dialogs = recordDialogs(page);
    for (const path of PAGES) {
      await opened.goto(path.includes('?') ? `${path}&v=0.1.0` : `${path}?v=0.1.0`);
      await page.waitForLoadState('load');
      await page.waitForTimeout(600);
      assert.deepEqual(await page.evaluate(() => window.__policyViolations), [], path);
      assert.equal(await page.evaluate(() => window.__injected), undefined, path);
      assert.equal(await page.locator('img').count(), 0, `${path}: no image was created from the data`);
    }
    assert.deepEqual(opened.errors, []);
    assert.deepEqual(dialogs, []);
  } finally {
    await opened.close();
  }
});

test('the stored names appear as their literal text on the pages that show them', async () => {
  const opened = await openWithData(harness, DOCS, { now: NOW });
  try {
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
      await page.waitForTimeout(200);
      assert.equal((await page.textContent(selector)).replace(/（事業場 \d+件）/, '').trim(), expected, path);
    }
  } finally {
    await opened.close();
  }
});
