// Date fields without a date look empty in Chromium: the monthly list's 予定日, the 点検日
// of the date section (focused as the form's first field) and the meter's 現在日付 show
// no pattern until the user types into them; a set date shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { checkEmptyDateFields, dateFieldCases, dateFieldDocs } from '../support/date-fields.js';
import { openWithData } from '../support/fixtures.js';
import { fieldInPicture } from '../support/ink.js';

const harness = useBrowser();
const NOW = new Date('2026-07-15T10:00:00+09:00');
// Chromium draws the date field's calendar button at its end.
const CALENDAR_BUTTON_PX = 28;

test('an empty date field shows nothing until the user types into it; a set one shows its date', async (t) => {
  let page = null;
  // The dark pixels where the field draws its text, as the page shows it now.
  const ink = async (selector) => {
    await page.$eval(selector, (field) => field.scrollIntoView({ block: 'center' }));
    const base64 = (await page.screenshot()).toString('base64');
    const look = await page.evaluate(fieldInPicture, { base64, selector, endGap: CALENDAR_BUTTON_PX });
    assert.ok(look.outlined, `the picture shows ${selector}`);
    return look.ink;
  };
  await checkEmptyDateFields(
    {
      async open(path, shown) {
        ({ page } = await withPage(t, openWithData(harness, dateFieldDocs('2026-07'), { now: NOW })));
        await page.goto(harness.url(path));
        await page.waitForSelector(shown);
      },
      value: (selector) => page.inputValue(selector),
      focusedId: () => page.evaluate(() => document.activeElement.id),
      ink,
      showsInk: async (selector, description) => assert.ok((await ink(selector)) > 0, description),
      type: (selector, text) => page.keyboard.type(text),
      click: (selector) => page.click(selector),
    },
    dateFieldCases('2026-07'),
  );
});
