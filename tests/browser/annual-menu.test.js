// The annual inspection's menu in Chromium: reached from the month's menu, its sections
// with their 済, the year's review with links to the fields, completion asked again when
// findings remain, and the way back to the month's menu.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs, waitForDialogs } from '../support/fixtures.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/annualInspections/2026`;
const DOCS = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0 },
  [RECORD]: {
    year: '2026',
    status: 'in_progress',
    outage: true,
    inspectionDate: { year: 2026, month: 6, day: 12, hour: 9, minute: 0 },
    attendee: '山田',
    savedSections: { datetime: true, lowVoltage: true },
    lowVoltageInsulation: [{ id: 'lv1', panel: '動力盤', circuit: 'P-1', voltageClass: 'le300', megohm: '0.05' }],
    highVoltageInsulation: [{ id: 'hv1', equipment: 'ケーブル', testVoltageV: '1000', megohm: '2000', mark: 'good' }],
    earthing: [{ id: 'e1', kind: 'A', place: '避雷器', ohm: '5' }],
    relays: [],
    otherChecks: [{ id: 'battery', group: '蓄電設備', label: '蓄電池', mark: 'good' }],
  },
};

test("the month's menu leads to the year's menu, which shows its sections, its findings and the way back", async (t) => {
  const opened = await withPage(t, openWithData(harness, DOCS));
  const { page, errors } = opened;
  await opened.goto('monthly-inspection-menu.html?companyId=c1&siteId=s1&month=2026-06');
  const link = page.locator('#annual-inspection-link');
  await link.waitFor();
  assert.equal(await link.textContent(), '2026年の年次点検');
  await link.click();
  await page.locator('#review-list li').first().waitFor();
  assert.deepEqual(await page.locator('#section-menu .menu-btn').allTextContents(), [
    '日時・立会者済',
    '低圧絶縁抵抗済',
    '高圧絶縁抵抗未',
    '接地抵抗未',
    '保護継電器未',
    'その他の点検未',
    '記事未',
  ]);
  assert.equal(await page.locator('#inspection-status-note').textContent(), '進捗: [入力中]');
  assert.deepEqual(await page.locator('#review-list .inspection-review-message').allTextContents(), [
    '低圧絶縁抵抗「動力盤 P-1」: 0.05 MΩ が基準値 0.2 MΩ を下回っています',
    '保護継電器: 試験した継電器がありません',
  ]);
  // A finding opens its section with its field focused.
  await page.locator('#review-list a').first().click();
  await page.locator('#annual-table-form:not([hidden])').waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'lowVoltage-lv1-megohm');
  // The section's way back is the year's menu, and the menu's the month's.
  await page.locator('#annual-table-cancel').click();
  await page.waitForURL(/annual-inspection-menu\.html/);
  await page.locator('#back-link').click();
  await page.waitForURL(/monthly-inspection-menu\.html\?companyId=c1&siteId=s1&month=2026-06/);
  assert.deepEqual(errors, []);
});

test('completing a year with findings asks again, naming them; cancelling writes nothing', async (t) => {
  const opened = await withPage(t, openWithData(harness, DOCS));
  const { page, errors } = opened;
  let accept = false;
  const dialogs = await recordDialogs(page, () => accept);
  await opened.goto('annual-inspection-menu.html?companyId=c1&siteId=s1&year=2026');
  await page.locator('#review-list li').first().waitFor();
  await page.locator('#complete-btn').click();
  await waitForDialogs(page, dialogs, 1);
  assert.equal(
    dialogs[0][1],
    '確認が必要な項目が 2 件あります。このまま完了にしますか？\n\n・低圧絶縁抵抗「動力盤 P-1」: 0.05 MΩ が基準値 0.2 MΩ を下回っています\n・保護継電器: 試験した継電器がありません',
  );
  await page
    .locator('dialog.app-dialog[open]')
    .waitFor({ state: 'detached' })
    .catch(() => {});
  assert.equal((await readDoc(page, RECORD)).status, 'in_progress');
  accept = true;
  await page.locator('#complete-btn').click();
  await waitForDialogs(page, dialogs, 3);
  assert.equal(dialogs[2][1], '2026年の年次点検を完了として記録しました。');
  assert.equal((await readDoc(page, RECORD)).status, 'completed');
  assert.equal(await page.locator('#complete-btn').textContent(), '2026年の年次点検は完了済みです');
  assert.ok(await page.locator('#complete-btn').isDisabled());
  assert.deepEqual(errors, []);
});
