// The photos as records: carried by the export file and back, deleted with their site or
// company (the inspection records stay), counted on the past records page, and never
// read by the pages that do not show them.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG, USER, openWithData, writeDocs } from '../support/fixtures.js';
import { storedPhotos } from '../support/photos.js';
import { readAllDocs, storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const MONTH = '2026-07';
// The monthly list shows the months near today: the clock is set in the record's month.
const NOW = new Date('2026-07-15T10:00:00+09:00');
const site = (company, id) => `${USER}/companies/${company}/sites/${id}`;
const record = (company, id, month = MONTH) => `${site(company, id)}/monthlyInspections/${month}`;
const OFFICE = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [`${USER}/companies/c2`]: { name: '乙社', sortOrder: 1 },
  [site('c1', 's1')]: { name: '本社工場', sortOrder: 0 },
  [site('c1', 's2')]: { name: '倉庫', sortOrder: 1 },
  [site('c2', 's3')]: { name: '第二工場', sortOrder: 0 },
  [record('c1', 's1')]: { month: MONTH, status: 'completed', sections: { notes: { body: '写真のとおり' } } },
  [record('c1', 's1', '2026-06')]: { month: '2026-06', status: 'completed', sections: {} },
  [record('c1', 's2')]: { month: MONTH, status: 'in_progress', sections: {} },
  [record('c2', 's3')]: { month: MONTH, status: 'in_progress', sections: {} },
};

// The office with photos: three in July and two in June at 本社工場, one at 倉庫, one at 第二工場.
async function officeWithPhotos(page) {
  await writeDocs(page, {
    ...(await storedPhotos(page, record('c1', 's1'), ['碍子にひび', '<i>端子</i>', ''])),
    ...(await storedPhotos(page, record('c1', 's1', '2026-06'), ['前月1', '前月2'])),
    ...(await storedPhotos(page, record('c1', 's2'), ['倉庫の盤'])),
    ...(await storedPhotos(page, record('c2', 's3'), ['第二工場の盤'])),
  });
}

const photoPaths = (docs) =>
  Object.keys(docs)
    .filter((key) => key.includes('/photos/'))
    .sort();

test('the export file carries the photos and an import brings them back whole', async (t) => {
  const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'belmora-photos-'));
  t.after(() => fs.rm(folder, { recursive: true, force: true }));
  const opened = await withPage(t, openWithData(harness, OFFICE));
  await officeWithPhotos(opened.page);
  const stored = await readAllDocs(opened.page);
  await opened.goto(`data-transfer.html?v=${APP_VERSION}`);
  await opened.page.waitForSelector('#export-btn:not([disabled])');
  const [download] = await Promise.all([opened.page.waitForEvent('download'), opened.page.click('#export-btn')]);
  const file = path.join(folder, 'export.json');
  await download.saveAs(file);
  const contents = JSON.parse(await fs.readFile(file, 'utf8'));
  assert.equal(contents.formatVersion, 1, 'photos are documents of the same form');
  const photo = contents.documents.find((entry) => entry.path === `${record('c1', 's1')}/photos/p2`);
  assert.equal(photo.data.caption, '<i>端子</i>');
  assert.match(photo.data.image, /^data:image\/jpeg;base64,[A-Za-z0-9+/]+=*$/);

  const fresh = await withPage(t, openWithData(harness, {}));
  await fresh.goto(`data-transfer.html?v=${APP_VERSION}`);
  await fresh.page.setInputFiles('#import-file', file);
  await fresh.page.waitForSelector('#import-preview:not([hidden])');
  await fresh.page.click('#import-replace-btn');
  await fresh.page.waitForSelector('#import-status:has-text("読み込みました")');
  const imported = await readAllDocs(fresh.page);
  assert.equal(photoPaths(imported).length, 7);
  for (const key of photoPaths(stored)) assert.deepEqual(imported[key], stored[key], key);
  // The imported photos print with the report.
  await fresh.goto(`monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`);
  await fresh.page.waitForSelector('#report-photo-pages[data-state="ready"]');
  assert.deepEqual(await fresh.page.$$eval('.report-photo-caption', (nodes) => nodes.map((node) => node.textContent)), [
    '碍子にひび',
    '<i>端子</i>',
    '',
  ]);
});

