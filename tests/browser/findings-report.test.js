// The site's findings on the monthly sheet: in its notes area after the notes when they
// fit (the month's with severity and advice, then the earlier ones still open, then
// those closed this month); else "指摘事項は別紙" and a page of them after the sheet, before
// the photo pages, the sheet itself as without findings. Checked in the filled slots and
// in Chromium's PDF.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, writeDocs } from '../support/fixtures.js';
import { pdfPageText, printToPdf } from '../support/pdf.js';
import { storedPhotos } from '../support/photos.js';

const harness = useBrowser();
const MONTH = '2026-12';
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/${MONTH}`;
const BASE = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0 },
  [`${USER}/companies/c1/sites/s2`]: { name: '第二倉庫', sortOrder: 1 },
  [`${USER}/companies/c1/sites/s2/monthlyInspections/${MONTH}`]: {
    month: MONTH,
    status: 'completed',
    sections: { notes: { body: '異常なし' } },
  },
};
const finding = (fields) => ({ place: '', advice: '', status: 'open', severity: 'advise', ...fields });
const FEW = {
  [`${SITE}/findings/a`]: finding({
    text: '高圧碍子にひび',
    place: '受電盤',
    severity: 'urgent',
    advice: '早期の交換',
    openedMonth: MONTH,
  }),
  [`${SITE}/findings/b`]: finding({ text: '分電盤の扉が閉まらない', openedMonth: '2026-10' }),
  [`${SITE}/findings/c`]: finding({
    text: '警告表示なし',
    severity: 'note',
    status: 'done',
    openedMonth: '2026-09',
    closedMonth: MONTH,
    closedNote: '設置済み',
  }),
  // Closed before the month and found after it: neither prints.
  [`${SITE}/findings/d`]: finding({ text: '前に直したもの', status: 'done', openedMonth: '2026-08', closedMonth: '2026-11' }),
  [`${SITE}/findings/e`]: finding({ text: '次の月のもの', openedMonth: '2027-01' }),
};
const many = (count) =>
  Object.fromEntries(
    Array.from({ length: count }, (_, index) => [
      `${SITE}/findings/m${String(index).padStart(2, '0')}`,
      finding({ text: `照明器具${index}番の破損`, advice: '交換をお勧めします', openedMonth: MONTH }),
    ]),
  );

async function openReport(t, docs, { body = '特に異常なし', photos = [], url } = {}) {
  const opened = await withPage(
    t,
    openWithData(harness, { ...BASE, [RECORD]: { month: MONTH, status: 'completed', sections: { notes: { body } } }, ...docs }),
  );
  if (photos.length > 0) await writeDocs(opened.page, await storedPhotos(opened.page, RECORD, photos));
  await opened.goto(url || `monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}`);
  if (url) await opened.page.waitForSelector('body[data-batch-state="shown"]');
  else await opened.page.waitForSelector('#report-photo-pages[data-state="ready"]', { state: 'attached' });
  return opened;
}

const noteLines = (page, within = '#report-container') =>
  page.$$eval(`${within} [data-field^="noteLine-"]`, (cells) => cells.map((cell) => cell.textContent));
const formHeight = (page) => page.$eval('#report-container .waffle', (form) => form.getBoundingClientRect().height);
const squeeze = (text) => text.replace(/\s+/g, ' ').trim();

test('findings that fit print in the notes area after the notes, in their three groups', async (t) => {
  const { page, errors } = await openReport(t, FEW);
  const lines = await noteLines(page);
  assert.deepEqual(lines.slice(0, 7), [
    '特に異常なし',
    '【指摘事項】',
    '・［要改修］受電盤：高圧碍子にひび',
    '\u3000助言：早期の交換',
    '・［改善提案］分電盤の扉が閉まらない（2026年10月から未対応）',
    '・［連絡］警告表示なし（完了）',
    '\u3000対応：設置済み',
  ]);
  assert.deepEqual(lines.slice(7), Array(8).fill(''));
  // The notes link to the notes section, the findings to the menu, where they are changed.
  const link = (index) => page.$eval(`#report-container [data-field="noteLine-${index}"]`, (cell) => cell.dataset.editUrl);
  assert.match(await link(0), /inspection-section\.html\?.*section=notes/);
  for (const index of [1, 3, 6]) assert.match(await link(index), /^monthly-inspection-menu\.html\?companyId=c1&siteId=s1&month=2026-12&/);
  const pdf = await printToPdf(page, 'findings-fit.pdf');
  assert.equal(pdf.pages, 1);
  assert.ok(squeeze(pdf.text).includes('2026年10月から未対応'));
  assert.deepEqual(errors, []);
});

