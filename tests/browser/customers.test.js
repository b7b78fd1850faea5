// The customers list: rows, reordering by arrows and by drag and drop, collapsing,
// deletion, the menus, pick-site-company mode and every link.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG, USER, dropFromOutside, openWithData, recordDialogs } from '../support/fixtures.js';
import { putDamagedRows, readAllDocs, readRows, storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const C = `${USER}/companies`;
const DATA = {
  [`${C}/ca`]: { name: '<b>甲</b>電機', sortOrder: 0 },
  [`${C}/ca/sites/s1`]: {
    name: '第一工場',
    sortOrder: 0,
    addressPrefectureCity: '東京都',
    addressStreet: '1-1',
    contacts: [{ name: '佐藤', isPrimary: true }],
  },
  [`${C}/ca/sites/s2`]: { name: '第二工場', sortOrder: 1, address: '旧住所のみ', contacts: [], contactName: '鈴木' },
  [`${C}/ca/sites/s3`]: { name: '倉庫', sortOrder: 2 },
  [`${C}/ca/sites/s1/equipments/e1`]: { equipmentType: 'transformer', name: 'TR' },
  [`${C}/ca/sites/s1/monthlyInspections/2026-07`]: { month: '2026-07', status: 'completed' },
  [`${C}/cb`]: { name: '乙商事', sortOrder: 1 },
  [`${C}/cb/sites/s4`]: { name: '本店', sortOrder: 0 },
  [`${C}/cc`]: { name: '丙建設', sortOrder: 2 },
};

async function openCustomers(t, query = '', docs = DATA) {
  const opened = await withPage(t, openWithData(harness, docs));
  await watchStoreTransactions(opened.context);
  await opened.goto(`customers.html${query}`);
  await opened.page.waitForFunction(() => document.getElementById('status-msg').hidden);
  return opened;
}

const view = (page) =>
  page.$$eval('.company-group', (groups) =>
    groups.map((group) => [
      group.querySelector('.company-name').textContent,
      ...[...group.querySelectorAll('.site-item')].map((site) => site.querySelector('.site-name').textContent),
    ]),
  );

async function storedOrder(page) {
  const docs = await readAllDocs(page);
  const order = (prefix) =>
    Object.entries(docs)
      .filter(([path]) => new RegExp(`^${prefix}/[^/]+$`).test(path))
      .sort(([, a], [, b]) => a.sortOrder - b.sortOrder)
      .map(([path, data]) => [path.split('/').pop(), data.sortOrder]);
  return { companies: order(C), sitesOfA: order(`${C}/ca/sites`) };
}

// The status line hides once the first of several queued saves has finished, so the
// store must also have settled.
async function waitForSaves(page) {
  await page.waitForFunction(() => document.getElementById('status-msg').hidden);
  await storeSettled(page);
}

test('rows show names as text, site counts, meta lines and the links of each action', async (t) => {
  const opened = await openCustomers(t);
  const { page } = opened;
  assert.deepEqual(await view(page), [
    ['<b>甲</b>電機 （事業場 3件）', '第一工場', '第二工場', '倉庫'],
    ['乙商事 （事業場 1件）', '本店'],
    ['丙建設'],
  ]);
  assert.equal(await page.locator('.company-name b').count(), 0);
  assert.deepEqual(await page.$$eval('.site-meta', (lines) => lines.map((line) => line.textContent)), [
    '東京都 1-1 / 担当: 佐藤',
    '旧住所のみ / 担当: 鈴木',
  ]);
  assert.equal(await page.locator('.company-item').nth(2).locator('.company-site-count').count(), 0);
  const hrefs = [];
  page.on('request', (request) => {
    if (request.isNavigationRequest()) hrefs.push(new URL(request.url()).pathname + new URL(request.url()).search);
  });
  const visit = async (locator) => {
    await locator.click();
    await page.waitForURL((url) => !url.pathname.endsWith('/customers.html'));
    await page.goBack();
    await page.waitForFunction(() => document.getElementById('status-msg').hidden && document.querySelector('.company-item'));
  };
  await visit(page.locator('.site-item').first().locator('.desktop-actions [data-action="edit-site"]'));
  await visit(page.locator('.site-item').first().locator('.desktop-actions >> text=設備台帳編集'));
  await visit(page.locator('.company-item').first().locator('.company-desktop-actions [data-action="edit-company"]'));
  await visit(page.locator('.add-site-inline').first());
  await visit(page.locator('#add-company-btn'));
  assert.deepEqual(
    hrefs.filter((href) => !href.startsWith('/customers.html')),
    [
      `/site-form.html?companyId=ca&siteId=s1&v=${APP_VERSION}`,
      `/equipment-ledger.html?companyId=ca&siteId=s1&v=${APP_VERSION}`,
      `/company-form.html?id=ca&v=${APP_VERSION}`,
      `/site-form.html?companyId=ca&v=${APP_VERSION}`,
      `/company-form.html?v=${APP_VERSION}`,
    ],
  );
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
});

test('arrow moves persist and rewrite sortOrder to 0..n-1; arrows are disabled at the ends', async (t) => {
  const opened = await openCustomers(t, '', { ...DATA, [`${C}/cc`]: { name: '丙建設', sortOrder: 7 } });
  const { page } = opened;
  await page.click('#reorder-toggle');
  assert.equal(await page.textContent('#reorder-toggle'), '完了');
  assert.equal(await page.isDisabled('.company-item >> nth=0 >> [data-action="up"]'), true);
  assert.equal(await page.isDisabled('.company-item >> nth=2 >> [data-action="down"]'), true);
  await page.click('.company-item >> nth=2 >> [data-action="up"]');
  await page.click('.site-item >> nth=0 >> [data-action="down"]');
  await page.click('.site-item >> nth=1 >> [data-action="down"]');
  await waitForSaves(page);
  assert.deepEqual(await view(page), [
    ['<b>甲</b>電機 （事業場 3件）', '第二工場', '倉庫', '第一工場'],
    ['丙建設'],
    ['乙商事 （事業場 1件）', '本店'],
  ]);
  assert.deepEqual(await storedOrder(page), {
    companies: [
      ['ca', 0],
      ['cc', 1],
      ['cb', 2],
    ],
    sitesOfA: [
      ['s2', 0],
      ['s3', 1],
      ['s1', 2],
    ],
  });
  await page.reload();
  await page.waitForFunction(() => document.getElementById('status-msg').hidden);
  assert.deepEqual(
    (await view(page)).map((group) => group[0]),
    ['<b>甲</b>電機 （事業場 3件）', '丙建設', '乙商事 （事業場 1件）'],
  );
  const single = await openCustomers(t, '', { [`${C}/ca`]: { name: '甲', sortOrder: 0 } });
  await single.page.click('#reorder-toggle');
  assert.deepEqual(
    [await single.page.isDisabled('[data-action="up"]'), await single.page.isDisabled('[data-action="down"]')],
    [true, true],
  );
});

test('drag and drop moves companies and sites within their company; other drops, also from outside, change nothing', async (t) => {
  const opened = await openCustomers(t);
  const { page } = opened;
  await page.click('#reorder-toggle');
  await page.dragAndDrop('.company-item >> nth=2', '.company-item >> nth=0');
  await waitForSaves(page);
  assert.deepEqual(
    (await view(page)).map((group) => group[0]),
    ['丙建設', '<b>甲</b>電機 （事業場 3件）', '乙商事 （事業場 1件）'],
  );
  await page.dragAndDrop('.site-item:has-text("倉庫")', '.site-item:has-text("第一工場")');
  await waitForSaves(page);
  const before = await storedOrder(page);
  assert.deepEqual(before.sitesOfA, [
    ['s3', 0],
    ['s1', 1],
    ['s2', 2],
  ]);
  // A site onto another company's site, and a site onto a company: nothing moves, nothing is written.
  const docsBefore = await readAllDocs(page);
  // Neither does text or a file from outside dropped on a row after a drag.
  const shown = await view(page);
  await dropFromOutside(page, '.company-group:last-child .company-item');
  await dropFromOutside(page, '.site-item:last-child');
  assert.deepEqual(await view(page), shown);
  await page.dragAndDrop('.site-item:has-text("本店")', '.site-item:has-text("第二工場")');
  await page.dragAndDrop('.site-item:has-text("第二工場")', '.company-item >> nth=0');
  await page.dragAndDrop('.company-item >> nth=0', '.site-item:has-text("本店")');
  // A drop is handled as it happens: a write it began would be under way until the store settles.
  await storeSettled(page);
  assert.deepEqual(await readAllDocs(page), docsBefore);
  assert.deepEqual((await view(page))[1], ['<b>甲</b>電機 （事業場 3件）', '倉庫', '第一工場', '第二工場']);
});

test('quick successive moves are saved in the order they were made', async (t) => {
  const opened = await openCustomers(t);
  const { page } = opened;
  await page.click('#reorder-toggle');
  await page.evaluate(() => {
    for (let i = 0; i < 6; i += 1) document.querySelectorAll('.company-item [data-action="down"]')[0].click();
    document.querySelectorAll('.company-item [data-action="up"]')[2].click();
  });
  await waitForSaves(page);
  const shown = (await view(page)).map((group) => group[0].split(' ')[0]);
  const stored = (await storedOrder(page)).companies.map(([id]) => ({ ca: '<b>甲</b>電機', cb: '乙商事', cc: '丙建設' })[id]);
  assert.deepEqual(stored, shown);
});

test('a collapsed company shows expanded in reorder mode and collapsed again after 完了', async (t) => {
  const opened = await openCustomers(t);
  const { page } = opened;
  const panel = '.company-group >> nth=0 >> .company-sites-panel';
  await page.click('.company-item >> nth=0 >> .collapse-btn');
  assert.equal(await page.isHidden(panel), true);
  assert.equal(await page.getAttribute('.company-item >> nth=0 >> .collapse-btn', 'aria-expanded'), 'false');
  assert.equal(await page.textContent('.company-item >> nth=0 >> .collapse-btn'), '▶');
  await page.click('#reorder-toggle');
  assert.equal(await page.isVisible(panel), true);
  assert.equal(await page.locator('.add-site-inline').count(), 0);
  assert.equal(await page.isHidden('#add-company-btn'), true);
  await page.click('#reorder-toggle');
  assert.equal(await page.isHidden(panel), true);
});

test('deleting a company removes its sites and equipment in one batch; inspection records stay', async (t) => {
  const opened = await openCustomers(t);
  const { page } = opened;
  await page.click('.company-item >> nth=0 >> .company-desktop-actions >> text=削除');
  assert.equal(await page.isVisible(DIALOG.open), true);
  assert.equal(await page.textContent(DIALOG.message), '「<b>甲</b>電機」を削除しますか？');
  assert.equal(await page.textContent(`${DIALOG.message} b`), '<b>甲</b>電機');
  assert.equal(await page.textContent(DIALOG.warning), '配下の事業場 3 件もすべて削除されます。操作は取り消せません。');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.choice), 'cancel', 'キャンセル is the answer Enter gives');
  await page.click(DIALOG.answer('cancel'));
  const before = await readAllDocs(page);
  assert.equal(Object.keys(before).length, 9);
  await page.click('.company-item >> nth=0 >> .company-desktop-actions >> text=削除');
  // The store refuses the third row deletion: the user is told, and nothing is deleted.
  await page.evaluate(() => {
    const remove = IDBObjectStore.prototype.delete;
    let deletions = 0;
    window.restoreDelete = () => {
      IDBObjectStore.prototype.delete = remove;
    };
    IDBObjectStore.prototype.delete = function (...args) {
      if (this.name === 'docs' && ++deletions === 3) throw new DOMException('disk full', 'QuotaExceededError');
      return remove.apply(this, args);
    };
  });
  await page.click(DIALOG.answer('delete'));
  await page.waitForSelector(`${DIALOG.error}:not([hidden])`);
  assert.equal(await page.textContent(DIALOG.error), '削除に失敗しました。しばらくしてから再度お試しください。');
  await page.evaluate(() => window.restoreDelete());
  assert.deepEqual(await readAllDocs(page), before);
  await page.click(DIALOG.answer('delete'));
  await page.waitForSelector(DIALOG.open, { state: 'detached' });
  await waitForSaves(page);
  assert.deepEqual(Object.keys(await readAllDocs(page)).sort(), [
    `${C}/ca/sites/s1/monthlyInspections/2026-07`,
    `${C}/cb`,
    `${C}/cb/sites/s4`,
    `${C}/cc`,
  ]);
  assert.deepEqual(
    (await view(page)).map((group) => group[0]),
    ['乙商事 （事業場 1件）', '丙建設'],
  );
  await page.click('.site-item >> nth=0 >> .desktop-actions >> text=削除');
  assert.equal(
    await page.textContent(DIALOG.warning),
    'この事業場に紐づく設備台帳・年次点検の記録と点検の写真もすべて削除されます。操作は取り消せません。',
  );
  await page.mouse.click(5, 5);
  await page.waitForSelector(DIALOG.open, { state: 'detached' });
  await page.click('.company-item >> nth=1 >> .company-desktop-actions >> text=削除');
  assert.equal(await page.textContent(DIALOG.warning), '操作は取り消せません。');
});

