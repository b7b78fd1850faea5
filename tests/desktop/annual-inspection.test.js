// One annual inspection typed and stored in the window: the year opens with last year's
// circuit, earthing and relay, last year's values beside the fields; the readings typed by
// keyboard are judged against their limits as they are typed, stored, and the year's
// menu reviews what was typed.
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
const RECORD = `${SITE}/annualInspections/2027`;
const DOCS = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0 },
  [`${SITE}/annualInspections/2026`]: {
    year: '2026',
    status: 'completed',
    lowVoltageInsulation: [{ id: 'lv1', panel: '動力盤', circuit: 'P-1', voltageClass: 'le300', megohm: '80' }],
    earthing: [{ id: 'e1', kind: 'B', place: 'TR-1', faultCurrentA: '5', disconnect: 'none', ohm: '12' }],
    relays: [
      {
        id: 'r1',
        kind: 'GR',
        name: '受電',
        setCurrentA: '0.2',
        setLever: '1',
        measuredCurrentA: '0.2',
        timeAt130S: '0.2',
        timeAt400S: '0.15',
        tripTest: 'good',
      },
    ],
  },
};
const section = (key) => `annual-inspection.html?companyId=c1&siteId=s1&year=2027&section=${key}&v=${APP_VERSION}`;
const focusedId = 'return document.activeElement.id';

test('an annual inspection typed by keyboard in the window is judged as typed and stored', async (t) => {
  const home = await temporaryHome(t);
  const session = await startSession({ env: home.env });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.open(`monthly-report-print.html?companyId=c1&siteId=s1&month=2027-03&v=${APP_VERSION}`);
  await user.shows('データが見つかりません。');
  await user.writeDocs(DOCS);

  await user.open(section('datetime'));
  await user.waitFor("!document.getElementById('annual-datetime-form').hidden");
  await user.set('#annual-inspection-date', '2027-03-10');
  await user.click('#annual-inspection-hour');
  await session.pressKeys('9', [KEYS.ENTER], '30', [KEYS.ENTER], ' ', [KEYS.ENTER], 'yamada', [KEYS.CONTROL, KEYS.ENTER]);

  // The carried circuit: the focus starts at its reading, last year's beside it.
  await user.waitForUrl(/section=lowVoltage/);
  await user.waitFor("!document.getElementById('annual-table-form').hidden");
  assert.equal(await session.executeScript(focusedId), 'lowVoltage-lv1-megohm');
  assert.equal(await user.text('.annual-field-previous'), '前年 80 MΩ');
  await session.pressKeys('0.1');
  await user.waitFor("document.querySelector('.annual-row-judgement').textContent === '否'");
  assert.equal(await user.text('[data-hint-for="megohm"]'), '0.2 MΩ以上 否');
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.writeFile(path.join(outputFolder, 'window-annual-low-voltage.png'), await session.screenshot());
  await session.pressKeys([KEYS.CONTROL, KEYS.ENTER]);

  await user.waitForUrl(/section=highVoltage/);
  await user.waitFor("!document.getElementById('annual-table-form').hidden");
  await session.pressKeys([KEYS.CONTROL, KEYS.ENTER]);
  await user.waitForUrl(/section=earthing/);
  await user.waitFor("!document.getElementById('annual-table-form').hidden");
  assert.equal(await session.executeScript(focusedId), 'earthing-e1-ohm');
  await session.pressKeys('25', [KEYS.CONTROL, KEYS.ENTER]);

  await user.waitForUrl(/section=relays/);
  await user.waitFor("!document.getElementById('annual-table-form').hidden");
  assert.equal(await session.executeScript(focusedId), 'relays-r1-measuredCurrentA');
  await session.pressKeys('0.21', [KEYS.ENTER], '0.2', [KEYS.ENTER], '0.18', [KEYS.ENTER], [KEYS.ARROW_DOWN], [KEYS.CONTROL, KEYS.ENTER]);
  await user.waitForUrl(/section=other/);

  const stored = (await user.readStore())[RECORD];
  assert.equal(stored.status, 'in_progress');
  assert.equal(stored.attendee, 'yamada');
  assert.deepEqual(stored.inspectionDate, { year: 2027, month: 3, day: 10, hour: 9, minute: 30 });
  assert.deepEqual([stored.lowVoltageInsulation[0].megohm, stored.lowVoltageInsulation[0].judgement], ['0.1', 'bad']);
  assert.deepEqual([stored.earthing[0].ohm, stored.earthing[0].judgement], ['25', 'good']);
  const relay = stored.relays[0];
  assert.deepEqual(
    [relay.setCurrentA, relay.measuredCurrentA, relay.timeAt130S, relay.timeAt400S, relay.tripTest, relay.judgement],
    ['0.2', '0.21', '0.2', '0.18', 'good', 'good'],
  );

  await user.open(`annual-inspection-menu.html?companyId=c1&siteId=s1&year=2027&v=${APP_VERSION}`);
  await user.shows('低圧絶縁抵抗「動力盤 P-1」: 0.1 MΩ が基準値 0.2 MΩ を下回っています');
  await session.deleteSession();
});