test('findings that do not fit continue on a page after the sheet, before the photos; the sheet keeps its layout', async (t) => {
  const plain = await openReport(t, {});
  const plainHeight = await formHeight(plain.page);

  const cases = [
    // [name, body, findings, the sheet's last lines, the extra page's first lines]
    ['twelve findings', '特に異常なし', 12, ['特に異常なし', '指摘事項は別紙'], ['【指摘事項】', '・［改善提案］照明器具0番の破損']],
    [
      'notes of fifteen lines',
      Array.from({ length: 15 }, (_, index) => `記事${index + 1}`).join('\n'),
      1,
      ['記事14', '指摘事項は別紙'],
      ['（記事の続き）', '記事15', '【指摘事項】'],
    ],
  ];
  for (const [name, body, count, sheetEnd, extraStart] of cases) {
    const { page, errors } = await openReport(t, many(count), { body, photos: ['碍子', '端子', '扉', '盤', '油'] });
    const lines = (await noteLines(page)).filter((line) => line !== '');
    assert.deepEqual(lines.slice(-2), sheetEnd, name);
    assert.equal(await formHeight(page), plainHeight, name);
    const pages = await page.$$eval('#report-photo-pages > section', (nodes) => nodes.map((node) => node.getAttribute('aria-label')));
    assert.deepEqual(pages, ['指摘事項（別紙）', '写真 1 / 2', '写真 2 / 2'], name);
    const extra = await page.$$eval('.report-notes-line', (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(extra.slice(0, extraStart.length), extraStart, name);
    assert.equal(extra.filter((line) => line.startsWith('・')).length, count, name);
    assert.equal(extra.filter((line) => line === '\u3000助言：交換をお勧めします').length, count, name);

    const pdf = await printToPdf(page, `findings-overflow-${count}.pdf`);
    assert.equal(pdf.pages, 4, name);
    const first = squeeze(await pdfPageText(pdf.file, 1));
    const second = squeeze(await pdfPageText(pdf.file, 2));
    assert.ok(first.includes('指摘事項は別紙') && !first.includes('照明器具'), name);
    assert.ok(second.includes('指摘事項（別紙）') && second.includes('本社工場') && second.includes('令和8年12月'), name);
    for (let index = 0; index < count; index += 1) assert.ok(second.includes(`照明器具${index}番の破損`), `${name}: ${index}`);
    assert.ok(squeeze(await pdfPageText(pdf.file, 3)).includes('写真 1 / 2'), name);
    assert.deepEqual(errors, [], name);
  }
});

test("the batch print puts a site's findings page between its sheet and its photos, other sites as they were", async (t) => {
  const { page, errors } = await openReport(t, many(12), { photos: ['碍子'], url: `monthly-batch-print.html?month=${MONTH}` });
  // Each page as the site of its report and what it is.
  const order = await page.$$eval('#batch-sheets > [data-report]', (nodes) => {
    const siteOf = Object.fromEntries(
      nodes.filter((node) => node.matches('.batch-sheet-page')).map((node) => [node.dataset.report, node.dataset.siteId]),
    );
    return nodes.map((node) => [siteOf[node.dataset.report], node.getAttribute('aria-label') || 'sheet']);
  });
  const s1 = order.filter(([site]) => site === 's1').map(([, label]) => label);
  const s2 = order.filter(([site]) => site === 's2').map(([, label]) => label);
  assert.deepEqual(s1, ['sheet', '指摘事項（別紙）', '写真 1 / 1']);
  assert.deepEqual(s2, ['sheet']);
  // A report's pages are together.
  assert.deepEqual(
    order.map(([site]) => site),
    [...new Set(order.map(([site]) => site))].flatMap((site) => order.filter(([other]) => other === site).map(() => site)),
  );
  const other = await noteLines(page, '.batch-sheet-page[data-site-id="s2"]');
  assert.deepEqual(other, ['異常なし', ...Array(14).fill('')]);
  assert.deepEqual(errors, []);
});

test('a finding of 5,000 characters with markup prints whole, as text, over pages of its own', async (t) => {
  const long = '<b>碍子</b>' + 'あ'.repeat(4990);
  const { page, errors } = await openReport(t, { [`${SITE}/findings/long`]: finding({ text: long, openedMonth: MONTH }) });
  const lines = (await noteLines(page)).filter((line) => line !== '');
  assert.deepEqual(lines, ['特に異常なし', '指摘事項は別紙']);
  const pages = await page.$$eval('.report-notes-page', (nodes) => nodes.map((node) => node.getAttribute('aria-label')));
  assert.ok(pages.length >= 3, String(pages));
  assert.deepEqual(
    pages,
    pages.map((_, index) => `指摘事項（別紙） ${index + 1} / ${pages.length}`),
  );
  const extra = await page.$$eval('.report-notes-line', (nodes) => nodes.map((node) => node.textContent));
  // The lines joined again, without the mark, the severity and the indents, are the text.
  const joined = extra
    .slice(1)
    .map((line) => line.replace(/^\u3000/, ''))
    .join('');
  assert.equal(joined, '・［改善提案］' + long);
  assert.equal(await page.$$eval('.report-notes-page b', (nodes) => nodes.length), 0);
  assert.deepEqual(errors, []);
});
