// The year's annual inspections (年次点検): which sites are late (期限超過) or due (今月実施)
// around their annual month, what each row says, the year chosen by ◀ ▶ and by the
// address, and the search, status filter and keys of the monthly list carried on to
// the year's batch print.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData } from '../support/fixtures.js';
import { annualPath, annualRecord, lowVoltageRows, sitePath } from '../support/annual.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const listUrl = (query = '') => `annual-inspections.html?v=${APP_VERSION}${query}`;

// Sites of one company, each { id, name, month, status } (status: the record's of
// `year`, none without a record).
function office(sites, year = '2027') {
  const docs = { [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 } };
  sites.forEach((site, index) => {
    docs[sitePath('c1', site.id)] = {
      name: site.name,
      sortOrder: index,
      ...(site.month === undefined ? {} : { annualInspectionMonth: site.month }),
    };
    if (site.status)
      docs[annualPath('c1', site.id, year)] = annualRecord(year, { circuits: 2, status: site.status, ...(site.record || {}) });
  });
  return docs;
}

// The rows shown with their counts of 否 and the review's marks.
const shown = (page, year = null) =>
  page.waitForFunction(
    (label) =>
      document.getElementById('status-msg').hidden &&
      document.getElementById('inspection-site-list').dataset.reviewed === 'true' &&
      (label === null || document.getElementById('year-label').textContent === label),
    year,
  );

async function openList(t, docs, { now, query = '' } = {}) {
  const opened = await withPage(t, openWithData(harness, docs, { now }));
  await opened.goto(listUrl(query));
  await shown(opened.page);
  return opened;
}

// Each shown row: its site, due state, mark, badge and meta line.
function readRows(page) {
  return page.$$eval('#inspection-site-list > li', (items) =>
    items
      .filter((item) => !item.hidden)
      .map((item) => ({
        title: item.querySelector('.inspection-site-title').textContent,
        due: item.dataset.due,
        mark: item.querySelector('.annual-due-mark')?.textContent ?? '',
        badge: item.querySelector('.inspection-badge').textContent,
        meta: item.querySelector('.inspection-site-meta').textContent,
        review: item.querySelector('.annual-review-mark')?.textContent ?? '',
      })),
  );
}

test('a site is due in its annual month and late once the month has passed without a completed record', async (t) => {
  const cases = [
    { what: 'the month before', now: '2027-04-30T23:00:00+09:00', month: 5, status: null, due: 'upcoming', mark: '' },
    { what: 'the first day of the month', now: '2027-05-01T00:30:00+09:00', month: 5, status: null, due: 'due', mark: '今月実施' },
    {
      what: 'the last day of the month, in progress',
      now: '2027-05-31T23:00:00+09:00',
      month: 5,
      status: 'in_progress',
      due: 'due',
      mark: '今月実施',
    },
    { what: 'the month after', now: '2027-06-01T00:30:00+09:00', month: 5, status: null, due: 'overdue', mark: '期限超過' },
    {
      what: 'the month after, in progress',
      now: '2027-06-01T00:30:00+09:00',
      month: 5,
      status: 'in_progress',
      due: 'overdue',
      mark: '期限超過',
    },
    { what: 'completed late', now: '2027-09-01T10:00:00+09:00', month: 5, status: 'completed', due: 'completed', mark: '' },
    { what: 'the month as text', now: '2027-06-01T10:00:00+09:00', month: '5', status: null, due: 'overdue', mark: '期限超過' },
    { what: 'no annual month', now: '2027-06-01T10:00:00+09:00', month: undefined, status: null, due: 'unset', mark: '年次点検月未設定' },
    { what: 'a month out of range', now: '2027-06-01T10:00:00+09:00', month: 13, status: null, due: 'unset', mark: '年次点検月未設定' },
  ];
  for (const each of cases) {
    const opened = await openList(t, office([{ id: 's1', name: '本社', month: each.month, status: each.status }]), {
      now: new Date(each.now),
    });
    const [row] = await readRows(opened.page);
    assert.deepEqual([row.due, row.mark], [each.due, each.mark], each.what);
  }
});

