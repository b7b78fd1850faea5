// Finding a site on the customers list and the monthly list: the matching rule on its
// own, a table of queries on both lists with their count lines, the keys, the query and
// the status filter kept in the address and on the way back, and no reordering while a
// search hides rows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { INSPECTION_STORE_SCRIPTS, USER, openWithData } from '../support/fixtures.js';
import { readAllDocs, storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION, SET_PAGE_VERSION } from '../support/version.js';

const harness = useBrowser();
const NOW = new Date('2026-07-20T10:00:00+09:00');
const C = `${USER}/companies`;
const ALL = ['s1', 's2', 's3', 's4', 's5'];

// Names in hiragana, katakana and half-width katakana, full-width letters and digits, an
// older single address, the site numbers, a company named in markup and one without sites.
const DATA = {
  [`${C}/ca`]: { name: 'ひまわり電機', sortOrder: 0 },
  [`${C}/ca/sites/s1`]: {
    name: '本社工場',
    sortOrder: 0,
    addressPrefectureCity: '東京都千代田区丸の内',
    addressStreet: '1-1-1',
    customerNumber: 'C-123456',
    meterNumber: 'M-7788',
  },
  [`${C}/ca/sites/s2`]: { name: 'ＡＢＣ倉庫', sortOrder: 1, address: '大阪府大阪市北区梅田２－３', poleNumber: '東電柱Ｎｏ．９９' },
  [`${C}/ca/sites/s1/monthlyInspections/2026-07`]: { month: '2026-07', status: 'completed' },
  [`${C}/cb`]: { name: 'カタカナ商事', sortOrder: 1 },
  [`${C}/cb/sites/s3`]: { name: 'さくら店舗', sortOrder: 0, addressPrefectureCity: '神奈川県横浜市' },
  [`${C}/cb/sites/s3/monthlyInspections/2026-07`]: { month: '2026-07', status: 'in_progress' },
  [`${C}/cb/sites/s4`]: { name: 'ﾐﾄﾞﾘ事務所', sortOrder: 1 },
  [`${C}/cc`]: { name: '<b>x</b>商会', sortOrder: 2 },
  [`${C}/cc/sites/s5`]: { name: '第一工場', sortOrder: 0 },
  [`${C}/cd`]: { name: '丙建設', sortOrder: 3 },
};

// [what, query, sites shown]; the same on both lists.
const QUERIES = [
  ['hiragana finds katakana', 'かたかな', ['s3', 's4']],
  ['katakana finds hiragana', 'ヒマワリ', ['s1', 's2']],
  ['half-width katakana stored', 'みどり', ['s4']],
  ['half-width katakana typed', 'ｻｸﾗ', ['s3']],
  ['full-width letters, any case', 'abc', ['s2']],
  ['full-width digits and dash of an older address', '梅田2-3', ['s2']],
  ['the address parts read as one', '丸の内1-1', ['s1']],
  ['customer number in another case', 'c-123456', ['s1']],
  ['meter number typed full width', 'Ｍ－７７８８', ['s1']],
  ['pole number', 'no.99', ['s2']],
  ['two words, company and site, full-width space', 'ひまわり　倉庫', ['s2']],
  ['the company name shows all its sites', 'ひまわり電機', ['s1', 's2']],
  ['a word never spans two fields', '工場東京', []],
  ['no match', '存在しない', []],
  ['markup is text', '<b>x</b>', ['s5']],
  ['regular-expression characters are text', '.*[(', []],
  ['a query of 1,000 characters', 'あ'.repeat(1000), []],
  ['spaces alone filter nothing', ' 　 ', ALL],
];

const COMPANY_OF = { s1: 'ca', s2: 'ca', s3: 'cb', s4: 'cb', s5: 'cc' };
// The count line names what it counts: the monthly list its sites, the customers list its
// companies (丙建設, without sites, shows for its name and with no query) and their sites.
function countLine(list, sites, companies = sites === ALL ? 4 : new Set(sites.map((site) => COMPANY_OF[site])).size) {
  const siteCount = `事業場 ${sites.length}件 / 全5件`;
  return list === 'customers' ? `企業 ${companies}社 / 全4社・${siteCount}` : siteCount;
}

