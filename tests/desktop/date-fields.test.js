// Date fields without a date look empty in the window: WebKitGTK draws today's date in
// grey in an empty date field, which reads as a date that is set. The monthly list's
// 予定日, the 点検日 (focused as the form's first field) and the meter's 現在日付 show
// nothing until the user types into them; a set date shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { checkEmptyDateFields, dateFieldCases, dateFieldDocs } from '../support/date-fields.js';
import { temporaryHome, waitFor } from '../support/desktop.js';
import { fieldInPicture } from '../support/ink.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

test('an empty date field shows nothing in the window until the user types into it; a set one shows its date', async (t) => {
  const home = await temporaryHome(t);
  const session = await startSession({ env: home.env });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  // The list opens on months near today only: the month is the window's own.
  await user.open(`monthly-inspection.html?v=${APP_VERSION}`);
  const month = await session.executeScript('return InspectionUtils.getMonthKey()');
  await user.writeDocs(dateFieldDocs(month));

  // How the field looks once the window has painted it where the page has it now (the
  // window paints a moment after a change): the dark pixels where it draws its text.
  const look = (selector, wanted, description = `${selector} on the screen`) =>
    waitFor(
      description,
      async () => {
        await session.executeScript('document.querySelector(arguments[0]).scrollIntoView({ block: "center" })', [selector]);
        const base64 = (await session.screenshot()).toString('base64');
        const seen = await session.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
      (${fieldInPicture})(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
          [{ base64, selector }],
        );
        assert.equal(seen.error, undefined);
        return seen.outlined && wanted(seen.ink) ? seen : null;
      },
      { timeoutMs: 10000 },
    );
  await checkEmptyDateFields(
    {
      async open(path, shown) {
        await user.open(path);
        await user.waitFor(`document.querySelector(${JSON.stringify(shown)}) !== null`);
      },
      value: (selector) => user.value(selector),
      focusedId: () => session.executeScript('return document.activeElement.id'),
      ink: async (selector) => (await look(selector, () => true)).ink,
      showsInk: (selector, description) => look(selector, (ink) => ink > 0, description),
      type: (selector, text) => user.type(selector, text),
      click: (selector) => user.click(selector),
    },
    dateFieldCases(month),
  );
  await session.deleteSession();
});
