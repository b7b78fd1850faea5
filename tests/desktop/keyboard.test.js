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
import { APP_VERSION } from '../support/version.js';

const SITE = `${USER}/companies/c1/sites/s1`;
const focused = 'document.activeElement.id || document.activeElement.textContent.trim()';

test('the receiving panel typed by keys alone is stored, and Ctrl+Enter opens the transformers', async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home);
  await user.writeDocs({
    [`${USER}/companies/c1`]: { name: '窓口電機', sortOrder: 0 },
    [SITE]: { name: '本社', sortOrder: 0 },
  });
  await user.open(`inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=hv-panel&v=${APP_VERSION}`);
  await user.waitFor(`${focused} === 'hv-voltage-rs'`, [], 'the first field to take the focus');

  const { ENTER, CONTROL } = KEYS;
  await session.pressKeys(
    '6600',
    [ENTER],
    '6590',
    [ENTER],
    '6610',
    [ENTER],
    '12.5',
    [ENTER],
    '12.1',
    [ENTER],
    '12.8',
    [ENTER],
    '128',
    [ENTER],
    '98',
    [ENTER],
  );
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
  assert.deepEqual(
    [panel.voltage, panel.current.t.value, panel.power, panel.powerFactor],
    [{ rS: '6600', sT: '6590', tR: '6610' }, '12.8', '128', '98'],
  );
});

// The sample's site and transformer, as the first start wrote them.
async function sampleIds(user) {
  const store = await user.readStore();
  const site = Object.keys(store).find((key) => /\/sites\/[^/]+$/.test(key));
  const [, companyId, siteId] = site.match(/companies\/([^/]+)\/sites\/([^/]+)$/);
  const transformer = Object.keys(store).find((key) => key.startsWith(`${site}/equipments/`) && store[key].equipmentType === 'transformer');
  return { companyId, siteId, equipmentId: transformer.split('/').pop() };
}

// Where the focus is, and whether it shows whole inside the window.
const focusedPlace = `const node = document.activeElement; const box = node.getBoundingClientRect();
  return { name: node.id || node.name || node.tagName, tag: node.tagName, inView: box.top >= 0 && box.bottom <= window.innerHeight };`;

test('Enter on the inspector, site and transformer forms brings every next field into the window', async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home);
  const { companyId, siteId, equipmentId } = await sampleIds(user);
  const forms = [
    [`inspector-info.html?v=${APP_VERSION}`, 'inspector-company-name'],
    [`site-form.html?companyId=${companyId}&siteId=${siteId}&v=${APP_VERSION}`, 'site-name'],
    [`transformer-form.html?companyId=${companyId}&siteId=${siteId}&equipmentId=${equipmentId}&v=${APP_VERSION}`, 'equipment-name'],
  ];
  for (const [page, first] of forms) {
    await user.open(page);
    await user.waitFor(`document.activeElement.id === '${first}'`, [], `${first} to take the focus`);
    const outOfView = [];
    // Up to the form's end button, or its closing text area, where Enter is a new line.
    for (let place = await session.executeScript(focusedPlace), steps = 0; place.tag !== 'BUTTON' && place.tag !== 'TEXTAREA'; steps += 1) {
      assert.ok(steps < 60, `${page}: Enter reaches the end`);
      await session.pressKeys([KEYS.ENTER]);
      place = await session.executeScript(focusedPlace);
      if (!place.inView) outOfView.push(place.name);
    }
    assert.deepEqual(outOfView, [], `${page}: fields left below the window`);
  }
});

test('completed by the keyboard, the month puts the focus on the report, and Tab goes on from there', async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home);
  const { companyId, siteId } = await sampleIds(user);
  const today = new Date();
  const month = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}`;
  await user.open(`monthly-inspection-menu.html?companyId=${companyId}&siteId=${siteId}&month=${month}&v=${APP_VERSION}`);
  await user.waitFor("document.getElementById('inspection-status-note').textContent !== ''");
  await session.executeScript("document.getElementById('complete-btn').focus()");
  await session.pressKeys([KEYS.ENTER]);
  assert.equal((await user.dialogLook()).focused, '完了にする');
  await session.pressKeys([KEYS.ENTER]);
  await user.waitFor(
    "document.querySelector('dialog.app-dialog[open] .app-dialog-message')?.textContent === '今月の点検を完了として記録しました。'",
  );
  assert.equal((await user.dialogLook()).focused, '閉じる');
  await session.pressKeys([KEYS.ENTER]);
  await user.waitFor("document.querySelector('dialog.app-dialog') === null", [], 'the message to close');
  assert.deepEqual(await session.executeScript(focusedPlace), { name: 'print-report-btn', tag: 'A', inView: true });
  await session.pressKeys([KEYS.TAB]);
  const next = await session.executeScript(focusedPlace);
  assert.notEqual(next.tag, 'BODY', 'Tab finds the next control');
  await user.noEngineDialog();
});

test('点検間隔 stepped through with the arrow keys ticks the months only for 毎月 settled on', async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home);
  const { companyId, siteId } = await sampleIds(user);
  await user.open(`site-form.html?companyId=${companyId}&siteId=${siteId}&v=${APP_VERSION}`);
  await user.waitFor("document.activeElement.id === 'site-name'");
  const state =
    "return [document.getElementById('site-inspection-interval').value, document.querySelectorAll('input[name=\"site-monthly-month\"]:checked').length]";
  await session.executeScript(`const select = document.getElementById('site-inspection-interval'); select.value = '';
    document.querySelectorAll('input[name="site-monthly-month"]').forEach((box) => { box.checked = false; }); select.focus();`);
  // —, 毎月, 隔月: past 毎月 to 隔月, confirmed with Enter.
  await session.pressKeys([KEYS.ARROW_DOWN], [KEYS.ARROW_DOWN], [KEYS.ENTER]);
  assert.deepEqual(await session.executeScript(state), ['bimonthly', 0]);
  await session.executeScript("document.getElementById('site-inspection-interval').focus()");
  await session.pressKeys([KEYS.ARROW_UP]);
  assert.deepEqual(await session.executeScript(state), ['monthly', 0], 'not while stepping');
  await session.pressKeys([KEYS.TAB]);
  assert.deepEqual(await session.executeScript(state), ['monthly', 12]);
});

test("a number field's own check says what is wrong in Japanese", async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home);
  const { companyId, siteId } = await sampleIds(user);
  const page = `transformer-form.html?companyId=${companyId}&siteId=${siteId}&v=${APP_VERSION}`;
  await user.open(page);
  await user.waitFor("document.activeElement.id === 'equipment-name'");
  await user.type('#equipment-name', '2号');
  await user.type('#capacity', 'abc');
  await user.type('#manufacturing-year', '1800');
  await session.pressKeys([KEYS.CONTROL, KEYS.ENTER]);
  await user.waitFor("document.activeElement.id === 'capacity'", [], 'the check to stop at the capacity');
  assert.deepEqual(
    await session.executeScript("return ['capacity', 'manufacturing-year'].map((id) => document.getElementById(id).validationMessage)"),
    ['数値を入力してください。', '1900 以上の値を入力してください。'],
  );
  assert.match(await session.currentUrl(), /transformer-form\.html/, 'nothing saved, the form stays');
});