test('below 768 px the compact menus replace the button rows and open one at a time', async (t) => {
  const opened = await openCustomers(t);
  const { page } = opened;
  await page.setViewportSize({ width: 600, height: 800 });
  assert.equal(await page.isHidden('.company-desktop-actions >> nth=0'), true);
  const menu = (n) => page.locator('.company-item').nth(n).locator('[data-action="menu"]');
  const openMenus = () => page.locator('.action-menu-dropdown.open').count();
  await menu(0).click();
  assert.equal(await openMenus(), 1);
  await menu(1).click();
  assert.equal(await openMenus(), 1);
  await menu(1).click();
  assert.equal(await openMenus(), 0);
  await menu(0).click();
  await page.click('main', { position: { x: 5, y: 5 } });
  assert.equal(await openMenus(), 0);
  await menu(0).click();
  await page.locator('.company-item').nth(0).locator('.action-menu-dropdown >> text=事業場を追加').click();
  await page.waitForURL(/site-form\.html\?companyId=ca&v=0\.1\.0$/);
});

test('pick-site-company mode from the monthly list carries the flow to the site form and back', async (t) => {
  const opened = await openCustomers(t, `?pickSiteCompany=1&returnTo=monthly-inspection&month=2025-04&v=${APP_VERSION}`);
  const { page } = opened;
  assert.deepEqual(
    await page.evaluate(() => [
      document.body.classList.contains('pick-site-company-mode'),
      document.getElementById('pick-site-company-hint').hidden,
      document.getElementById('reorder-toggle').hidden,
      document.getElementById('add-company-btn').textContent,
      document.getElementById('back-link').getAttribute('href'),
      document.querySelector('.add-site-inline').textContent,
    ]),
    [
      true,
      false,
      true,
      '＋ 新たな設置者（企業）を追加',
      `monthly-inspection.html?month=2025-04&v=${APP_VERSION}`,
      '＋ この設置者に事業場を追加',
    ],
  );
  await page.click('.site-item >> nth=0 >> .desktop-actions [data-action="edit-site"]');
  await page.waitForURL((url) => url.search === `?companyId=ca&siteId=s1&returnTo=monthly-inspection&month=2025-04&v=${APP_VERSION}`);
  await page.goBack();
  await page.waitForSelector('.add-site-inline');
  await page.click('#add-company-btn');
  await page.waitForURL(
    (url) => url.pathname + url.search === `/company-form.html?next=add-site&returnTo=monthly-inspection&month=2025-04&v=${APP_VERSION}`,
  );
});

