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
  await opened.context.route((url) => url.pathname.endsWith('.html') && url.search !== '', async (route) => {
    const url = new URL(route.request().url());
    await route.fulfill({ response: await route.fetch({ url: url.origin + url.pathname }) });
  });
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