const LISTS = {
  customers: {
    path: 'customers.html',
    shown: (page) => page.$$eval('.site-item', (items) => items.filter((item) => item.checkVisibility()).map((item) => item.dataset.id)),
  },
  monthly: {
    path: 'monthly-inspection.html?month=2026-07',
    shown: (page) =>
      page.$$eval('.inspection-site-item', (items) =>
        items.filter((item) => item.checkVisibility()).map((item) => new URL(item.querySelector('a').href).searchParams.get('siteId')),
      ),
  },
};

async function openList(t, list, query = '') {
  const opened = await withPage(t, openWithData(harness, DATA, { now: NOW }));
  await watchStoreTransactions(opened.context);
  await opened.goto(LISTS[list].path + query);
  await opened.page.waitForFunction(
    () => document.getElementById('status-msg').hidden && document.querySelector('.site-item, .inspection-site-item'),
  );
  return opened;
}

// What the search shows: the sites (sorted), the count line and the no-match box.
async function searchView(page, list) {
  return {
    sites: (await LISTS[list].shown(page)).sort(),
    count: await page.textContent('#site-search-count'),
    noMatch: await page.isVisible('#site-search-empty'),
  };
}

const addressParams = (page) => page.evaluate(() => Object.fromEntries(new URLSearchParams(location.search)));
// The query reaches the address once typing pauses (null: none there).
const queryInAddress = (page, query) =>
  page.waitForFunction((expected) => new URLSearchParams(location.search).get('q') === expected, query);

test('the matching rule normalises, splits and matches as text', async (t) => {
  const opened = await withPage(t, harness.openBlank([...INSPECTION_STORE_SCRIPTS, 'site-search.js'], { setup: SET_PAGE_VERSION }));
  // [query, row fields, matches]
  const cases = [
    ['ｶﾞｯｺｳ', ['がっこう'], true],
    ['ガッコウ', ['ｶﾞｯｺｳ'], true],
    ['ＡＢＣ１２３', ['abc123'], true],
    ['abc', ['ＡＢＣ'], true],
    ['c－1', ['C-1'], true],
    ['cー1', ['C‐1'], true],
    ['東京　港区', ['東京都港区'], true],
    ['東京 大阪', ['東京都', '大阪府'], true],
    ['都大', ['東京都', '大阪府'], false],
    ['.*', ['abc'], false],
    ['.*', ['a.*b'], true],
    ['[(', ['x[(y'], true],
    ['<b>', ['&lt;b&gt;'], false],
    ['', ['anything'], true],
    ['   ', [], true],
    ['x', [], false],
    ['x', [null, undefined, 0], false],
    ['0', [null, 0], true],
  ];
  const results = await opened.page.evaluate(
    (list) => list.map(([query, fields]) => SiteSearch.matches(SiteSearch.rowText(fields), SiteSearch.queryWords(query))),
    cases,
  );
  cases.forEach(([query, fields, expected], index) => assert.equal(results[index], expected, `${query} in ${JSON.stringify(fields)}`));

  const rest = await opened.page.evaluate(() => ({
    words: SiteSearch.queryWords(' ひらがな　ＡＢ  c '),
    fields: SiteSearch.siteFields({
      name: '工場',
      addressPrefectureCity: '東京都港区',
      addressStreet: '1-2',
      addressBuilding: 'ビル',
      address: '',
      customerNumber: 'C1',
      meterNumber: 'M2',
      poleNumber: 'P3',
      contactName: '佐藤',
    }),
    missing: SiteSearch.siteFields(null),
    filters: [
      InspectionUtils.withListFilter('customers.html', { q: 'a b', status: 'completed', month: '2026-07' }),
      InspectionUtils.withListFilter('site-form.html?companyId=c#inspection-info', { q: '<&>' }),
      InspectionUtils.withListFilter('menu.html?q=kept', { q: 'other' }),
      InspectionUtils.withListFilter('customers.html', { q: '' }),
      InspectionUtils.resolveReturnUrl({ q: 'x' }, 'c1', 's1', '2026-07', 'customers.html'),
      InspectionUtils.resolveReturnUrl({ returnTo: 'monthly-inspection', q: 'x', status: 'in_progress' }, 'c1', 's1', '2026-05', null),
      InspectionUtils.resolveReturnUrl({ returnTo: 'print', q: 'x' }, 'c1', 's1', '2026-05', null),
    ],
  }));
  assert.deepEqual(rest.words, ['ヒラガナ', 'ab', 'c']);
  assert.deepEqual(rest.fields, ['工場', '東京都港区1-2ビル', 'C1', 'M2', 'P3']);
  assert.deepEqual(rest.missing, ['', '', '', '', '']);
  assert.deepEqual(rest.filters, [
    'customers.html?q=a%20b&status=completed',
    'site-form.html?companyId=c&q=%3C%26%3E#inspection-info',
    'menu.html?q=kept',
    'customers.html',
    'customers.html?q=x',
    `monthly-inspection.html?month=2026-05&v=${APP_VERSION}&q=x&status=in_progress`,
    `monthly-report-print.html?companyId=c1&siteId=s1&month=2026-05&v=${APP_VERSION}`,
  ]);
  assert.deepEqual(opened.errors, []);
});

