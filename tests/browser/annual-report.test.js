// The annual report (年次点検報告書): its pages and where they break (every row once, in
// order, on a page it fits, its section's heading repeated), every value printed as
// stored with its limit and 良 / 否, the summary and findings of the first page, the
// links to the fields, and addresses and records that cannot be right.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData } from '../support/fixtures.js';
import { annualPath, annualRecord, lowVoltageRows, sitePath } from '../support/annual.js';
import { printToPdf } from '../support/pdf.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const YEAR = '2027';
const reportUrl = (year = YEAR, site = 's1') => `annual-report-print.html?companyId=c1&siteId=${site}&year=${year}&v=${APP_VERSION}`;

function office(record, site = {}) {
  return {
    [USER]: { inspectorInfo: { companyName: '東西電気管理事務所', inspectorName: '検査 太郎' } },
    [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
    [sitePath('c1', 's1')]: { name: '本社工場', sortOrder: 0, annualInspectionMonth: 4, ...site },
    ...(record ? { [annualPath('c1', 's1', YEAR)]: record } : {}),
  };
}

async function openReport(t, docs, url = reportUrl()) {
  const opened = await withPage(t, openWithData(harness, docs));
  await opened.goto(url);
  await opened.page.waitForSelector('body[data-report-state]', { state: 'attached' });
  return opened;
}

// A site keeps its older one-line address beside the parts it was split into: the head
// prints the address once, as the other pages show it.
test('the head prints the site address once, from its parts, else the older one-line address', async (t) => {
  const cases = [
    [
      { addressPrefectureCity: '東京都千代田区', addressStreet: '丸の内1-1-1', address: '東京都千代田区丸の内1-1-1' },
      '東京都千代田区 丸の内1-1-1',
    ],
    [{ address: '大阪市北区梅田1-2' }, '大阪市北区梅田1-2'],
  ];
  for (const [site, shown] of cases) {
    const opened = await openReport(t, office(annualRecord(YEAR), site));
    const address = await opened.page.evaluate(() => {
      const label = Array.from(document.querySelectorAll('.annual-page th, .annual-page td')).find(
        (cell) => cell.textContent.trim() === '所在地',
      );
      return label ? label.nextElementSibling.textContent : null;
    });
    assert.equal(address, shown);
  }
});

// Every page: whether its body holds what it shows, and its blocks with their headings,
// whether they carry column heads, and their rows' ids and cell texts.
function readPages(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll('#annual-pages > .annual-page')).map((node) => {
      const body = node.querySelector('.annual-page-body');
      const blocks = node.querySelectorAll('.annual-block');
      const last = blocks[blocks.length - 1];
      return {
        fits: body.scrollHeight <= body.clientHeight + 1,
        spare: last ? body.getBoundingClientRect().bottom - last.getBoundingClientRect().bottom : null,
        foot: node.querySelector('.annual-page-foot').textContent,
        blocks: Array.from(node.querySelectorAll('.annual-block')).map((block) => ({
          key: block.dataset.block,
          title: block.querySelector('.annual-block-title').textContent,
          heads: block.querySelectorAll('thead th').length,
          rows: Array.from(block.querySelectorAll('tbody tr, .annual-line')).map((row) => ({
            id: row.dataset.row ?? null,
            height: row.getBoundingClientRect().height,
            cells: Array.from(row.querySelectorAll('td')).map((cell) => cell.textContent),
            text: row.textContent,
          })),
        })),
      };
    }),
  );
}

const longName = '動力盤'.repeat(100);

