// The search of the two lists in the real window, by keys: "/" reaches it, the rows a
// query keeps and the count line, Enter opens the first match and the way back shows the
// list as it was left; on the monthly list with the status filter.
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

const C = `${USER}/companies`;
// The list opens on months near this one only.
const today = new Date();
const MONTH = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}`;
const shownSites = `[...document.querySelectorAll('.site-item, .inspection-site-item')]
  .filter((item) => item.checkVisibility()).map((item) => item.textContent.includes('倉庫') ? '倉庫' : '工場')`;
const view = `return { sites: ${shownSites}, count: document.getElementById('site-search-count').textContent,
  query: document.getElementById('site-search').value }`;

test('both lists in the window search by keys and come back with their filter', async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home);
  // The office of the test alone, in place of the sample the first start wrote.
  const office = {
    [`${C}/c1`]: { name: 'ひまわり電機', sortOrder: 0 },
    [`${C}/c1/sites/s1`]: { name: '本社工場', sortOrder: 0, customerNumber: 'Ｃ－１２３４５６' },
    [`${C}/c1/sites/s2`]: { name: '第二倉庫', sortOrder: 1, customerNumber: 'C-777' },
    [`${C}/c1/sites/s2/monthlyInspections/${MONTH}`]: { month: MONTH, status: 'in_progress' },
  };
  assert.equal(
    await session.executeAsyncScript(
      `const [documents, done] = arguments;
    LocalDb.replaceAll(documents, [{ key: 'demoSeeded', value: true }]).then(() => done('replaced'), (error) => done(String(error)));`,
      [Object.entries(office).map(([path, data]) => ({ path, data }))],
    ),
    'replaced',
  );
  const listShown = `document.getElementById('status-msg').hidden && document.querySelectorAll('.site-item, .inspection-site-item').length === 2`;

  await user.open(`customers.html?v=${APP_VERSION}`);
  await user.waitFor(listShown);
  await user.click('h1');
  await session.pressKeys('/', 'c-123');
  assert.deepEqual(await session.executeScript(view), { sites: ['工場'], count: '企業 1社 / 全1社・事業場 1件 / 全2件', query: 'c-123' });
  await session.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.writeFile(path.join(outputFolder, 'window-site-search.png'), await session.screenshot());
  await session.pressKeys([KEYS.ENTER]);
  await user.waitForUrl(/site-form\.html\?.*siteId=s1.*q=c-123/);
  await user.waitFor(`document.getElementById('site-name').value === '本社工場'`);
  await user.click('#back-link');
  await user.waitForUrl(/customers\.html/);
  await user.waitFor(listShown);
  assert.deepEqual(await session.executeScript(view), { sites: ['工場'], count: '企業 1社 / 全1社・事業場 1件 / 全2件', query: 'c-123' });

  await user.open(`monthly-inspection.html?v=${APP_VERSION}&month=${MONTH}`);
  await user.waitFor(listShown);
  await user.click('#status-filter [data-status="in_progress"]');
  assert.deepEqual(await session.executeScript(view), { sites: ['倉庫'], count: '事業場 1件 / 全2件', query: '' });
  await session.pressKeys('/', 'zzz');
  await user.waitFor(`!document.getElementById('site-search-empty').hidden`, [], 'the no-match box');
  await session.pressKeys([KEYS.ESCAPE], '777', [KEYS.ENTER]);
  await user.waitForUrl(/monthly-inspection-menu\.html\?.*siteId=s2/);
  assert.match(await session.currentUrl(), /q=777&status=in_progress/);
  await user.click('#back-link');
  await user.waitForUrl(/monthly-inspection\.html/);
  await user.waitFor(listShown);
  assert.deepEqual(await session.executeScript(view), { sites: ['倉庫'], count: '事業場 1件 / 全2件', query: '777' });
});
