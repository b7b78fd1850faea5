// The whole program in the real window, as a user goes through it: registering, a whole
// month, completion, the report and its edit links; then a restart that finds it all.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const form = 'form:not([hidden])';

async function fill(user, css, text) {
  await user.set(css, '');
  await user.type(css, text);
}

async function nextSection(user, section) {
  await user.click(`${form} [data-save-navigate="next"]`);
  await user.waitForUrl(new RegExp(`section=${section}`));
  await user.waitFor(`!!document.querySelector('${form}')`);
}

test('a user registers everything, enters a month, completes and prints it; a restart finds it all', async (t) => {
  const home = await temporaryHome(t);
  let ids;
  let month;
  const session = await startSession({ env: home.env });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.ready();
  // The synchronous version check ran before the page and remembered the version.
  assert.deepEqual(await session.executeScript('return [window.APP_VERSION, localStorage.getItem("sorel_app_version_pavo_beta")]'), [
    APP_VERSION,
    APP_VERSION,
  ]);
  await user.start();

  await user.click('a[href^="inspector-info.html"]');
  await user.waitForUrl(/inspector-info\.html/);
  await user.waitFor("document.getElementById('inspector-company-name').value !== ''");
  await fill(user, '#inspector-company-name', '窓口電気保安');
  await fill(user, '#inspector-name', '窓 太郎');
  await user.click('#save-btn');
  await user.waitForHome();

  await user.click('a[href^="customers.html"]');
  await user.waitForUrl(/customers\.html/);
  await user.click('#add-company-btn');
  await user.waitForUrl(/company-form\.html/);
  await user.type('#company-name', '窓口株式会社');
  await user.click('#save-btn');
  await user.waitForUrl(/customers\.html/);
  await user.waitFor("document.querySelectorAll('.company-group').length === 2");
  await user.click('.company-group:last-child .add-site-inline');
  await user.waitForUrl(/site-form\.html/);
  await user.waitFor("document.getElementById('company-label').textContent === '設置者: 窓口株式会社'");
  await user.type('#site-name', '窓口工場');
  await user.click('#site-contact-add-btn');
  await user.type('.site-contact-card [data-field="name"]', '窓口 花子');
  await user.waitFor("document.getElementById('autosave-status').textContent === '保存済み' && location.search.includes('siteId=')");
  const search = await session.executeScript('return location.search');
  ids = Object.fromEntries(new URLSearchParams(search));
  await user.click('#done-btn');
  await user.waitForUrl(/customers\.html$/);

  await user.click(`.site-item[data-id="${ids.siteId}"] [data-action="ledger-site"]`);
  await user.waitForUrl(/equipment-ledger\.html/);
  await user.click('.company-group:first-child .add-site-inline');
  await user.waitForUrl(/transformer-form\.html/);
  await user.type('#equipment-name', '窓1号変圧器');
  await user.type('#equipment-short-name', '窓①');
  await user.type('#capacity', '120');
  await user.type('#rated-amps', '200');
  await user.click('#save-btn');
  await user.waitForUrl(/equipment-ledger\.html/);

  await user.open(`monthly-inspection.html?v=${APP_VERSION}`);
  await user.waitFor("document.getElementById('status-msg').hidden");
  await user.click(`.inspection-site-link[href*="siteId=${ids.siteId}"]`);
  await user.waitForUrl(/monthly-inspection-menu\.html/);
  month = new URLSearchParams(await session.executeScript('return location.search')).get('month');
  await user.click('#section-menu .menu-btn:first-child');
  await user.waitForUrl(/section=datetime/);
  await user.waitFor(`!!document.querySelector('${form}')`);
  await user.set('#inspection-date', `${month}-10`);
  await user.type('#inspection-time-hour', '9');
  await user.type('#inspection-time-minute', '15');
  await user.click('input[name="weather"][value="曇"]');
  await user.type('#outdoor-temp', '12.5');
  await nextSection(user, 'meter-reading');
  await user.type('#this-confirmed-energy', '5000');
  await user.type('#this-confirmed-demand', '40');
  await nextSection(user, 'hv-panel');
  await user.type('#hv-voltage-rs', '6.6');
  await nextSection(user, 'transformer');
  await user.type('.transformer-tab-panel.active [data-field="current-r"]', '50');
  assert.equal(await user.text('.transformer-tab-panel.active [data-field="load-percent"]'), '25.0 ％');
  await nextSection(user, 'points');
  await user.set('#points-bulk-value', '〇');
  await user.click('#points-bulk-apply-btn');
  await nextSection(user, 'notes');
  await user.type('#notes-body', '窓口で点検');
  // The customer's answers to the interview: nothing to report.
  for (const question of ['noise', 'outage', 'breakerTrip', 'changes']) await user.click(`input[name="interview-${question}"][value="no"]`);
  await user.click(`${form} [data-save-navigate="menu"]`);
  await user.waitForUrl(/monthly-inspection-menu\.html/);
  await user.waitFor("document.querySelectorAll('.menu-btn-status.saved').length === 6");

  // Completion asks, then tells, in the program's own dialog (never the engine's, whose
  // title is the page's address and whose answers are English), titled with its name.
  await user.click('#complete-btn');
  const title = 'ベルモラ電気管理 体験版';
  assert.deepEqual(await user.dialogLook(), {
    title,
    heading: null,
    message: '今月の点検を完了として記録しますか？',
    buttons: ['キャンセル', '完了にする'],
    focused: '完了にする',
  });
  assert.equal(await user.dialog('accept'), '今月の点検を完了として記録しますか？');
  assert.deepEqual(await user.dialogLook(), {
    title,
    heading: null,
    message: '今月の点検を完了として記録しました。',
    buttons: ['閉じる'],
    focused: '閉じる',
  });
  assert.equal(await user.dialog('accept'), '今月の点検を完了として記録しました。');
  assert.equal(await user.text('#inspection-status-note'), '進捗: [済]');

  // The report fetches its template and shows the month.
  await user.click('#print-report-btn');
  await user.waitForUrl(/monthly-report-print\.html/);
  await user.waitFor("!!document.querySelector('.waffle')");
  assert.equal(await user.text('[data-field="companySiteLine"]'), '窓口株式会社\u3000窓口工場\u3000御中');
  assert.equal(await user.text('[data-field="managementOffice"]'), '窓口電気保安');
  assert.equal(await user.text('[data-field="transformer-17-label"]'), '窓①');
  assert.equal(await user.text('[data-field="transformer-17-load"]'), '25.0');
  assert.equal(await user.text('[data-field="noteLine-0"]'), '問診: 異常なし');
  assert.equal(await user.text('[data-field="noteLine-1"]'), '窓口で点検');

  // An edit link leads to the notes and back to the report; the month is completed, so
  // the change is a correction, made with its reason.
  await user.click('[data-field="noteLine-1"]');
  await user.waitForUrl(/section=notes.*returnTo=print/);
  // The form takes input once it shows the stored notes.
  await user.waitFor("document.getElementById('notes-body').value === '窓口で点検'");
  await user.type('#notes-body', '。追記');
  await user.waitFor("document.getElementById('correction-reason') !== null", [], 'the reason asked');
  await user.type('#correction-reason', '書き漏れ');
  await user.click('dialog.app-dialog[open] [data-choice="ok"]');
  await user.click(`${form} [data-save-navigate="menu"]`);
  await user.waitForUrl(/monthly-report-print\.html/);
  await user.waitFor("document.querySelector('[data-field=\"noteLine-1\"]')?.textContent === '窓口で点検。追記'");
  assert.match(await user.text('[data-field="correctionMark"]'), /^訂正 1（\d{4}\/\d{2}\/\d{2}）$/);
  await session.deleteSession();
  await session.stop();

  const again = await startSession({ env: home.env });
  home.atEnd(() => again.stop());
  const later = windowUser(again);
  await later.ready();
  await later.open(`monthly-report-print.html?companyId=${ids.companyId}&siteId=${ids.siteId}&month=${month}&v=${APP_VERSION}`);
  await later.waitFor("!!document.querySelector('.waffle')");
  const slots = await again.executeScript(
    `return Object.fromEntries([...document.querySelectorAll('[data-field]')].map((cell) => [cell.dataset.field, cell.textContent]))`,
  );
  assert.equal(slots.inspectorName, '窓 太郎');
  assert.equal(slots.weather, '曇');
  assert.equal(slots.outdoorTemp, '12.5');
  assert.match(slots.inspectionDateTime, /9:15$/);
  assert.equal(slots.hvValRS, '6.6');
  assert.equal(slots['transformer-17-cR'], '50');
  assert.equal(slots.equipmentCapacity, '120');
  assert.equal(slots['point-0'], '〇');
  assert.equal(slots['noteLine-1'], '窓口で点検。追記');
  const store = await later.readStore();
  const site = store[`users/local-user/companies/${ids.companyId}/sites/${ids.siteId}`];
  assert.deepEqual(site.contacts, [{ name: '窓口 花子', title: '', phone: '', isPrimary: true }]);
  const record = store[`users/local-user/companies/${ids.companyId}/sites/${ids.siteId}/monthlyInspections/${month}`];
  assert.equal(record.status, 'completed');
  assert.deepEqual(
    record.revisions.map(({ section, field, from, to, reason }) => [section, field, from, to, reason]),
    [['notes', '記事内容', '窓口で点検', '窓口で点検。追記', '書き漏れ']],
  );
  assert.equal(record.sections.meterReading.thisTime.confirmed.energy, '5000');
  assert.equal(
    Object.keys(store).filter((path) => /^users\/local-user\/companies\/[^/]+$/.test(path)).length,
    2,
    'the sample was not written again',
  );
  await again.deleteSession();
});