test('deleting a site deletes its photos, deleting a company those of all its sites; the records stay', async (t) => {
  const opened = await withPage(t, openWithData(harness, OFFICE));
  const { page } = opened;
  await officeWithPhotos(page);
  await opened.goto(`customers.html?v=${APP_VERSION}`);
  const remove = async (item) => {
    await page.click(item);
    await page.click(DIALOG.answer('delete'));
    await page.waitForSelector(DIALOG.open, { state: 'detached' });
  };
  await page.waitForSelector('.site-item');
  await remove('.site-item:has-text("本社工場") .desktop-actions >> text=削除');
  await page.waitForFunction(() => document.querySelectorAll('.site-item').length === 2);
  let docs = await readAllDocs(page);
  assert.deepEqual(photoPaths(docs), [`${record('c1', 's2')}/photos/p1`, `${record('c2', 's3')}/photos/p1`]);
  assert.ok(docs[record('c1', 's1')] && docs[record('c1', 's1', '2026-06')], 'the records stay');

  await remove('.company-item:has-text("乙社") .company-desktop-actions >> text=削除');
  await page.waitForFunction(() => document.querySelectorAll('.company-item').length === 1);
  docs = await readAllDocs(page);
  assert.deepEqual(photoPaths(docs), [`${record('c1', 's2')}/photos/p1`]);
  assert.ok(docs[record('c2', 's3')], 'the record stays');
});

// Runs in every document: counts the rows of photos the page's store reads return.
function countPhotoReads() {
  window.__photoRowsRead = 0;
  const holdsPhoto = (row) => row && typeof row.path === 'string' && row.path.includes('/photos/');
  const watch = (request) => {
    request.addEventListener('success', () => {
      const rows = Array.isArray(request.result) ? request.result : [request.result];
      window.__photoRowsRead += rows.filter(holdsPhoto).length;
    });
    return request;
  };
  for (const kind of [IDBObjectStore, IDBIndex]) {
    for (const name of ['get', 'getAll']) {
      const original = kind.prototype[name];
      kind.prototype[name] = function (...args) {
        return watch(original.apply(this, args));
      };
    }
  }
}

test("the past records count each month's photos; the pages that show none read none", async (t) => {
  const opened = await withPage(t, openWithData(harness, OFFICE, { now: NOW }));
  const { page } = opened;
  await officeWithPhotos(page);
  await opened.context.addInitScript(countPhotoReads);
  await watchStoreTransactions(opened.context);
  const pages = [
    [
      'the past records',
      `inspection-section.html?companyId=c1&siteId=s1&month=${MONTH}&section=history&v=${APP_VERSION}`,
      '#past-records[data-state="ready"]',
    ],
    ['the monthly list', `monthly-inspection.html?month=${MONTH}&v=${APP_VERSION}`, '.inspection-site-item'],
    ['the menu', `monthly-inspection-menu.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`, '.menu-btn'],
    [
      'another section',
      `inspection-section.html?companyId=c1&siteId=s1&month=${MONTH}&section=points&v=${APP_VERSION}`,
      '#points-form:not([hidden])',
    ],
    ['the customers list', `customers.html?v=${APP_VERSION}`, '.site-item'],
  ];
  for (const [name, url, ready] of pages) {
    await opened.goto(url);
    await page.waitForSelector(ready);
    await storeSettled(page, { read: true });
    assert.equal(await page.evaluate(() => window.__photoRowsRead), 0, `${name} reads no photo`);
    if (name === 'the past records') {
      const counts = await page.$$eval('#past-records-table tbody tr', (rows) =>
        rows.slice(0, 3).map((row) => [row.dataset.month, row.querySelector('[data-column="photos"]').textContent]),
      );
      assert.deepEqual(counts, [
        ['2026-07', '3'],
        ['2026-06', '2'],
        ['2026-05', '\u2014'],
      ]);
    }
  }
  // The notes section and the report do read them.
  await opened.goto(`monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`);
  await page.waitForSelector('#report-photo-pages[data-state="ready"]');
  assert.equal(await page.evaluate(() => window.__photoRowsRead), 3);
});
