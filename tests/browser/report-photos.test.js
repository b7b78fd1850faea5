// The photo pages printed after a report's sheet: four photos a page with their captions
// and "写真 n / m", the sheet's page as without photos, in the single report and in the
// batch print, checked in Chromium's PDF (its text and the images drawn on each page).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, writeDocs } from '../support/fixtures.js';
import { pdfPageText, printToPdf } from '../support/pdf.js';
import { storedPhotos } from '../support/photos.js';
import { APP_VERSION } from '../support/version.js';

const run = promisify(execFile);
const harness = useBrowser();
const MONTH = '2026-07';
const site = (company, id) => `${USER}/companies/${company}/sites/${id}`;
const record = (company, id) => `${site(company, id)}/monthlyInspections/${MONTH}`;
const CAPTIONS = ['碍子にひび', '端子の変色', '<b>油にじみ</b>', '', '分電盤の扉'];
const DOCS = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [site('c1', 's1')]: { name: '本社工場', sortOrder: 0 },
  [site('c1', 's2')]: { name: '第二倉庫', sortOrder: 1 },
  // The batch print's order (the monthly list's) goes by the planned dates.
  [record('c1', 's1')]: { month: MONTH, status: 'completed', scheduledDate: '2026-07-05', sections: { notes: { body: '写真のとおり' } } },
  [record('c1', 's2')]: { month: MONTH, status: 'completed', scheduledDate: '2026-07-20', sections: { notes: { body: '異常なし' } } },
};

// How many images each page of the PDF draws, by page number.
async function imagesPerPage(file) {
  const { stdout } = await run('pdfimages', ['-list', file]);
  const counts = {};
  for (const line of stdout.split('\n').slice(2)) {
    const page = Number(line.trim().split(/\s+/)[0]);
    if (page) counts[page] = (counts[page] ?? 0) + 1;
  }
  return counts;
}

const squeeze = (text) => text.replace(/\s+/g, ' ').trim();

async function openReport(t, photos) {
  const opened = await withPage(t, openWithData(harness, DOCS));
  if (photos) await writeDocs(opened.page, await storedPhotos(opened.page, record('c1', 's1'), CAPTIONS));
  await opened.goto(`monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`);
  await opened.page.waitForFunction(() => document.getElementById('report-container').textContent !== '読み込み中…');
  return opened;
}

test('the report prints its sheet, then the photos four a page with their captions', async (t) => {
  const plain = await openReport(t, false);
  const without = await printToPdf(plain.page, 'report-without-photos.pdf');
  assert.equal(without.pages, 1);

  const opened = await openReport(t, true);
  const { page } = opened;
  await page.waitForSelector('#report-photo-pages[data-state="ready"]');
  assert.deepEqual(await page.$$eval('.report-photo-page .report-photo-number', (nodes) => nodes.map((node) => node.textContent)), [
    '写真 1 / 2',
    '写真 2 / 2',
  ]);
  const pdf = await printToPdf(page, 'report-with-photos.pdf');
  assert.equal(pdf.pages, 3);
  assert.match(pdf.size, /^594\.96 x 841\.92 pts \(A4\)$/);
  // The sheet's page draws what it draws without photos (Chromium centres a sheet alone
  // on its page and puts it at the top before photo pages; the window places it alike in
  // both, which the window's test checks word by word).
  assert.equal(await pdfPageText(pdf.file, 1, '-raw'), await pdfPageText(without.file, 1, '-raw'));
  const second = squeeze(await pdfPageText(pdf.file, 2));
  const third = squeeze(await pdfPageText(pdf.file, 3));
  // The month in the era form of the sheet's own dates.
  for (const text of ['甲社 本社工場', '令和8年7月', '写真 1 / 2', '碍子にひび', '端子の変色', '<b>油にじみ</b>']) {
    assert.ok(second.includes(text), `page 2 shows ${text}: ${second}`);
  }
  assert.ok(!second.includes('分電盤の扉') && !second.includes('2026年'));
  for (const text of ['甲社 本社工場', '令和8年7月', '写真 2 / 2', '分電盤の扉'])
    assert.ok(third.includes(text), `page 3 shows ${text}: ${third}`);
  assert.deepEqual(await imagesPerPage(pdf.file), { 2: 4, 3: 1 });
  assert.deepEqual(await opened.violations(), []);
  assert.deepEqual(opened.errors, []);
});

test("the batch print puts each site's photo pages after its sheet", async (t) => {
  const opened = await withPage(t, openWithData(harness, DOCS));
  const { page } = opened;
  await writeDocs(page, await storedPhotos(page, record('c1', 's1'), CAPTIONS));
  await opened.goto(`monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`);
  await page.waitForSelector('body[data-batch-state="shown"]');
  assert.equal(await page.locator('#print-btn').isEnabled(), true);
  const pdf = await printToPdf(page, 'batch-with-photos.pdf');
  assert.equal(pdf.pages, 4);
  const texts = await Promise.all([1, 2, 3, 4].map(async (number) => squeeze(await pdfPageText(pdf.file, number))));
  assert.ok(texts[0].includes('写真のとおり') && texts[0].includes('本社工場'));
  assert.ok(texts[1].includes('写真 1 / 2') && texts[1].includes('碍子にひび'));
  assert.ok(texts[2].includes('写真 2 / 2') && texts[2].includes('分電盤の扉'));
  assert.ok(texts[3].includes('異常なし') && texts[3].includes('第二倉庫') && !texts[3].includes('写真 '));
  assert.deepEqual(await imagesPerPage(pdf.file), { 2: 4, 3: 1 });

  // Saving one site's file shows that site's sheet and photo pages alone.
  await page.evaluate(() => {
    document.body.classList.add('pdf-printing');
    document.querySelectorAll('[data-report="0"]').forEach((node) => node.classList.add('pdf-current'));
  });
  const one = await printToPdf(page, 'batch-one-site-with-photos.pdf');
  assert.equal(one.pages, 3);
  assert.ok(!squeeze(one.text).includes('第二倉庫'));
  assert.deepEqual(opened.errors, []);
});
