// The office's list of findings: every site's findings with the filters and the search,
// the open counts on the monthly and customers lists, and the CSV file of the rows shown,
// read back cell by cell (a BOM, Japanese, commas, quotes, line breaks, a formula-like
// text) under a file name that any system holds.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';

const harness = useBrowser();
const site = (company, id) => `${USER}/companies/${company}/sites/${id}`;
const LONG_NAME = '長'.repeat(300);
const DOCS = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [site('c1', 's1')]: { name: '本社工場', sortOrder: 0 },
  [site('c1', 's2')]: { name: '第二倉庫', sortOrder: 1 },
  [`${USER}/companies/c2`]: { name: `../${LONG_NAME}/..`, sortOrder: 1 },
  [site('c2', 's3')]: { name: '/', sortOrder: 0 },
  [`${site('c1', 's1')}/findings/a`]: {
    text: '碍子にひび, "至急"',
    place: 'キュービクル\n受電盤',
    severity: 'urgent',
    advice: '=SUM(A1)',
    status: 'open',
    openedMonth: '2026-10',
  },
  [`${site('c1', 's1')}/findings/b`]: {
    text: '表示板なし',
    severity: 'note',
    status: 'done',
    openedMonth: '2026-08',
    closedMonth: '2026-11',
    closedNote: '設置済み',
  },
  [`${site('c1', 's2')}/findings/c`]: {
    text: '分電盤の扉',
    severity: 'advise',
    status: 'planned',
    plannedMonth: '2027-01',
    openedMonth: '2026-12',
  },
  [`${site('c2', 's3')}/findings/d`]: { text: '<b>漏電</b>', severity: 'advise', status: 'open', openedMonth: 'いつか' },
};

async function openList(t) {
  const opened = await withPage(t, openWithData(harness, DOCS));
  await opened.goto('findings.html');
  await opened.page.waitForSelector('body[data-list-state="shown"]');
  return opened;
}

const shownTexts = (page) =>
  page.$$eval('#findings-rows tr:not([hidden]) .findings-col-text', (cells) =>
    cells.map((cell) => cell.textContent.split('助言')[0].split('対応：')[0]),
  );

// RFC 4180 as spreadsheet programs read it: quoted cells may hold commas, quotes (doubled) and line breaks.
function parseCsv(text) {
  const rows = [[]];
  let cell = '';
  let quoted = false;
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index];
    if (quoted) {
      if (char === '"' && text[index + 1] === '"') {
        cell += '"';
        index += 1;
      } else if (char === '"') quoted = false;
      else cell += char;
    } else if (char === '"') quoted = true;
    else if (char === ',') {
      rows[rows.length - 1].push(cell);
      cell = '';
    } else if (char === '\r' && text[index + 1] === '\n') {
      rows[rows.length - 1].push(cell);
      cell = '';
      rows.push([]);
      index += 1;
    } else cell += char;
  }
  if (cell !== '' || rows[rows.length - 1].length > 0) rows[rows.length - 1].push(cell);
  return rows.filter((row) => row.length > 0);
}

async function saveCsv(page, name) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csv-btn')]);
  const file = path.join(outputFolder, name);
  await download.saveAs(file);
  return { name: download.suggestedFilename(), bytes: await fs.readFile(file) };
}

test('the filters and the search narrow the list, the open ones shown first', async (t) => {
  const { page, errors } = await openList(t);
  // At first: the findings not yet repaired, the newest month first, an unknown month last.
  assert.deepEqual(await shownTexts(page), ['分電盤の扉', 'キュービクル\n受電盤：碍子にひび, "至急"', '<b>漏電</b>']);
  assert.equal(await page.textContent('#site-search-count'), '指摘事項 3件 / 全4件');
  const cases = [
    // [what is set, the texts shown]
    [{ '#filter-status': '' }, ['分電盤の扉', 'キュービクル\n受電盤：碍子にひび, "至急"', '<b>漏電</b>', '表示板なし']],
    [{ '#filter-status': 'done' }, ['表示板なし']],
    [{ '#filter-status': 'planned' }, ['分電盤の扉']],
    [{ '#filter-severity': 'urgent' }, ['キュービクル\n受電盤：碍子にひび, "至急"']],
    [{ '#filter-site': 'c1/s2' }, ['分電盤の扉']],
    [{ '#filter-status': '', '#filter-from': '2026-09', '#filter-to': '2026-11' }, ['キュービクル\n受電盤：碍子にひび, "至急"']],
    [{ '#filter-status': '', '#filter-to': '2026-08' }, ['表示板なし']],
    [{ '#site-search': '碍子 本社' }, ['キュービクル\n受電盤：碍子にひび, "至急"']],
    [{ '#site-search': 'だいに' }, []],
    [{ '#site-search': '第二' }, ['分電盤の扉']],
  ];
  const clear = () =>
    page.evaluate(() => {
      document.getElementById('findings-filters').reset();
      const search = document.getElementById('site-search');
      search.value = '';
      search.dispatchEvent(new Event('input', { bubbles: true }));
    });
  for (const [settings, expected] of cases) {
    await clear();
    for (const [selector, value] of Object.entries(settings)) {
      if (selector.startsWith('#filter-') && (await page.$eval(selector, (node) => node.tagName)) === 'SELECT')
        await page.selectOption(selector, value);
      else await page.fill(selector, value);
    }
    assert.deepEqual(await shownTexts(page), expected, JSON.stringify(settings));
  }
  // A month bound that is no month says so and filters nothing.
  await clear();
  await page.fill('#filter-from', '2026/10');
  assert.equal(await page.isVisible('#filter-error'), true);
  assert.equal((await shownTexts(page)).length, 3);
  assert.deepEqual(errors, []);
});

