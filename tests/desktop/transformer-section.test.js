// The transformer section in the window: the S/N selector is as wide as WebKitGTK draws
// its choice and arrow (a fixed width cut the letter off), and a single-phase
// transformer names its conductors R-N, N-T, T-R and N.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { USER } from '../support/fixtures.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const SITE = `${USER}/companies/c1/sites/s1`;
const transformer = (name, sortOrder, phase) => ({
  equipmentType: 'transformer',
  name,
  sortOrder,
  spec: { phase, capacity: 100, ratedAmps: 200 },
});
const DOCS = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0 },
  [`${SITE}/equipments/t3`]: transformer('動力', 0, '3Φ'),
  [`${SITE}/equipments/t1`]: transformer('電灯', 1, '1Φ'),
};
const SECTION = `inspection-section.html?companyId=c1&siteId=s1&month=2027-01&section=transformer&v=${APP_VERSION}`;

test('the S/N selector shows its choice whole, and a single-phase transformer names its conductors R-N, N-T, T-R and N', async (t) => {
  const home = await temporaryHome(t);
  const session = await startSession({ env: home.env });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.open(`monthly-inspection.html?v=${APP_VERSION}`);
  await user.writeDocs(DOCS);
  await user.open(SECTION);
  await user.waitFor("!document.getElementById('transformer-form').hidden");

  // The width the engine gives the selector when left to size it, against the one it has.
  const widths = await session.executeScript(`const select = document.querySelector('#transformer-panel-t3 [data-field="current-s-wire"]');
    const free = select.cloneNode(true);
    free.style.width = 'auto';
    free.style.minWidth = '0';
    free.style.position = 'absolute';
    document.body.appendChild(free);
    const needed = free.getBoundingClientRect().width;
    free.remove();
    return { needed, shown: select.getBoundingClientRect().width };`);
  assert.ok(widths.shown >= widths.needed - 0.5, `the selector has the width its choice needs: ${JSON.stringify(widths)}`);

  await user.click('#transformer-tabs [data-transformer-id="t1"]');
  const names = await session.executeScript(`const panel = document.getElementById('transformer-panel-t1');
    return [...panel.querySelectorAll('[data-conductor]')].map((label) => label.textContent);`);
  assert.deepEqual(names, ['R-N', 'N-T', 'T-R', 'R', 'N', 'T']);
  assert.equal(await session.executeScript("return document.querySelector('#transformer-panel-t1 select')"), null, 'no S to choose');
  await session.deleteSession();
});