for (const list of Object.keys(LISTS)) {
  test(`the ${list} list shows the sites every word finds, with the count line, and writes nothing`, async (t) => {
    const opened = await openList(t, list);
    const { page } = opened;
    const docs = await readAllDocs(page);
    assert.deepEqual(await searchView(page, list), { sites: ALL, count: countLine(list, ALL), noMatch: false });
    for (const [what, query, sites] of QUERIES) {
      await page.fill('#site-search', query);
      assert.deepEqual(await searchView(page, list), { sites, count: countLine(list, sites), noMatch: sites.length === 0 }, what);
    }
    await page.fill('#site-search', ' <b>x</b>　.*[( ');
    await queryInAddress(page, '<b>x</b>　.*[(');
    await page.fill('#site-search', ' 　 ');
    await queryInAddress(page, null);
    assert.equal(await page.locator('main b').count(), 0);
    await storeSettled(page);
    assert.deepEqual(await readAllDocs(page), docs);
    await page.fill('#site-search', '存在しない');
    await page.click('#site-search-clear');
    assert.deepEqual(await searchView(page, list), { sites: ALL, count: countLine(list, ALL), noMatch: false });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'site-search');
    assert.deepEqual(opened.errors, []);
    assert.deepEqual(await opened.violations(), []);
  });
}

test('on the customers list a company whose name matches shows, also without sites, and collapsed companies open', async (t) => {
  const { page } = await openList(t, 'customers');
  await page.click('.company-group:first-child [data-action="toggle-collapse"]');
  await page.fill('#site-search', '丙建設');
  const groups = () =>
    page.$$eval('.company-group', (items) => items.filter((item) => item.checkVisibility()).map((item) => item.dataset.companyId));
  assert.deepEqual(await groups(), ['cd']);
  assert.deepEqual(await searchView(page, 'customers'), { sites: [], count: countLine('customers', [], 1), noMatch: false });
  await page.fill('#site-search', '倉庫');
  assert.deepEqual(await groups(), ['ca']);
  assert.deepEqual(await searchView(page, 'customers'), { sites: ['s2'], count: countLine('customers', ['s2']), noMatch: false });
  await page.fill('#site-search', '');
  assert.deepEqual((await searchView(page, 'customers')).sites, ['s3', 's4', 's5'], 'the collapsed company closes again');
});