test('the rows shown are saved as a CSV file that reads back cell by cell', async (t) => {
  const { page, errors } = await openList(t);
  await page.selectOption('#filter-status', '');
  const { name, bytes } = await saveCsv(page, 'findings-all.csv');
  assert.match(name, /^指摘事項一覧_\d{8}\.csv$/);
  assert.equal(await page.textContent('#csv-status'), '4件のCSVファイルを作成しました。');
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const rows = parseCsv(bytes.toString('utf8').slice(1));
  assert.deepEqual(rows, [
    ['設置者', '事業場', '指摘月', '区分', '対応状況', '場所・設備', '指摘内容', '助言', '対応予定月', '完了月', '対応内容'],
    ['甲社', '第二倉庫', '2026年12月', '改善提案', '対応予定', '', '分電盤の扉', '', '2027年1月', '', ''],
    ['甲社', '本社工場', '2026年10月', '要改修', '未対応', 'キュービクル\n受電盤', '碍子にひび, "至急"', "'=SUM(A1)", '', '', ''],
    [`../${LONG_NAME}/..`, '/', '不明', '改善提案', '未対応', '', '<b>漏電</b>', '', '', '', ''],
    ['甲社', '本社工場', '2026年8月', '連絡', '完了', '', '表示板なし', '', '', '2026年11月', '設置済み'],
  ]);

  // One site's file is named after it, in a name no system refuses.
  await page.selectOption('#filter-site', 'c2/s3');
  const one = await saveCsv(page, 'findings-one.csv');
  assert.ok(!/[/\\]/.test(one.name) && !one.name.includes('..'), one.name);
  assert.ok(one.name.startsWith('指摘事項一覧_') && one.name.endsWith('.csv') && [...one.name].length < 120, one.name);
  assert.equal(parseCsv(one.bytes.toString('utf8').slice(1)).length, 2);
  assert.deepEqual(errors, []);
});

test('the monthly and customers lists show how many findings of each site are open', async (t) => {
  const opened = await withPage(t, openWithData(harness, DOCS));
  const { page } = opened;
  const counts = (selector) =>
    page.$$eval(selector, (nodes) => Object.fromEntries(nodes.map((node) => [node.dataset.siteId, node.textContent])));
  await opened.goto('customers.html');
  await page.waitForSelector('.findings-open-count');
  assert.deepEqual(await counts('.findings-open-count'), { s1: '指摘 1件', s2: '指摘 1件', s3: '指摘 1件' });
  await opened.goto('monthly-inspection.html?month=2026-12');
  await page.uncheck('#scheduled-only-checkbox');
  await page.waitForSelector('.findings-open-count');
  assert.deepEqual(await counts('.findings-open-count'), { s1: '指摘 1件', s2: '指摘 1件', s3: '指摘 1件' });
  assert.deepEqual(opened.errors, []);
});

test('a long list shows its first fifty rows and the rest on request; the CSV file holds them all', async (t) => {
  const many = Object.fromEntries(
    Array.from({ length: 60 }, (_, index) => [
      `${site('c1', 's1')}/findings/n${String(index).padStart(3, '0')}`,
      { text: `照明器具${index}`, severity: 'advise', status: 'open', openedMonth: '2026-10' },
    ]),
  );
  const opened = await withPage(t, openWithData(harness, { ...DOCS, ...many }));
  const { page } = opened;
  await opened.goto('findings.html');
  await page.waitForSelector('body[data-list-state="shown"]');
  assert.equal(await page.locator('#findings-rows tr').count(), 50);
  assert.equal(await page.textContent('#site-search-count'), '指摘事項 63件 / 全64件');
  assert.equal(await page.textContent('#findings-more-btn'), '残り 13件を表示');
  await page.click('#findings-more-btn');
  assert.equal(await page.locator('#findings-rows tr').count(), 63);
  assert.equal(await page.isHidden('#findings-more'), true);
  assert.equal(
    await page.evaluate(() => document.activeElement.closest('tr') === document.getElementById('findings-rows').children[50]),
    true,
  );
  // The search narrows all of them, not the hundred shown.
  await page.fill('#site-search', '照明器具59');
  assert.deepEqual(await shownTexts(page), ['照明器具59']);
  await page.fill('#site-search', '');
  const { bytes } = await saveCsv(page, 'findings-long.csv');
  assert.equal(parseCsv(bytes.toString('utf8').slice(1)).length, 64);
  assert.deepEqual(opened.errors, []);
});
