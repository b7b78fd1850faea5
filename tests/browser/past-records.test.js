// The past records (過去の記録) of a site: the table of months, the trend charts, the links
// and the way back, what the page reads and writes, bad input, and the printed page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs } from '../support/fixtures.js';
import { BASE_DOCS, EQUIPMENT_DOCS, HISTORY_DOCS, RECORD_DOCS, SITE, historyPath } from '../support/past-records.js';
import { readAllDocs, storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const READY = '#past-records[data-state="ready"]';
const PAGE_RECORD = `${SITE}/monthlyInspections/2026-07`;
const NONE = '\u2014';

// Runs in every document: logs each IndexedDB read of a document by its path (with the
// moment its answer arrives) and each collection query, in order.
function logStoreReads() {
  window.__reads = [];
  const get = IDBObjectStore.prototype.get;
  IDBObjectStore.prototype.get = function (key) {
    const request = get.call(this, key);
    window.__reads.push(['get', String(key)]);
    request.addEventListener('success', () => window.__reads.push(['answer', String(key)]));
    return request;
  };
  const getAll = IDBIndex.prototype.getAll;
  IDBIndex.prototype.getAll = function (query, ...rest) {
    window.__reads.push(['query', String(query)]);
    return getAll.call(this, query, ...rest);
  };
}

async function openHistory(t, docs, { month = '2026-07', site = 's1', ready = READY } = {}) {
  const opened = await withPage(t, openWithData(harness, docs));
  await opened.context.addInitScript(logStoreReads);
  await watchStoreTransactions(opened.context);
  const dialogs = await recordDialogs(opened.page);
  const before = await readAllDocs(opened.page);
  await opened.goto(`${historyPath(month, site)}&v=${APP_VERSION}`);
  if (ready) {
    await opened.page.waitForSelector(ready);
    await storeSettled(opened.page);
  }
  return { ...opened, dialogs, before };
}

// The table as texts, one list per row: month, status, then the values (links left out).
function tableTexts(page) {
  return page.$$eval('#past-records-table tbody tr', (rows) =>
    rows.map((row) => [...row.cells].filter((cell) => !cell.classList.contains('past-records-links')).map((cell) => cell.textContent)),
  );
}

const empty = (month, status) => [month, status, ...Array(9).fill('\u2014')];

test('the table shows the twelve months newest first and the same month a year earlier, "—" for what is missing, of an older shape or not a number', async (t) => {
  const { page, errors, dialogs } = await openHistory(t, HISTORY_DOCS);
  assert.equal(await page.textContent('#page-title'), '過去の記録');
  assert.equal(await page.isHidden('#inspection-section-nav'), true);
  assert.deepEqual(await page.$$eval('#past-records-table thead th', (cells) => cells.map((cell) => cell.textContent)), [
    '月',
    '状態',
    '開く',
    '点検日',
    '最大需要電力 (kW)',
    '使用電力量 (kWh)',
    '力率 (%)',
    '室温 (℃)',
    '写真 (枚)',
    '電灯変圧器負荷率 (%)',
    'TR2負荷率 (%)',
    '記事（1行目）',
  ]);
  assert.deepEqual(await tableTexts(page), [
    empty('2026年7月', '入力中'),
    ['2026年6月', '済', '6/5', '100', '1234.5', '98', '24.5', NONE, '45.0', '25.0', '変圧器異常なし'],
    ['2026年5月', '入力中', NONE, '120', '800', '95', NONE, NONE, NONE, NONE, NONE],
    empty('2026年4月', '記録なし'),
    empty('2026年3月', '済'),
    ['2026年2月', '済', '2/10', NONE, NONE, NONE, NONE, NONE, NONE, NONE, '値が数字でない月'],
    empty('2026年1月', '記録なし'),
    empty('2025年12月', '記録なし'),
    empty('2025年11月', '記録なし'),
    empty('2025年10月', '記録なし'),
    ['2025年9月', '済', NONE, '80', NONE, NONE, NONE, NONE, NONE, NONE, NONE],
    ['2025年8月', '済', NONE, '90', NONE, NONE, NONE, NONE, NONE, NONE, NONE],
    ['2025年7月前年同月', '済', '7/8', '80', NONE, NONE, NONE, NONE, '10.0', NONE, '前年の記事'],
  ]);
  const marked = await page.$$eval('#past-records-table tbody tr', (rows) =>
    rows
      .filter((row) => row.classList.contains('past-records-year-ago') || row.getAttribute('aria-current') === 'page')
      .map((row) => [row.dataset.month, row.classList.contains('past-records-year-ago') ? 'year-ago' : 'this month']),
  );
  assert.deepEqual(marked, [
    ['2026-07', 'this month'],
    ['2025-07', 'year-ago'],
  ]);
  assert.deepEqual([errors, dialogs], [[], []]);
});

test('each row leads to its report, which leads back here, and to its menu', async (t) => {
  const { page } = await openHistory(t, HISTORY_DOCS);
  const links = await page.$$eval('#past-records-table tbody tr', (rows) =>
    rows.map((row) => [
      row.dataset.month,
      row.querySelector('[data-link="report"]').getAttribute('href'),
      row.querySelector('[data-link="menu"]').getAttribute('href'),
    ]),
  );
  assert.equal(links.length, 13);
  for (const [month, report, menu] of links) {
    assert.equal(
      report,
      `monthly-report-print.html?companyId=c1&siteId=s1&month=${month}&v=${APP_VERSION}&returnTo=history&historyMonth=2026-07`,
    );
    assert.equal(menu, `monthly-inspection-menu.html?companyId=c1&siteId=s1&month=${month}&v=${APP_VERSION}`);
  }
  await page.click('tr[data-month="2026-06"] [data-link="report"]');
  await page.waitForSelector('[data-field="noteLine-1"]:has-text("変圧器異常なし")');
  await page.click('#back-link');
  await page.waitForSelector(READY);
  assert.match(page.url(), /inspection-section\.html\?companyId=c1&siteId=s1&month=2026-07&section=history/);
  await page.click('tr[data-month="2025-07"] [data-link="menu"]');
  await page.waitForSelector('.menu-btn');
  assert.equal(await page.textContent('#context-label'), '2025年7月 / テスト電機 本社工場');
});

// Each run of months with a value as the list of its months, read from the line's path:
// every "M" starts a run, and its points are matched to the drawn points by position.
function chartOf(page, name) {
  return page.$eval(`[data-chart="${name}"]`, (figure) => {
    const points = [...figure.querySelectorAll('circle')].map((dot) => ({
      month: dot.dataset.month,
      value: dot.dataset.value,
      x: dot.getAttribute('cx'),
      y: dot.getAttribute('cy'),
    }));
    const at = (x, y) => points.find((point) => Number(point.x) === Number(x) && Number(point.y) === Number(y));
    const path = figure.querySelector('path.past-records-line')?.getAttribute('d') ?? '';
    const runs = path
      .split('M')
      .filter(Boolean)
      .map((run) => run.split('L').map((pair) => at(...pair.trim().split(' '))?.month));
    const limit = figure.querySelector('line.past-records-limit');
    const svg = figure.querySelector('svg');
    return {
      // What a screen reader says for the picture: its role, its name and its description.
      alternative: svg && [
        svg.getAttribute('role'),
        svg.getAttribute('aria-label'),
        document.getElementById(svg.getAttribute('aria-describedby'))?.textContent,
      ],
      points: points.map((point) => [point.month, point.value]),
      y: Object.fromEntries(points.map((point) => [point.month, Number(point.y)])),
      runs,
      limitY: limit ? Number(limit.getAttribute('y1')) : null,
      summary: [...figure.querySelectorAll('figcaption > *')].map((node) => node.textContent),
    };
  });
}

test('the charts draw each month with a value over 24 months, break the line where a month has none and sum up their highest value', async (t) => {
  const { page } = await openHistory(t, HISTORY_DOCS);
  const demand = await chartOf(page, 'demand');
  assert.deepEqual(demand.points, [
    ['2024-09', '40'],
    ['2025-01', '140'],
    ['2025-07', '80'],
    ['2025-08', '90'],
    ['2025-09', '80'],
    ['2026-05', '120'],
    ['2026-06', '100'],
  ]);
  assert.deepEqual(demand.runs, [['2024-09'], ['2025-01'], ['2025-07', '2025-08', '2025-09'], ['2026-05', '2026-06']]);
  // One scale for all points: equal differences of value are equal differences of height.
  assert.equal(Math.abs(demand.y['2025-07'] - demand.y['2026-05'] - (demand.y['2024-09'] - demand.y['2025-07'])) < 0.2, true);
  assert.equal(demand.limitY < demand.y['2025-01'], true, 'the contract power (150) is drawn above the highest demand (140)');
  assert.deepEqual(demand.summary, [
    '最大需要電力',
    '最高 140 kW（2025年1月）',
    '契約電力 150 kW（最高値はその 93%）',
    '値のある月 7 / 24か月',
  ]);
  assert.deepEqual(demand.alternative, ['img', '最大需要電力の推移', demand.summary.join('')]);

  const loads = [await chartOf(page, 'load-0'), await chartOf(page, 'load-1')];
  assert.deepEqual(
    loads.map((chart) => [chart.points, chart.runs, chart.limitY]),
    [
      [
        [
          ['2025-07', '10.0'],
          ['2026-06', '45.0'],
        ],
        [['2025-07'], ['2026-06']],
        null,
      ],
      [[['2026-06', '25.0']], [['2026-06']], null],
    ],
  );
  assert.deepEqual(
    loads.map((chart) => chart.summary),
    [
      ['電灯変圧器 負荷率', '最高 45.0 %（2026年6月）', '値のある月 2 / 24か月'],
      ['TR2 負荷率', '最高 25.0 %（2026年6月）', '値のある月 1 / 24か月'],
    ],
  );
});

test('the page reads the 24 records by id all at once, the equipment and the annual records, and writes only the status of its month', async (t) => {
  const { page, before } = await openHistory(t, HISTORY_DOCS);
  const after = await readAllDocs(page);
  const { [PAGE_RECORD]: pageRecordAfter, ...restAfter } = after;
  const { [PAGE_RECORD]: pageRecordBefore, ...restBefore } = before;
  assert.deepEqual(restAfter, restBefore);
  const { status, updatedAt, ...kept } = pageRecordAfter;
  assert.deepEqual([status, kept], ['in_progress', { month: '2026-07', scheduledDate: '2026-07-20' }]);

  const reads = await page.evaluate(() => window.__reads);
  const records = `${SITE}/monthlyInspections/`;
  assert.deepEqual(
    reads.filter(([kind]) => kind === 'query').map(([, path]) => path),
    [`${SITE}/equipments`, `${SITE}/annualInspections`],
  );
  const monthsRead = new Set(
    reads.filter(([kind, path]) => kind === 'get' && path.startsWith(records)).map(([, path]) => path.slice(records.length)),
  );
  assert.equal(monthsRead.size, 24);
  assert.deepEqual([monthsRead.has('2024-08'), monthsRead.has('2024-07')], [true, false], 'the oldest of the 24 months, none before');
  assert.equal(
    reads.some(([, path]) => path.includes('/sites/s2/')),
    false,
    'no other site is read',
  );
  // The months other than the page's own are read once each by the page: all asked for
  // before the first answer arrives.
  const others = reads.filter(([, path]) => path.startsWith(records) && !path.endsWith('/2026-07'));
  const firstAnswer = others.findIndex(([kind]) => kind === 'answer');
  assert.equal(others.slice(0, firstAnswer).length, 23);
});

const BAD_INPUT = [
  {
    name: 'a site without records',
    docs: { ...BASE_DOCS, ...EQUIPMENT_DOCS },
    month: '2026-07',
    notices: ['この事業場には、2024年8月以降の点検の値がまだ記録されていません。'],
    months: 13,
    demandSummary: ['最大需要電力', '値のある月がありません。', '契約電力 150 kW', '値のある月 0 / 24か月'],
    charts: 3,
  },
  {
    name: 'a site without transformers',
    docs: { ...BASE_DOCS, [`${SITE}/equipments/m1`]: EQUIPMENT_DOCS[`${SITE}/equipments/m1`], ...RECORD_DOCS },
    month: '2026-07',
    notices: ['設備台帳に変圧器が登録されていないため、変圧器の負荷率は表示されません。'],
    months: 13,
    demandSummary: ['最大需要電力', '最高 140 kW（2025年1月）', '契約電力 150 kW（最高値はその 93%）', '値のある月 7 / 24か月'],
    charts: 1,
  },
  {
    name: 'the first month there is, at the edge of the months',
    docs: {
      ...BASE_DOCS,
      ...EQUIPMENT_DOCS,
      [`${SITE}/monthlyInspections/0001-02`]: {
        month: '0001-02',
        status: 'completed',
        sections: { meterReading: { thisTime: { confirmed: { demand: '1' } } } },
      },
    },
    month: '0001-03',
    notices: ['0001年1月より前の月はないため、表示する月が少なくなっています。'],
    months: 3,
    demandSummary: ['最大需要電力', '最高 40 kW（0001年2月）', '契約電力 150 kW（最高値はその 27%）', '値のある月 1 / 3か月'],
    charts: 3,
  },
];

test('bad input shows a clear text with what there is: no records, no transformers, the earliest months', async (t) => {
  for (const input of BAD_INPUT) {
    const { page, errors, dialogs } = await openHistory(t, input.docs, { month: input.month });
    const texts = await page.$$eval('.past-records-notice', (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(texts, input.notices, input.name);
    assert.equal(await page.locator('#past-records-table tbody tr').count(), input.months, input.name);
    assert.equal(await page.locator('.past-records-year-ago').count(), input.months === 13 ? 1 : 0, input.name);
    assert.equal(await page.locator('.past-records-chart').count(), input.charts, input.name);
    assert.deepEqual((await chartOf(page, 'demand')).summary, input.demandSummary, input.name);
    assert.deepEqual([errors, dialogs], [[], []], input.name);
  }
});

test('a deleted site says so and leaves for the monthly list, writing nothing', async (t) => {
  const docs = { [`${USER}/companies/c1`]: BASE_DOCS[`${USER}/companies/c1`], ...RECORD_DOCS };
  const { page, errors, dialogs } = await openHistory(t, docs, { ready: null });
  await page.waitForURL(/monthly-inspection\.html/);
  await page.waitForSelector('#month-label:not(:empty)');
  await storeSettled(page);
  assert.equal(dialogs[0]?.[1], '事業場が見つかりません。');
  assert.deepEqual(await readDoc(page, PAGE_RECORD), RECORD_DOCS[PAGE_RECORD]);
  assert.deepEqual(errors, []);
});

test('the page prints on A4 landscape without its buttons and links', async (t) => {
  const { page } = await openHistory(t, HISTORY_DOCS);
  await page.emulateMedia({ media: 'print' });
  for (const selector of ['#past-records-print-btn', '#past-records-back-btn', '[data-link="report"]', '#back-link']) {
    assert.equal(await page.isHidden(selector), true, selector);
  }
  assert.equal(await page.isVisible('#past-records-table'), true);
  const pdf = (await page.pdf({ preferCSSPageSize: true })).toString('latin1');
  const [, width, height] = pdf.match(/\/MediaBox \[0 0 ([\d.]+) ([\d.]+)\]/) ?? [];
  assert.deepEqual([Math.round(Number(width)), Math.round(Number(height))], [842, 595], 'A4 landscape');
});

test("the site's annual inspections show a line a year, newest first, each a link to its menu", async (t) => {
  const year = (status, extra) => ({ status, outage: true, inspectionDate: { year: 2025, month: 3, day: 9 }, attendee: '佐藤', ...extra });
  const { page } = await openHistory(t, {
    ...HISTORY_DOCS,
    [`${SITE}/annualInspections/2025`]: year('completed', {
      year: '2025',
      lowVoltageInsulation: [{ id: 'lv1', panel: '動力盤', circuit: 'P-1', voltageClass: 'le300', megohm: '0.1' }],
    }),
    [`${SITE}/annualInspections/2026`]: year('in_progress', { year: '2026', outage: false, inspectionDate: null }),
    [`${SITE}/annualInspections/not-a-year`]: year('completed', {}),
  });
  const lines = await page.$$eval('.past-annual-table tbody tr', (rows) =>
    rows.map((row) => Array.from(row.children, (cell) => cell.textContent)),
  );
  assert.deepEqual(
    lines.map((line) => line.slice(0, 5)),
    [
      ['2026年', '入力中', NONE, '無停電', '0'],
      ['2025年', '済', '3/9', '停電', '1'],
    ],
  );
  const links = await page.$$eval('.past-annual-table a', (anchors) => anchors.map((anchor) => anchor.getAttribute('href')));
  assert.deepEqual(
    links.map((href) => href.replace(/&v=[^&]*/, '')),
    ['annual-inspection-menu.html?companyId=c1&siteId=s1&year=2026', 'annual-inspection-menu.html?companyId=c1&siteId=s1&year=2025'],
  );
});