test('from the monthly list a user picks a company, adds a site and finds it in the list', async (t) => {
  const now = new Date();
  const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
  const opened = await withPage(t, openWithData(harness, { [`${C}/cb`]: { name: '乙商事', sortOrder: 0 } }));
  const { page } = opened;
  await recordDialogs(page);
  await opened.goto('monthly-inspection.html');
  await page.click('#add-site-from-list-btn');
  await page.click('#add-site-choice-existing-company');
  await page.waitForURL(/customers\.html\?pickSiteCompany=1/);
  await page.click('.add-site-inline');
  await page.waitForURL(/site-form\.html/);
  await page.waitForFunction(() => document.getElementById('company-label').textContent === '設置者: 乙商事');
  await page.fill('#site-name', '新倉庫');
  await page.click('#done-btn');
  await page.waitForURL((url) => url.pathname === '/monthly-inspection.html');
  await page.waitForSelector('.inspection-site-item');
  assert.deepEqual(await page.$$eval('.inspection-site-title', (titles) => titles.map((title) => title.textContent)), ['乙商事 新倉庫']);
  assert.equal(new URL(page.url()).searchParams.get('month'), null, `the list shows ${month}, the current month`);
});

test('from the home page a user registers a company with a site and a contact and finds it in the monthly list', async (t) => {
  const opened = await withPage(t, openWithData(harness, {}));
  const { page } = opened;
  await recordDialogs(page);
  await opened.goto(`home.html?v=${APP_VERSION}`);
  await page.click('text=顧客管理');
  await page.waitForSelector('#empty-state:not([hidden])');
  await page.click('#add-company-btn');
  await page.fill('#company-name', '新規電機');
  await page.click('#save-btn');
  await page.waitForURL(/\/customers\.html/);
  await page.click('.add-site-inline');
  await page.waitForURL(/site-form\.html/);
  await page.waitForFunction(() => document.getElementById('company-label').textContent === '設置者: 新規電機');
  await page.fill('#site-name', '本社工場');
  await page.click('#site-contact-add-btn');
  await page.keyboard.type('高橋');
  await page.click('#done-btn');
  await page.waitForURL(/\/customers\.html$/);
  await page.waitForSelector('.site-item');
  assert.equal(await page.textContent('.site-meta'), '担当: 高橋');
  await page.click('#back-link');
  await page.waitForURL(/home\.html/);
  await page.click('text=月次点検');
  await page.waitForSelector('.inspection-site-item');
  assert.deepEqual(await page.$$eval('.inspection-site-title', (titles) => titles.map((title) => title.textContent)), [
    '新規電機 本社工場',
  ]);
  assert.deepEqual(opened.errors, []);
});

