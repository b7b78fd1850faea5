// A section typed through in the real window by keys alone: the focus starts in its first
// field, Enter moves on without leaving, Ctrl+Enter saves and opens the next section.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { USER } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { KEYS } from '../support/webdriver.js';
import { startAtHome } from '../support/window.js';

const SITE = `${USER}/companies/c1/sites/s1`;
const focused = "document.activeElement.id || document.activeElement.textContent.trim()";

test('the receiving panel typed by keys alone is stored, and Ctrl+Enter opens the transformers', async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home);
  await user.writeDocs({
    [`${USER}/companies/c1`]: { name: '窓口電機', sortOrder: 0 },
    [SITE]: { name: '本社', sortOrder: 0 },
  });
  await user.open('inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=hv-panel&v=0.1.0');
  await user.waitFor(`${focused} === 'hv-voltage-rs'`, [], 'the first field to take the focus');

  const { ENTER, CONTROL } = KEYS;
  await session.pressKeys('6600', [ENTER], '6590', [ENTER], '6610', [ENTER], '12.5', [ENTER], '12.1', [ENTER], '12.8', [ENTER],
    '128', [ENTER], '98', [ENTER]);
  assert.equal(await session.executeScript(`return ${focused}`), 'hv-not-applicable');
  assert.match(await session.currentUrl(), /section=hv-panel/, 'Enter never left the section');
  await session.pressKeys([ENTER]);
  assert.equal(await session.executeScript(`return ${focused}`), '次へ（変圧器）');
  await session.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.writeFile(path.join(outputFolder, 'window-keyboard-panel.png'), await session.screenshot());

  await session.pressKeys([CONTROL, ENTER]);
  await user.waitForUrl(/section=transformer/);
  const panel = (await user.readStore())[`${SITE}/monthlyInspections/2026-07`].sections.hvPanel;
  assert.deepEqual([panel.voltage, panel.current.t.value, panel.power, panel.powerFactor],
    [{ rS: '6600', sT: '6590', tR: '6610' }, '12.8', '128', '98']);
});
