// The list pages over a small real office (bench/office-fixture.js) with awkward
// documents among its records: the monthly list shows the awkward documents' rows written
// out at their places and exactly the office's sites of the month, also after the month is
// changed twice quickly; the customers list shows the stored companies and sites in the
// store's order.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { OFFICE_SCRIPTS, OFFICE_SIZES, writeOffice } from '../../bench/office-fixture.js';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, writeDocs } from '../support/fixtures.js';
import { readAllDocs } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const OFFICE = OFFICE_SIZES.small;
const NOW = new Date('2026-07-20T10:00:00+09:00');
const C = `${USER}/companies`;

// A company without a name and with a text sortOrder, another without any sortOrder,
// a site without a name whose records have an unknown status and none, and a site that
// is inspected in January only.
const AWKWARD = {
  [`${C}/zz-noname`]: { sortOrder: '3' },
  [`${C}/zz-noname/sites/s1`]: { sortOrder: 'x', monthlyInspectionMonths: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12] },
  [`${C}/zz-noname/sites/s1/monthlyInspections/2026-07`]: { month: '2026-07', status: 'mystery' },
  [`${C}/zz-noname/sites/s1/monthlyInspections/2026-05`]: { month: '2026-05', status: 42, scheduledDate: '2026-05-02' },
  [`${C}/zz-unordered`]: { name: '順序なし商会' },
  [`${C}/zz-unordered/sites/s1`]: { name: '一月だけの工場', sortOrder: 0, monthlyInspectionMonths: [1] },
  [`${C}/zz-unordered/sites/s2`]: { name: '予定だけの倉庫', sortOrder: 1 },
  [`${C}/zz-unordered/sites/s2/monthlyInspections/2026-05`]: { month: '2026-05', status: 'not_started', scheduledDate: '2026-05-30' },
};

async function openOffice(t) {
  const opened = await withPage(t, openWithData(harness, {}, { now: NOW, scripts: OFFICE_SCRIPTS }));
  await writeOffice(opened.page, OFFICE);
  await writeDocs(opened.page, AWKWARD);
  // Some sites skipped May, so that the months differ.
  await opened.page.evaluate(async (companies) => {
    const db = firebase.firestore();
    const all = await db.collection(companies).get();
    for (const company of all.docs.slice(0, 4)) {
      const sites = await company.ref.collection('sites').get();
      await sites.docs[0].ref.collection('monthlyInspections').doc('2026-05').delete();
    }
  }, C);
  return opened;
}

// The store's order of a collection: by sortOrder, a missing one last, ties in path order.
function storeOrder(entries) {
  const missing = (value) => value === null || value === undefined;
  return [...entries]
    .sort(([pathA], [pathB]) => (pathA < pathB ? -1 : 1))
    .sort(([, a], [, b]) => {
      if (missing(a.sortOrder) || missing(b.sortOrder)) return Number(missing(a.sortOrder)) - Number(missing(b.sortOrder));
      if (a.sortOrder < b.sortOrder) return -1;
      return a.sortOrder > b.sortOrder ? 1 : 0;
    });
}

function children(docs, parent, collection) {
  const pattern = new RegExp(`^${parent}/${collection}/[^/]+$`);
  return storeOrder(Object.entries(docs).filter(([path]) => pattern.test(path)));
}

// The customers list as the stored documents give it: [company, ...its sites] by name.
function customersReference(docs) {
  return children(docs, USER, 'companies').map(([path, company]) => [
    company.name ?? '',
    ...children(docs, path, 'sites').map(([, site]) => site.name ?? ''),
  ]);
}

// The office's own sites (not the awkward ones) as "companyId/siteId", sorted: every site,
// or with `month` the sites that hold a record of that month.
function officeSites(docs, month = null) {
  const pattern = month
    ? new RegExp(`^${C}/([^/]+)/sites/([^/]+)/monthlyInspections/${month}$`)
    : new RegExp(`^${C}/([^/]+)/sites/([^/]+)$`);
  return Object.keys(docs)
    .map((path) => path.match(pattern))
    .filter((match) => match && !match[1].startsWith('zz-'))
    .map((match) => `${match[1]}/${match[2]}`)
    .sort();
}