test('rows continue over pages under their heading, each once, in order, on a page that holds it', async (t) => {
  const cases = [
    { what: 'no circuit', circuits: 0, lowVoltagePages: 1 },
    { what: 'one circuit', circuits: 1, lowVoltagePages: 1 },
    { what: '40 circuits', circuits: 40, lowVoltagePages: 2 },
    { what: '500 circuits', circuits: 500 },
    { what: 'names of 300 characters wrap and still fit', circuits: 30, panel: () => longName },
  ];
  for (const each of cases) {
    const rows = lowVoltageRows(each.circuits, each.panel ? { panel: each.panel } : {});
    const opened = await openReport(t, office(annualRecord(YEAR, { overrides: { lowVoltageInsulation: rows } })));
    const pages = await readPages(opened.page);
    assert.deepEqual(
      pages.map((page) => page.fits),
      pages.map(() => true),
      `${each.what}: every page holds its rows`,
    );
    assert.deepEqual(
      pages.map((page) => page.foot),
      pages.map((_, index) => `${index + 1} / ${pages.length}`),
      each.what,
    );
    const parts = pages.flatMap((page) => page.blocks).filter((block) => block.key === 'lowVoltage');
    if (each.lowVoltagePages) assert.equal(parts.length, each.lowVoltagePages, `${each.what}: pages of the section`);
    // A table breaks only where its next row would not fit (a few pixels are kept spare).
    const tablePages = pages.slice(1);
    tablePages.slice(0, -1).forEach((page, index) => {
      const following = tablePages[index + 1].blocks[0];
      if (!following.title.endsWith('（続き）')) return;
      const next = following.rows[0];
      assert.ok(
        page.spare < next.height + 6,
        `${each.what}: page ${index + 2} ends ${page.spare} px early before a row of ${next.height} px`,
      );
    });
    assert.deepEqual(
      parts.map((part) => part.title),
      parts.map((_, index) => (index === 0 ? '低圧絶縁抵抗' : '低圧絶縁抵抗（続き）')),
      each.what,
    );
    assert.ok(
      parts.every((part) => part.heads === 8),
      `${each.what}: the column heads on every page`,
    );
    const printed = parts.flatMap((part) => part.rows);
    if (each.circuits === 0) {
      assert.deepEqual(
        printed.map((row) => row.text),
        ['記録なし'],
      );
    } else {
      assert.deepEqual(
        printed.map((row) => row.id),
        rows.map((row) => row.id),
        `${each.what}: every row once, in order`,
      );
      assert.deepEqual(
        printed.map((row) => row.cells.slice(0, 2).concat(row.cells[3])),
        rows.map((row) => [row.panel, row.circuit, row.megohm]),
        `${each.what}: as stored`,
      );
    }
    // The tables start on the page after the first; the print has the pages shown.
    assert.deepEqual(
      pages[0].blocks.map((block) => block.key),
      ['findings', 'notes'],
    );
    const pdf = await printToPdf(opened.page, `annual-report-${each.circuits}-${each.panel ? 'long' : 'short'}.pdf`);
    assert.equal(pdf.pages, pages.length, `${each.what}: one sheet of paper a page`);
  }
});

test('each row prints its limit and 良 / 否; the first page sums them up and says the findings in words', async (t) => {
  const lowVoltage = [
    ['at', 'le300', '0.2', null, '良'],
    ['below', 'le300', '0.19', null, '否'],
    ['above', 'gt300', '0.41', null, '良'],
    ['marked 否 by the inspector', 'le150', '50', 'bad', '否'],
    ['as typed', 'le150', '0.100', null, '良'],
    ['not measured', 'le150', null, null, ''],
  ].map(([what, voltageClass, megohm, mark], index) => ({
    ...lowVoltageRows(1)[0],
    id: `c${index}`,
    circuit: what,
    voltageClass,
    megohm,
    mark,
  }));
  const record = annualRecord(YEAR, { overrides: { lowVoltageInsulation: lowVoltage }, notes: '一行目\n\n三行目' });
  const opened = await openReport(t, office(record));
  const pages = await readPages(opened.page);
  const rows = pages.flatMap((page) => page.blocks).find((block) => block.key === 'lowVoltage').rows;
  const expected = [
    ['at', '0.2', '0.2 MΩ以上', '良'],
    ['below', '0.19', '0.2 MΩ以上', '否'],
    ['above', '0.41', '0.4 MΩ以上', '良'],
    ['marked 否 by the inspector', '50', '0.1 MΩ以上', '否'],
    ['as typed', '0.100', '0.1 MΩ以上', '良'],
    ['not measured', '', '0.1 MΩ以上', ''],
  ];
  assert.deepEqual(
    rows.map((row) => [row.cells[1], row.cells[3], row.cells[5], row.cells[6]]),
    expected,
  );
  const summary = await opened.page.$$eval('.annual-summary tbody tr', (trs) =>
    trs.map((tr) => tr.innerText.split('\t').map((text) => text.trim())),
  );
  assert.deepEqual(summary, [
    ['低圧絶縁抵抗', '6', '2'],
    ['高圧絶縁抵抗', '1', '0'],
    ['接地抵抗', '4', '0'],
    ['保護継電器', '3', '0'],
    ['その他の点検', '2', '0'],
  ]);
  const findings = pages[0].blocks.find((block) => block.key === 'findings').rows.map((row) => row.text);
  assert.ok(
    findings.some((text) => text.includes('低圧絶縁抵抗「動力盤 P-1 below」') && text.includes('0.19')),
    findings.join('\n'),
  );
  assert.ok(findings.some((text) => text.includes('否と判定されています')));
  assert.deepEqual(
    pages[0].blocks.find((block) => block.key === 'notes').rows.map((row) => row.text),
    ['一行目', '\u00a0', '三行目'],
  );
  const head = await opened.page.$eval('.annual-first-head', (node) => node.innerText);
  for (const text of ['甲社\u3000本社工場\u3000御中', '東西電気管理事務所', '令和9年4月12日(月)', '停電', '設備課 佐藤', '検査 太郎']) {
    assert.ok(head.includes(text), text);
  }
  // On screen, the review's findings are counted and lead to the year's menu.
  const review = await opened.page.$eval('#report-review-link', (link) => ({ text: link.textContent, href: link.getAttribute('href') }));
  assert.match(review.text, /^確認が必要な項目（\d+件）$/);
  assert.match(review.href, /^annual-inspection-menu\.html\?companyId=c1&siteId=s1&year=2027/);
});

