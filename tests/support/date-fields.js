// The empty date fields a user meets, and what each must look like, for the browser and
// the window tests: each engine gives the steps (`ui`) in its own way.
import assert from 'node:assert/strict';
import { USER } from './fixtures.js';
import { APP_VERSION } from './version.js';

const C = `${USER}/companies/c1`;

// Two sites of `month`: 支社 in progress with a planned date, listed first; 本社 with none.
export function dateFieldDocs(month) {
  return {
    [C]: { name: '甲社', sortOrder: 0 },
    [`${C}/sites/s1`]: { name: '本社', sortOrder: 0 },
    [`${C}/sites/s2`]: { name: '支社', sortOrder: 1 },
    [`${C}/sites/s2/monthlyInspections/${month}`]: { month, status: 'in_progress', scheduledDate: `${month}-10` },
  };
}

export function dateFieldCases(month) {
  const section = `inspection-section.html?companyId=c1&siteId=s1&month=${month}&v=${APP_VERSION}&section=`;
  return [
    {
      name: "the monthly list's 予定日",
      path: `monthly-inspection.html?month=${month}&v=${APP_VERSION}`,
      shown: '.inspection-date-input',
      empty: '.inspection-site-item:nth-child(2) .inspection-date-input',
      set: '.inspection-site-item:nth-child(1) .inspection-date-input',
    },
    {
      name: 'the 点検日, focused as the first field',
      path: `${section}datetime`,
      shown: '#datetime-form:not([hidden])',
      empty: '#inspection-date',
      focused: true,
      typed: '2',
    },
    {
      name: "the meter's 現在日付",
      path: `${section}meter-reading`,
      shown: '#meter-reading-form:not([hidden])',
      empty: '#this-current-timestamp-date',
      fill: '#this-current-timestamp-btn',
    },
  ];
}

// Each field looks empty (no dark pixel where it draws its text) and shows a date once
// the user types or fills one in. `ui`: open(path, shownSelector), value(selector),
// focusedId(), ink(selector) (the dark pixels now), showsInk(selector, description)
// (waits for some), type(selector, text), click(selector).
export async function checkEmptyDateFields(ui, cases) {
  for (const field of cases) {
    await ui.open(field.path, field.shown);
    assert.equal(await ui.value(field.empty), '', field.name);
    if (field.focused) assert.equal(await ui.focusedId(), field.empty.slice(1), field.name);
    assert.equal(await ui.ink(field.empty), 0, `${field.name} looks empty`);
    if (field.set) await ui.showsInk(field.set, `${field.name} showing a set date`);
    if (field.typed) {
      await ui.type(field.empty, field.typed);
      await ui.showsInk(field.empty, `${field.name} showing its parts while typed into`);
    }
    if (field.fill) {
      await ui.click(field.fill);
      assert.notEqual(await ui.value(field.empty), '');
      await ui.showsInk(field.empty, `${field.name} showing the date filled in`);
    }
  }
}
