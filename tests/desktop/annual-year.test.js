// The year's annual inspections in the real window: from the home menu to the year list,
// its marks of the sites due this month and late, the keyboard's way to a site's annual
// menu and from there to its report.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { USER } from '../support/fixtures.js';
import { annualPath, annualRecord, sitePath } from '../support/annual.js';
import { startAtHome } from '../support/window.js';

const now = new Date();
const YEAR = String(now.getFullYear());
const MONTH = now.getMonth() + 1;

// The rows of company 甲社 (the sample's company is listed too).
const rows = async (user) =>
  (
    await user.session.executeScript(
      "return Array.from(document.querySelectorAll('#inspection-site-list > li:not([hidden])'), (item) => [item.querySelector('.inspection-site-title').textContent, item.querySelector('.annual-due-mark')?.textContent ?? ''])",
    )
  ).filter(([title]) => title.startsWith('甲社'));

const listShown = (user, label) =>
  user.waitFor(
    `document.getElementById('year-label').textContent === '${label}' && document.getElementById('status-msg').hidden && document.getElementById('inspection-site-list').dataset.reviewed === 'true'`,
  );

test('the home menu opens the year list, which marks what is due and late and opens a site and its report by keyboard', async (t) => {
  const home = await temporaryHome(t);
  const { user } = await startAtHome(home);
  await user.writeDocs({
    [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
    [sitePath('c1', 's1')]: { name: '本社工場', sortOrder: 0, annualInspectionMonth: MONTH },
    [sitePath('c1', 's2')]: { name: '倉庫', sortOrder: 1, annualInspectionMonth: MONTH },
    [annualPath('c1', 's2', YEAR)]: annualRecord(YEAR, { circuits: 3, notes: '倉庫の年次記事' }),
  });
  await user.open('home.html');
  await user.waitForHome();
  await user.click('a.menu-btn[href^="annual-inspections.html"]');
  await user.waitForUrl(/annual-inspections\.html/);
  await listShown(user, `${YEAR}年`);
  assert.deepEqual(await rows(user), [
    ['甲社 本社工場', '今月実施'],
    ['甲社 倉庫', ''],
  ]);
  await user.click('#year-prev-btn');
  await listShown(user, `${Number(YEAR) - 1}年`);
  assert.deepEqual(await rows(user), [
    ['甲社 本社工場', '期限超過'],
    ['甲社 倉庫', '期限超過'],
  ]);
  await user.click('#year-today-btn');
  await listShown(user, `${YEAR}年`);
  await user.type('#site-search', '倉庫\uE007');
  await user.waitForUrl(/annual-inspection-menu\.html\?companyId=c1&siteId=s2&year=/);
  // The menu's sections and review are drawn above the link once the record is read.
  await user.waitFor("!document.getElementById('review-panel').hidden", [], 'the menu to show its review');
  await user.click('#annual-print-link');
  await user.waitForUrl(/annual-report-print\.html/);
  await user.waitFor("document.body.dataset.reportState === 'shown'");
  assert.equal(await user.text('[data-block="notes"] .annual-lines'), '倉庫の年次記事');
  assert.equal(await user.session.executeScript("return document.querySelectorAll('#annual-pages > .annual-page').length"), 2);
});