test('damaged company and site records are listed as unreadable without actions and are never written', async (t) => {
  const damaged = { [`${C}/cx`]: null, [`${C}/ca/sites/s5`]: undefined };
  const opened = await withPage(t, openWithData(harness, { ...DATA, [`${C}/cx/sites/s9`]: { name: '離れ', sortOrder: 0 } }));
  const { page } = opened;
  await putDamagedRows(page, damaged);
  const before = await readRows(page, Object.keys(damaged));
  await watchStoreTransactions(opened.context);
  await opened.goto('customers.html');
  await page.waitForFunction(() => document.getElementById('status-msg').hidden);
  const actionsOf = (css) =>
    page.$$eval(css, (rows) =>
      rows.map((row) => [
        row.querySelector('.company-name, .site-name').textContent,
        [...row.querySelectorAll('[data-action]')].map((control) => control.dataset.action).filter((action) => action !== 'toggle-collapse')
          .length,
      ]),
    );
  const companies = await actionsOf('.company-item');
  assert.deepEqual(
    companies.find(([name]) => name.startsWith('（読み込めない記録）')),
    ['（読み込めない記録） （事業場 1件）', 0],
  );
  assert.ok(
    companies.filter(([name]) => !name.startsWith('（')).every(([, count]) => count > 0),
    'sound companies keep their actions',
  );
  const sites = await actionsOf('.site-item');
  assert.deepEqual(
    sites
      .filter(([, count]) => count === 0)
      .map(([name]) => name)
      .sort(),
    ['離れ', '（読み込めない記録）'],
  );
  const addButtons = await page.$$eval('.company-group', (groups) =>
    groups.map((group) => [
      group.querySelector('.company-name').textContent.startsWith('（'),
      group.querySelectorAll('.add-site-inline').length,
    ]),
  );
  assert.deepEqual(
    addButtons.filter(([unreadable]) => unreadable),
    [[true, 0]],
  );

  // Reordering the sound entries around them writes nothing to them.
  await page.click('#reorder-toggle');
  await page.click('.company-group >> nth=0 >> .company-item [data-action="down"]');
  await page.click('.site-item:has-text("倉庫") [data-action="up"]');
  await waitForSaves(page);
  assert.deepEqual(await readRows(page, Object.keys(damaged)), before);
  const order = await readRows(
    page,
    ['s1', 's2', 's3'].map((id) => `${C}/ca/sites/${id}`),
  );
  assert.deepEqual(
    Object.values(order).map((row) => row.data.sortOrder),
    [0, 2, 1],
  );
});
