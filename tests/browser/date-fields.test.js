// Date fields without a date look empty: the monthly list's 予定日, the 点検日 of the date
// section (focused as the form's first field) and the meter's 現在日付 show no pattern
// and no date in grey, until the user types into them; a set date shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData } from '../support/fixtures.js';
import { fieldInPicture } from '../support/ink.js';

const harness = useBrowser();
const C = `${USER}/companies/c1`;
const DOCS = {
  [C]: { name: '甲社', sortOrder: 0 },
  [`${C}/sites/s1`]: { name: '本社', sortOrder: 0 },
  [`${C}/sites/s2`]: { name: '支社', sortOrder: 1 },
  [`${C}/sites/s2/monthlyInspections/2026-07`]: { month: '2026-07', status: 'in_progress', scheduledDate: '2026-07-10' },
};
const NOW = new Date('2026-07-15T10:00:00+09:00');
const SECTION = 'inspection-section.html?companyId=c1&siteId=s1&month=2026-07&v=0.1.0&section=';
// Chromium draws the date field's calendar button at its end.
const CALENDAR_BUTTON_PX = 28;

// The dark pixels where the field draws its text, as the page shows it now.
async function inkOf(page, selector) {
  await page.$eval(selector, (field) => field.scrollIntoView({ block: 'center' }));
  const base64 = (await page.screenshot()).toString('base64');
  const look = await page.evaluate(fieldInPicture, { base64, selector, endGap: CALENDAR_BUTTON_PX });
  assert.ok(look.outlined, `the picture shows ${selector}`);
  return look.ink;
}

test('an empty date field shows nothing until the user types into it; a set one shows its date', async (t) => {
  const cases = [
    {
      name: 'the monthly list\'s 予定日', path: 'monthly-inspection.html?month=2026-07&v=0.1.0', ready: '.inspection-date-input',
      // The site in progress is listed first.
      empty: '.inspection-site-item:nth-child(2) .inspection-date-input', set: '.inspection-site-item:nth-child(1) .inspection-date-input',
    },
    {
      name: 'the 点検日, focused as the first field', path: `${SECTION}datetime`, ready: '#datetime-form:not([hidden])',
      empty: '#inspection-date', focused: true, typed: '2',
    },
    {
      name: 'the meter\'s 現在日付', path: `${SECTION}meter-reading`, ready: '#meter-reading-form:not([hidden])',
      empty: '#this-current-timestamp-date', fill: '#this-current-timestamp-btn',
    },
  ];
  for (const field of cases) {
    const { page } = await withPage(t, openWithData(harness, DOCS, { now: NOW }));
    await page.goto(harness.url(field.path));
    await page.waitForSelector(field.ready);
    assert.equal(await page.$eval(field.empty, (input) => input.value), '', field.name);
    if (field.focused) assert.equal(await page.evaluate(() => document.activeElement.id), field.empty.slice(1), field.name);
    assert.equal(await inkOf(page, field.empty), 0, `${field.name} looks empty`);
    if (field.set) assert.ok(await inkOf(page, field.set) > 0, `${field.name} shows a set date`);
    if (field.typed) {
      await page.keyboard.type(field.typed);
      assert.ok(await inkOf(page, field.empty) > 0, `${field.name} shows its parts while typed into`);
    }
    if (field.fill) {
      await page.click(field.fill);
      assert.notEqual(await page.$eval(field.empty, (input) => input.value), '');
      assert.ok(await inkOf(page, field.empty) > 0, `${field.name} shows the date filled in`);
    }
  }
});