// The rows of the awkward documents, written out: the nameless site's record has a status
// the program does not know and no date, so it counts as in progress and comes first; the
// site with only a May record is not started in July, after the office's records that are
// in progress, and in May before the office's completed ones; the site inspected in
// January only is in neither month.
const NAMELESS = { title: '', site: 'zz-noname/s1' };
const PLANNED_ONLY = { title: '順序なし商会 予定だけの倉庫', site: 'zz-unordered/s2' };

// The shown rows split into those at the given places (negative: from the end) and the
// office's sites.
function awkwardAndOffice(rows, places) {
  const office = rows.filter(({ site }) => !site.startsWith('zz-'));
  return {
    awkward: places.map((place) => rows.at(place)),
    office: office.map(({ site }) => site).sort(),
    officeTitles: office.every(({ title }) => /^株式会社\S+ \S+$/.test(title)),
  };
}

const shownRows = (page) =>
  page.$$eval('.inspection-site-item', (items) =>
    items.map((item) => {
      const link = item.querySelector('a.inspection-site-link');
      const query = link ? new URL(link.href).searchParams : null;
      return {
        title: item.querySelector('.inspection-site-title').textContent,
        site: query ? `${query.get('companyId')}/${query.get('siteId')}` : null,
      };
    }),
  );

test('the monthly list shows the entries of each month, also after two quick month changes', async (t) => {
  const opened = await openOffice(t);
  const docs = await readAllDocs(opened.page);
  await opened.goto(`monthly-inspection.html?v=${APP_VERSION}&month=2026-07`);
  await opened.page.waitForFunction(() => document.getElementById('status-msg').hidden);
  const july = await shownRows(opened.page);
  assert.equal(july.length, OFFICE.sites + 2, 'every site but the one inspected in January only');
  assert.deepEqual(awkwardAndOffice(july, [0, -1]), { awkward: [NAMELESS, PLANNED_ONLY], office: officeSites(docs), officeTitles: true });

  const mayLabel = await opened.page.evaluate(() => InspectionUtils.formatMonthTitle('2026-05'));
  await opened.page.click('#month-prev-btn');
  await opened.page.click('#month-prev-btn');
  await opened.page.waitForFunction(
    (label) => document.getElementById('month-label').textContent.includes(label) && document.getElementById('status-msg').hidden,
    mayLabel,
  );
  const may = await shownRows(opened.page);
  assert.equal(may.length, OFFICE.sites - 4 + 2, 'the sites that skipped May are not listed');
  assert.deepEqual(awkwardAndOffice(may, [0, 1]), {
    awkward: [NAMELESS, PLANNED_ONLY],
    office: officeSites(docs, '2026-05'),
    officeTitles: true,
  });
});

test('the customers list shows the reference companies and sites in the stored order', async (t) => {
  const opened = await openOffice(t);
  const docs = await readAllDocs(opened.page);
  await opened.goto(`customers.html?v=${APP_VERSION}`);
  await opened.page.waitForFunction(() => document.getElementById('status-msg').hidden);
  // A company's name is followed by its site count.
  const shown = await opened.page.$$eval('.company-group', (groups) =>
    groups.map((group) => {
      const name = group.querySelector('.company-name');
      const count = name.querySelector('.company-site-count');
      return [
        count ? name.textContent.slice(0, -(count.textContent.length + 1)) : name.textContent,
        ...[...group.querySelectorAll('.site-item')].map((site) => site.querySelector('.site-name').textContent),
      ];
    }),
  );
  const reference = customersReference(docs);
  assert.equal(reference.length, OFFICE.companies + 2);
  assert.deepEqual(shown, reference);
});
