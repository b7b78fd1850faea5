// Last month carried over, in the window: the meter section of January opens with
// December's completed readings in 前回, marked as taken from it; the energy typed by
// keyboard gives the month's usage, which the sheet prints without the load button; an
// energy below December's is said to be so under the field while it is typed.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { USER } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { KEYS, startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const SITE = `${USER}/companies/c1/sites/s1`;
const DOCS = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0, multiplier: 10, contractPower: 110 },
  [`${SITE}/monthlyInspections/2026-12`]: {
    month: '2026-12',
    status: 'completed',
    sections: { meterReading: { thisTime: { confirmed: { energy: '12000', demand: '0.5' }, current: {} } } },
  },
};
const METER = `inspection-section.html?companyId=c1&siteId=s1&month=2027-01&section=meter-reading&v=${APP_VERSION}`;
const REPORT = `monthly-report-print.html?companyId=c1&siteId=s1&month=2027-01&v=${APP_VERSION}`;

test("January's 前回 starts from December's completed readings, and the sheet prints the usage", async (t) => {
  const home = await temporaryHome(t);
  const session = await startSession({ env: home.env });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.open(REPORT);
  await user.shows('データが見つかりません。');
  await user.writeDocs(DOCS);

  await user.open(METER);
  await user.waitFor("!document.getElementById('meter-reading-form').hidden");
  await user.type('#this-confirmed-energy', '11157');
  await user.waitFor("document.getElementById('this-energy-warning').textContent !== ''");
  assert.equal(
    await user.text('#this-energy-warning'),
    '前回の電力量 12000 より小さい値です（差分 -8,430 kWh）。入力の誤りか、メーターの交換がないか確認してください。',
  );
  assert.equal(await session.executeScript("return document.getElementById('this-confirmed-energy').getAttribute('aria-invalid')"), 'true');

  await user.click('[data-meter-tab="previousTime"]');
  assert.equal(await user.value('#prev-confirmed-energy'), '12000');
  assert.equal(
    await user.text('#prev-source-note'),
    '2026年12月の点検の値を前回として読み込みました（色の付いた欄）。書き換えることもできます。',
  );
  assert.equal(
    await session.executeScript("return document.getElementById('prev-confirmed-energy').classList.contains('is-carried')"),
    true,
  );
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.writeFile(path.join(outputFolder, 'window-meter-carried.png'), await session.screenshot());

  await user.click('[data-meter-tab="thisTime"]');
  await user.click('#this-confirmed-energy');
  await session.pressKeys([KEYS.CONTROL, 'a'], '12123', [KEYS.ENTER]);
  await user.waitFor("document.activeElement.id !== 'this-confirmed-energy'", [], 'Enter to move on');
  await user.waitFor("document.getElementById('this-energy-warning').textContent === ''");
  // Enter scrolls the next field into view: the button is pressed from the keyboard, as a
  // click aimed while the form still scrolls on a busy machine can land beside it.
  await session.executeScript('document.querySelector(\'#meter-reading-form [data-save-navigate="menu"]\').focus()');
  await session.pressKeys([KEYS.ENTER]);
  await user.waitForUrl(/monthly-inspection-menu\.html/);

  await user.open(REPORT);
  await user.waitFor('document.querySelector(\'[data-field="dailyEnergyUsage"]\') !== null');
  assert.equal(await user.text('[data-field="dailyEnergyUsage"]'), '1230');
  await session.deleteSession();
});
