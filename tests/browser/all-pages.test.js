// Every page of the program opened on real data: no policy violation, no uncaught error,
// and user data with markup characters shown as text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DOCS, IDS, MARKUP, NOW, PAGES, waitUntilShown } from '../support/all-pages.js';
import { openWithData, recordDialogs } from '../support/fixtures.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();

test('every page loads on real data without policy violation or uncaught error, showing markup as text', async (t) => {
  const opened = await withPage(t, openWithData(harness, DOCS, { now: NOW }));
  await watchStoreTransactions(opened.context);
  const { page } = opened;
  const dialogs = await recordDialogs(page);
  for (const [path, shown] of PAGES) {
    await opened.goto(path.includes('?') ? `${path}&v=${APP_VERSION}` : `${path}?v=${APP_VERSION}`);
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
    [
      `monthly-report-print.html?${IDS}&month=2026-07`,
      '[data-field="noteLine-0"]',
      `警報 1件: 7/3 60 mA 回路${MARKUP} 原因${MARKUP} → 対応未記入`,
    ],
    [`monthly-report-print.html?${IDS}&month=2026-07`, '[data-field="noteLine-1"]', `記事${MARKUP}`],
    [`monthly-report-print.html?${IDS}&month=2026-07`, '.report-receipt-name', `立会${MARKUP}`],
    [
      `monthly-inspection-menu.html?${IDS}&month=2026-07`,
      '#menu-revisions',
      `訂正履歴（1件）2026/07/07 09:00 記事 ${MARKUP}: 「${MARKUP}」→「」 理由: ${MARKUP}`,
    ],
    [`insulation-alarms.html?${IDS}&month=2026-07`, '.alarms-what', `60 mA 回路${MARKUP} 原因${MARKUP} → 対応未記入`],
    [`monthly-report-print.html?${IDS}&month=2026-07`, '[data-field="transformer-17-label"]', '<b>'],
  ];
  for (const [path, selector, expected] of checks) {
    await opened.goto(path);
    await page.waitForSelector(selector);
    await storeSettled(page);
    assert.equal((await page.textContent(selector)).replace(/（事業場 \d+件）/, '').trim(), expected, path);
  }
});
