// Addresses a user could be handed or mistype: malformed escapes, ids that try to reach
// other documents, months that are no month. Each page says what it says for an unknown
// id (or opens the monthly list), throws nothing and writes nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, recordDialogs, waitForDialogs } from '../support/fixtures.js';
import { readAllDocs } from '../support/store.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const DATA = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社', sortOrder: 0 },
  [`${SITE}/equipments/e1`]: { equipmentType: 'transformer', name: 'TR', sortOrder: 0, spec: {} },
};

// Opens the address on the data, waits until `settled(page, dialogs, path)` (`path` the
// address's page), and returns the dialogs, the page errors and the store before and after.
async function visit(t, address, settled) {
  const opened = await withPage(t, openWithData(harness, DATA));
  const dialogs = await recordDialogs(opened.page);
  const before = await readAllDocs(opened.page);
  // The loopback server's HTTP parser refuses a malformed escape before any page sees
  // it (the window's own scheme passes it on): the page is fetched without its query,
  // with its real headers, while the document keeps the address as given.
  await opened.context.route(
    (url) => url.pathname.endsWith('.html') && url.search !== '',
    async (route) => {
      const url = new URL(route.request().url());
      await route.fulfill({ response: await route.fetch({ url: url.origin + url.pathname }) });
    },
  );
  await opened.goto(address);
  await settled(opened.page, dialogs, `/${address.split('?')[0]}`);
  await opened.page.waitForLoadState();
  return { dialogs, errors: [...opened.errors], before, after: await readAllDocs(opened.page) };
}

// The page's message, then the page it leads back to.
async function aDialog(page, dialogs, path) {
  await waitForDialogs(page, dialogs, 1);
  await page.waitForURL((url) => url.pathname !== path);
}

test('malformed escapes and ids holding "/" get the page\'s not-found message; nothing throws or is written', async (t) => {
  const cases = [
    ['company-form.html?id=%', '企業が見つかりません。'],
    ['company-form.html?id=%E3%81', '企業が見つかりません。'],
    ['site-form.html?companyId=%zz&siteId=s1', '企業が見つかりません。'],
    ['company-form.html?id=c1/sites/s1', '企業が見つかりません。'],
    ['site-form.html?companyId=c1&siteId=s1/equipments/e1', '事業場が見つかりません。'],
    ['equipment-ledger.html?companyId=c1/sites/s1&siteId=s1', '企業が見つかりません。'],
    ['monthly-inspection-menu.html?companyId=c1&siteId=%&month=2026-07', '事業場が見つかりません。'],
  ];
  for (const [address, message] of cases) {
    const { dialogs, errors, before, after } = await visit(t, address, aDialog);
    assert.deepEqual(dialogs[0], ['alert', message], address);
    assert.deepEqual(errors, [], address);
    assert.deepEqual(after, before, address);
  }
});

test('a section or menu with a month that is no month key opens the monthly list and writes nothing', async (t) => {
  const months = ['2024-13', '0000-00', '2026-7', '<b>2026-07</b>', '9'.repeat(6000)];
  for (const page of ['inspection-section.html?section=notes&', 'monthly-inspection-menu.html?']) {
    for (const month of months) {
      const address = `${page}companyId=c1&siteId=s1&month=${encodeURIComponent(month)}`;
      const { errors, before, after } = await visit(t, address, (opened) => opened.waitForURL(/monthly-inspection\.html/));
      assert.deepEqual(errors, [], address.slice(0, 80));
      assert.deepEqual(after, before, address.slice(0, 80));
    }
  }
});

// Half of a character pair (U+D800 alone), as a paste or another program can bring it;
// written by the page itself, so that nothing on the way makes it whole.
const LONE = '\uD800';
const writeWithLone = (page, entries) =>
  page.evaluate(
    async ([list, lone]) => {
      const db = firebase.firestore();
      for (const [path, data] of list)
        await db.doc(path.replaceAll('{lone}', lone)).set(JSON.parse(JSON.stringify(data).replaceAll('{lone}', lone)));
    },
    [entries, LONE],
  );

// Each list opens, from Enter in its search, the page of the first match: [list, the page it opens].
const LISTS = [
  ['customers.html', /\/site-form\.html\?companyId=c1&siteId=s1&q=%E6%9C%AC%E7%A4%BE%EF%BF%BD&v=0\.1\.0$/],
  [
    'monthly-inspection.html?month=2026-07',
    /\/monthly-inspection-menu\.html\?companyId=c1&siteId=s1&month=2026-07&v=0\.1\.0&q=%E6%9C%AC%E7%A4%BE%EF%BF%BD$/,
  ],
];

test('a search holding half a character pair opens its match with Enter on both lists', async (t) => {
  for (const [list, opens] of LISTS) {
    const opened = await withPage(
      t,
      openWithData(
        harness,
        { [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 } },
        { now: new Date('2026-07-10T10:00:00+09:00') },
      ),
    );
    await writeWithLone(opened.page, [[`${USER}/companies/c1/sites/s1`, { name: '本社{lone}', sortOrder: 0 }]]);
    await opened.goto(list);
    await opened.page.waitForSelector('#site-search-count:not([hidden])');
    await opened.page.evaluate((lone) => {
      const input = document.getElementById('site-search');
      input.value = '本社' + lone;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.focus();
    }, LONE);
    await opened.page.keyboard.press('Enter');
    await opened.page.waitForURL(opens);
    assert.deepEqual(opened.errors, [], list);
  }
});

test('a stored company or site whose id holds half a character pair hides no row of either list and opens as not found', async (t) => {
  const docs = [
    [`${USER}/companies/c1`, { name: '甲電機', sortOrder: 0 }],
    [`${USER}/companies/c1/sites/s1`, { name: '一号', sortOrder: 0 }],
    [`${USER}/companies/c{lone}`, { name: '乙電機', sortOrder: 1 }],
    [`${USER}/companies/c{lone}/sites/s{lone}`, { name: '二号', sortOrder: 0 }],
    [`${USER}/companies/c3`, { name: '丙電機', sortOrder: 2 }],
    [`${USER}/companies/c3/sites/s3`, { name: '三号', sortOrder: 0 }],
  ];
  const opened = await withPage(t, openWithData(harness, {}, { now: new Date('2026-07-10T10:00:00+09:00') }));
  const { page } = opened;
  await writeWithLone(page, docs);
  const dialogs = await recordDialogs(page);

  await opened.goto('monthly-inspection.html?month=2026-07');
  await page.waitForSelector('.inspection-site-item');
  assert.deepEqual(await page.$$eval('.inspection-site-title', (nodes) => nodes.map((node) => node.textContent)), [
    '乙電機 二号',
    '甲電機 一号',
    '丙電機 三号',
  ]);
  await page.click('.inspection-site-title:has-text("二号")');
  await waitForDialogs(page, dialogs, 1);
  assert.deepEqual(dialogs[0], ['alert', '企業が見つかりません。']);

  await opened.goto('customers.html');
  await page.waitForSelector('.company-group');
  assert.deepEqual(await page.$$eval('.company-group .company-name', (nodes) => nodes.map((node) => node.firstChild.textContent)), [
    '甲電機',
    '乙電機',
    '丙電機',
  ]);
  await page.click('.company-group >> nth=1 >> [data-action="edit-company"]:visible');
  await waitForDialogs(page, dialogs, 2);
  assert.deepEqual(dialogs[1], ['alert', '企業が見つかりません。']);
  await page.waitForURL(/\/customers\.html/);
  assert.deepEqual(opened.errors, []);
});