test('each row says its status, date, outage and 否; the year before shows its late ones, and the counts sum the year up', async (t) => {
  const bad = {
    overrides: { lowVoltageInsulation: lowVoltageRows(3, { megohm: (index) => (index === 0 ? '0.01' : '20') }), outage: false },
  };
  const sites = [
    { id: 's1', name: '本社', month: 4, status: 'in_progress', record: bad },
    { id: 's2', name: '倉庫', month: 6, status: 'completed' },
    { id: 's3', name: '第二工場', month: 5 },
  ];
  const docs = { ...office(sites), ...office([{ id: 's2', name: '倉庫', month: 6, status: 'in_progress' }], '2026') };
  const opened = await openList(t, docs, { now: new Date('2027-05-10T10:00:00+09:00') });
  const rows = await readRows(opened.page);
  assert.deepEqual(
    rows.map(({ review, ...row }) => row),
    [
      { title: '甲社 本社', due: 'overdue', mark: '期限超過', badge: '[入力中]', meta: '点検日: 4/12　無停電　否 1件' },
      { title: '甲社 第二工場', due: 'due', mark: '今月実施', badge: '[未着手]', meta: '記録なし' },
      { title: '甲社 倉庫', due: 'completed', mark: '', badge: '[完了]', meta: '点検日: 4/12　停電　否 0件' },
    ],
  );
  // The review's marks: the site with a value below its limit has findings.
  assert.match(rows[0].review, /^確認が必要な項目 \d+件$/);
  assert.equal(await opened.page.textContent('#annual-due-summary'), '期限超過 1件・今月実施 1件・完了 1件 / 全3件');
  // ◀: the year before, whose unfinished inspections are all late.
  await opened.page.click('#year-prev-btn');
  await shown(opened.page, '2026年');
  assert.deepEqual(
    (await readRows(opened.page)).map((row) => [row.title, row.mark, row.badge]),
    [
      ['甲社 本社', '期限超過', '[未着手]'],
      ['甲社 第二工場', '期限超過', '[未着手]'],
      ['甲社 倉庫', '期限超過', '[入力中]'],
    ],
  );
  assert.match(opened.page.url(), /[?&]year=2026/);
  await opened.page.click('#year-today-btn');
  await opened.page.waitForFunction(() => document.getElementById('year-label').textContent === '2027年');
  assert.doesNotMatch(opened.page.url(), /year=/);
});

test('a year in the address that is no year is said; one out of reach is brought within', async (t) => {
  const now = new Date('2027-05-10T10:00:00+09:00');
  const cases = [
    { query: '&year=abc', label: '2027年', notice: '「abc」は年として読めないため、2027年を表示しています。' },
    { query: '&year=..%2F..', label: '2027年', notice: '「../..」は年として読めないため、2027年を表示しています。' },
    { query: '&year=2035', label: '2028年', notice: null },
    { query: '&year=1999', label: '2022年', notice: null },
  ];
  for (const each of cases) {
    const opened = await openList(t, office([{ id: 's1', name: '本社', month: 4 }]), { now, query: each.query });
    assert.equal(await opened.page.textContent('#year-label'), each.label, each.query);
    const notice = await opened.page.$eval('#year-notice', (node) => (node.hidden ? null : node.textContent));
    assert.equal(notice, each.notice, each.query);
    assert.deepEqual(opened.errors, []);
  }
});

test('the search, the status filter and Enter work as on the monthly list, and the batch print takes the sites shown', async (t) => {
  const sites = [
    { id: 's1', name: '本社', month: 4, status: 'completed' },
    { id: 's2', name: 'ソウコ倉庫', month: 6, status: 'completed' },
    { id: 's3', name: 'そうこ別棟', month: 5, status: 'in_progress' },
  ];
  const opened = await openList(t, office(sites), { now: new Date('2027-05-10T10:00:00+09:00') });
  const { page } = opened;
  await page.click('.status-filter-btn[data-status="completed"]');
  assert.deepEqual(
    (await readRows(page)).map((row) => row.title),
    ['甲社 本社', '甲社 ソウコ倉庫'],
  );
  // Hiragana finds katakana, as on the monthly list.
  await page.fill('#site-search', 'そうこ');
  await page.waitForFunction(() => document.querySelectorAll('#inspection-site-list > li:not([hidden])').length === 1);
  assert.deepEqual(
    (await readRows(page)).map((row) => row.title),
    ['甲社 ソウコ倉庫'],
  );
  await page.click('#batch-print-btn');
  await page.waitForSelector('body[data-batch-state="shown"]', { state: 'attached' });
  assert.match(page.url(), /annual-batch-print\.html\?year=2027/);
  assert.deepEqual(await page.$$eval('.annual-batch-report .batch-sheet-caption span', (nodes) => nodes.map((node) => node.textContent)), [
    '[完了] 甲社 ソウコ倉庫',
  ]);
  assert.equal(await page.textContent('#batch-count'), '1件の報告書');
  // Back on the list with its filter; Enter in the search opens the first site shown.
  await page.click('#back-link');
  await page.waitForFunction(() => document.getElementById('site-search')?.value === 'そうこ');
  await page.focus('#site-search');
  await page.keyboard.press('Enter');
  await page.waitForURL(/annual-inspection-menu\.html/);
  const opens = new URL(page.url());
  assert.deepEqual(
    ['companyId', 'siteId', 'year', 'returnTo', 'q', 'status'].map((key) => opens.searchParams.get(key)),
    ['c1', 's2', '2027', 'annual-inspections', 'そうこ', 'completed'],
  );
  // The annual menu leads to the year's report and back to the list as it was left.
  await page.waitForSelector('#annual-print-link');
  assert.match(await page.getAttribute('#annual-print-link', 'href'), /^annual-report-print\.html\?companyId=c1&siteId=s2&year=2027/);
  await page.click('#back-link');
  await page.waitForURL(/annual-inspections\.html/);
  const back = new URL(page.url());
  assert.deepEqual(
    ['year', 'q', 'status'].map((key) => back.searchParams.get(key)),
    [null, 'そうこ', 'completed'],
    'the current year needs no year in the address',
  );
  await shown(page);
  assert.deepEqual(
    (await readRows(page)).map((row) => row.title),
    ['甲社 ソウコ倉庫'],
  );
});
