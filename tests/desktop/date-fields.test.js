// Date fields without a date look empty in the window: WebKitGTK draws today's date in
// grey in an empty date field, which reads as a date that is set. The monthly list's
// 予定日, the 点検日 (focused as the form's first field) and the meter's 現在日付 show
// nothing until the user types into them; a set date shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { temporaryHome, waitFor } from '../support/desktop.js';
import { USER } from '../support/fixtures.js';
import { fieldInPicture } from '../support/ink.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';

const C = `${USER}/companies/c1`;
// The list opens on months near today only: the month is the window's own.
const docs = (month) => ({
  [C]: { name: '甲社', sortOrder: 0 },
  [`${C}/sites/s1`]: { name: '本社', sortOrder: 0 },
  [`${C}/sites/s2`]: { name: '支社', sortOrder: 1 },
  [`${C}/sites/s2/monthlyInspections/${month}`]: { month, status: 'in_progress', scheduledDate: `${month}-10` },
});

test('an empty date field shows nothing in the window until the user types into it; a set one shows its date', async (t) => {
  const home = await temporaryHome(t);
  const session = await startSession({ env: home.env });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.open('monthly-inspection.html?v=0.1.0');
  const month = await session.executeScript('return InspectionUtils.getMonthKey()');
  await user.writeDocs(docs(month));
  const section = `inspection-section.html?companyId=c1&siteId=s1&month=${month}&v=0.1.0&section=`;

  // How the field looks once the window has painted it where the page has it now (the
  // window paints a moment after a change): the dark pixels where it draws its text.
  const look = (selector, wanted = () => true, description = `${selector} on the screen`) => waitFor(description, async () => {
    await session.executeScript('document.querySelector(arguments[0]).scrollIntoView({ block: "center" })', [selector]);
    const base64 = (await session.screenshot()).toString('base64');
    const seen = await session.executeAsyncScript(`const done = arguments[arguments.length - 1];
      (${fieldInPicture})(arguments[0]).then(done, (error) => done({ error: String(error) }));`, [{ base64, selector }]);
    assert.equal(seen.error, undefined);
    return seen.outlined && wanted(seen.ink) ? seen : null;
  }, { timeoutMs: 10000 });
  const inkOf = async (selector) => (await look(selector)).ink;
  const showsInk = (selector, description) => look(selector, (ink) => ink > 0, description);
  const cases = [
    {
      name: 'the monthly list\'s 予定日', path: `monthly-inspection.html?month=${month}&v=0.1.0`, ready: "document.querySelectorAll('.inspection-date-input').length === 2",
      // The site in progress is listed first.
      empty: '.inspection-site-item:nth-child(2) .inspection-date-input', set: '.inspection-site-item:nth-child(1) .inspection-date-input',
    },
    {
      name: 'the 点検日, focused as the first field', path: `${section}datetime`, ready: "!document.getElementById('datetime-form').hidden",
      empty: '#inspection-date', focused: true, typed: '2',
    },
    {
      name: 'the meter\'s 現在日付', path: `${section}meter-reading`, ready: "!document.getElementById('meter-reading-form').hidden",
      empty: '#this-current-timestamp-date', fill: '#this-current-timestamp-btn',
    },
  ];
  for (const field of cases) {
    await user.open(field.path);
    await user.waitFor(field.ready);
    assert.equal(await user.value(field.empty), '', field.name);
    if (field.focused) assert.equal(await session.executeScript('return document.activeElement.id'), field.empty.slice(1), field.name);
    assert.equal(await inkOf(field.empty), 0, `${field.name} looks empty`);
    if (field.set) await showsInk(field.set, `${field.name} showing a set date`);
    if (field.typed) {
      await user.type(field.empty, field.typed);
      await showsInk(field.empty, `${field.name} showing its parts while typed into`);
    }
    if (field.fill) {
      await user.click(field.fill);
      assert.notEqual(await user.value(field.empty), '');
      await showsInk(field.empty, `${field.name} showing the date filled in`);
    }
  }
  await session.deleteSession();
});