// [list, the page Enter opens for ひまわり: the first shown site's]
const FIRST_MATCH = [
  ['customers', '/site-form.html', { companyId: 'ca', siteId: 's1', q: 'ひまわり', v: APP_VERSION }],
  // Not started comes before completed on the monthly list.
  ['monthly', '/monthly-inspection-menu.html', { companyId: 'ca', siteId: 's2', month: '2026-07', q: 'ひまわり', v: APP_VERSION }],
];

for (const [list, pathname, params] of FIRST_MATCH) {
  test(`on the ${list} list "/" goes to the search, Esc clears it and Enter opens the first match`, async (t) => {
    const { page } = await openList(t, list);
    await page.locator('h1').click();
    await page.keyboard.press('/');
    assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.value]), ['site-search', '']);
    await page.keyboard.type('a/b');
    assert.equal(await page.inputValue('#site-search'), 'a/b', 'in the search "/" is text');
    await page.keyboard.press('Escape');
    assert.deepEqual(await searchView(page, list), { sites: ALL, count: countLine(list, ALL), noMatch: false });
    await queryInAddress(page, null);
    await page.keyboard.type('ひまわり');
    assert.equal((await searchView(page, list)).sites.length, 2);
    await page.keyboard.press('Enter');
    await page.waitForURL((url) => url.pathname === pathname);
    assert.deepEqual(Object.fromEntries(new URL(page.url()).searchParams), params);
  });
}

test('the way back from the site form shows the customers list with the same search', async (t) => {
  const { page } = await openList(t, 'customers');
  await page.fill('#site-search', 'ひまわり 倉庫');
  await page.click('.site-item[data-id="s2"] .desktop-actions [data-action="edit-site"]');
  await page.waitForURL((url) => url.pathname === '/site-form.html');
  await page.waitForFunction(() => document.getElementById('site-name').value === 'ＡＢＣ倉庫');
  await page.click('#back-link');
  await page.waitForURL((url) => url.pathname === '/customers.html');
  await page.waitForFunction(() => document.getElementById('status-msg').hidden && document.querySelector('.site-item'));
  assert.equal(await page.inputValue('#site-search'), 'ひまわり 倉庫');
  assert.deepEqual(await searchView(page, 'customers'), { sites: ['s2'], count: countLine('customers', ['s2']), noMatch: false });
});

test('the status filter combines with the search, is kept in the address and comes back from the menu', async (t) => {
  const { page } = await openList(t, 'monthly', '&status=in_progress');
  const pressed = () => page.$eval('#status-filter [aria-pressed="true"]', (button) => button.textContent);
  assert.equal(await pressed(), '入力中');
  assert.deepEqual(await searchView(page, 'monthly'), { sites: ['s3'], count: countLine('monthly', ['s3']), noMatch: false });
  await page.fill('#site-search', 'ひまわり');
  assert.deepEqual(await searchView(page, 'monthly'), { sites: [], count: countLine('monthly', []), noMatch: true });
  await page.click('#status-filter >> text=完了');
  assert.deepEqual(await searchView(page, 'monthly'), { sites: ['s1'], count: countLine('monthly', ['s1']), noMatch: false });
  await page.click('#status-filter >> text=未着手');
  assert.deepEqual(await searchView(page, 'monthly'), { sites: ['s2'], count: countLine('monthly', ['s2']), noMatch: false });
  await queryInAddress(page, 'ひまわり');
  assert.equal((await addressParams(page)).status, 'not_started');

  await page.click('.inspection-site-item:not([hidden]) a');
  await page.waitForURL((url) => url.pathname === '/monthly-inspection-menu.html');
  const menuParams = { companyId: 'ca', siteId: 's2', month: '2026-07', v: APP_VERSION, q: 'ひまわり', status: 'not_started' };
  assert.deepEqual(Object.fromEntries(new URL(page.url()).searchParams), menuParams);
  const section = await page.waitForSelector('#section-menu a');
  assert.equal(new URL(await section.getAttribute('href'), page.url()).searchParams.get('q'), 'ひまわり', 'a section passes the search on');
  await page.click('#back-link');
  await page.waitForURL((url) => url.pathname === '/monthly-inspection.html');
  await page.waitForFunction(() => document.getElementById('status-msg').hidden && document.querySelector('.inspection-site-item'));
  assert.equal(await page.inputValue('#site-search'), 'ひまわり');
  assert.equal(await pressed(), '未着手');
  assert.deepEqual(await searchView(page, 'monthly'), { sites: ['s2'], count: countLine('monthly', ['s2']), noMatch: false });

  await page.fill('#site-search', '存在しない');
  await page.click('#site-search-clear');
  assert.equal(await pressed(), 'すべて');
  assert.deepEqual(await searchView(page, 'monthly'), { sites: ALL, count: countLine('monthly', ALL), noMatch: false });
  await queryInAddress(page, null);
  assert.equal((await addressParams(page)).status, undefined);
});