test('a filled cell leads to its field, a blank one nowhere, and the print shows no link', async (t) => {
  const opened = await openReport(t, office(annualRecord(YEAR, { circuits: 2 })));
  const links = await opened.page.$$eval('[data-edit-url]', (cells) => cells.map((cell) => cell.dataset.editUrl));
  const reading = links.find((url) => url.includes('section=lowVoltage') && url.includes('field=lowVoltage-lv2-megohm'));
  assert.ok(reading, links.join('\n'));
  assert.match(reading, /^annual-inspection\.html\?companyId=c1&siteId=s1&year=2027&section=lowVoltage/);
  assert.match(reading, /returnTo=annual-print/);
  assert.ok(links.some((url) => url.startsWith('site-form.html?companyId=c1&siteId=s1') && url.includes('year=2027')));
  // The first page's fields lead to the inputs of the editor's 日時・立会者.
  for (const field of ['annual-inspection-date', 'annual-outage', 'annual-attendee']) {
    assert.ok(
      links.some((url) => url.includes('section=datetime') && url.includes(`field=${field}`)),
      field,
    );
  }
  const blankLinked = await opened.page.$$eval(
    '.annual-table td',
    (cells) => cells.filter((cell) => cell.textContent === '' && cell.dataset.editUrl).length,
  );
  assert.equal(blankLinked, 0);
  await opened.page.click('td[data-edit-url*="field=lowVoltage-lv2-megohm"]');
  await opened.page.waitForURL(/annual-inspection\.html/);
  assert.match(opened.page.url(), /field=lowVoltage-lv2-megohm/);
  // The field is focused; the way back leads through the year's menu to the report.
  await opened.page.waitForFunction(() => document.activeElement?.id === 'lowVoltage-lv2-megohm');
  await opened.page.click('#back-link');
  await opened.page.waitForURL(/annual-inspection-menu\.html/);
  await opened.page.waitForSelector('#annual-print-link');
  await opened.page.click('#back-link');
  await opened.page.waitForURL(/annual-report-print\.html\?companyId=c1&siteId=s1&year=2027/);
  await opened.page.waitForSelector('body[data-report-state="shown"]', { state: 'attached' });
});

test('an address or record that cannot be right says so and writes nothing', async (t) => {
  const cases = [
    { what: 'a year that is not a year', url: reportUrl('abc'), message: /年の指定が正しくありません（「abc」）/ },
    { what: 'a year of the path', url: reportUrl('..%2F..'), message: /年の指定が正しくありません/ },
    { what: 'a site that does not exist', url: reportUrl(YEAR, 'gone'), message: /^データが見つかりません。$/ },
  ];
  for (const each of cases) {
    const opened = await openReport(t, office(annualRecord(YEAR)), each.url);
    assert.match(await opened.page.$eval('.annual-message', (node) => node.textContent), each.message, each.what);
    assert.equal(await opened.page.$eval('#pdf-save-btn', (button) => button.disabled), true, each.what);
    assert.deepEqual(opened.errors, [], each.what);
  }
  // Lists written by hand in the wrong shape read as empty; the other rows still print.
  const damaged = annualRecord(YEAR, { circuits: 2, overrides: { earthing: 'A種 5Ω', relays: [null, 'OCR'] } });
  const opened = await openReport(t, office(damaged));
  const blocks = (await readPages(opened.page)).flatMap((page) => page.blocks);
  assert.deepEqual(
    blocks.find((block) => block.key === 'lowVoltage').rows.map((row) => row.id),
    ['lv1', 'lv2'],
  );
  assert.deepEqual(
    blocks.find((block) => block.key === 'earthing').rows.map((row) => row.text),
    ['記録なし'],
  );
  assert.equal(blocks.find((block) => block.key === 'relays').rows.length, 2);
  assert.deepEqual(opened.errors, []);
});