test('while a search is on, the customers list cannot be reordered, and says why', async (t) => {
  const { page } = await openList(t, 'customers');
  const siteOrder = () =>
    page.evaluate(async (path) => {
      const sites = await firebase.firestore().collection(path).orderBy('sortOrder').get();
      return sites.docs.map((doc) => doc.id);
    }, `${C}/ca/sites`);
  await page.click('#reorder-toggle');
  await page.fill('#site-search', 'ひまわり');
  assert.equal(
    await page.textContent('#reorder-search-hint'),
    '検索中は並び替えできません（表示されていない行との間で順番があいまいになるため）',
  );
  assert.equal(await page.isVisible('#reorder-search-hint'), true);
  assert.equal(await page.locator('.reorder-btns').filter({ visible: true }).count(), 0);
  await page.dragAndDrop('.site-item[data-id="s2"]', '.site-item[data-id="s1"]');
  await storeSettled(page);
  assert.deepEqual(await siteOrder(), ['s1', 's2']);

  await page.fill('#site-search', '');
  assert.equal(await page.isVisible('#reorder-search-hint'), false);
  await page.dragAndDrop('.site-item[data-id="s2"]', '.site-item[data-id="s1"]');
  await page.waitForFunction(() => document.getElementById('status-msg').hidden);
  await storeSettled(page);
  assert.deepEqual(await siteOrder(), ['s2', 's1'], 'the same drag moves the site once the search is cleared');
});

test('a keystroke over many rows ends with every row right, also when the next comes before the last slice', async (t) => {
  // 150 sites: more than a keystroke changes at once, so the rest follow slice by slice.
  const docs = { [`${C}/cm`]: { name: '大量商事', sortOrder: 0 } };
  for (let at = 0; at < 150; at += 1)
    docs[`${C}/cm/sites/m${at}`] = { name: `支店${at}`, sortOrder: at, customerNumber: at % 2 ? '奇数' : '偶数' };
  const opened = await withPage(t, openWithData(harness, docs, { now: NOW }));
  const { page } = opened;
  await opened.goto('monthly-inspection.html?month=2026-07');
  await page.waitForFunction(
    () => document.getElementById('status-msg').hidden && document.querySelectorAll('.inspection-site-item').length === 150,
  );
  const visible = () => page.$$eval('.inspection-site-item', (items) => items.filter((item) => !item.hidden).length);
  // Two queries typed within one turn: the first one's pending slices must not outlive it.
  await page.evaluate(() => {
    const input = document.getElementById('site-search');
    for (const value of ['奇数', '支店1']) {
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
  assert.equal(await page.textContent('#site-search-count'), '事業場 61件 / 全150件');
  await page.waitForFunction(() => [...document.querySelectorAll('.inspection-site-item')].filter((item) => !item.hidden).length === 61);
  await page.fill('#site-search', '偶数');
  await page.waitForFunction(() => [...document.querySelectorAll('.inspection-site-item')].filter((item) => !item.hidden).length === 75);
  await page.fill('#site-search', '');
  await page.waitForFunction(() => [...document.querySelectorAll('.inspection-site-item')].filter((item) => !item.hidden).length === 150);
  assert.equal(await visible(), 150);
  assert.deepEqual(opened.errors, []);
});
