// The pages' side of saving reports as PDF files. In a browser, which has no program to
// save files, both buttons print. With the program's channel (played here by a stand-in
// that answers as the desktop program does; the real one is tested in the window), the
// pages send what the files are named after and never a path, show each sheet alone
// while its file is written, count the files, stop on 中止, ask once about files of
// those names, and name what failed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData } from '../support/fixtures.js';
import { printToPdf } from '../support/pdf.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const MONTH = '2026-07';
const BATCH = `monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`;
const REPORT = `monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`;
const FOLDER = '/home/user/報告書';
const SITES = [
  ['c1', '甲社', 's1', '本社工場'],
  ['c1', '甲社', 's2', '倉庫'],
  ['c2', '乙社', 's3', '第二工場'],
];

function office() {
  const docs = { [USER]: { inspectorInfo: { companyName: '東西電気管理事務所', inspectorName: '検査 太郎' } } };
  SITES.forEach(([companyId, companyName, siteId, siteName], index) => {
    docs[`${USER}/companies/${companyId}`] = { name: companyName, sortOrder: index };
    docs[`${USER}/companies/${companyId}/sites/${siteId}`] = { name: siteName, sortOrder: index };
    docs[`${USER}/companies/${companyId}/sites/${siteId}/monthlyInspections/${MONTH}`] = {
      month: MONTH,
      status: 'completed',
      sections: { notes: { body: `${siteName}の記事` } },
    };
  });
  return docs;
}

// Runs before the page's scripts: the desktop program's channel, answering as the
// program does after `plan` (existing names, failing writes, a stop during a write, the
// answer to 'begin', a saving that the display ended before the page was shown again).
// Every request of a saving is kept in window.__pdfRequests with what the page showed when
// a file was written.
function standInProgram(plan) {
  const requests = [];
  window.__pdfRequests = requests;
  let files = [];
  window.__prints = 0;
  window.print = () => {
    window.__prints += 1;
  };
  const ready = (existing) => ({
    outcome: 'ready',
    folder: plan.folder,
    files,
    titles: files.map((file) => file.replace(/\.pdf$/, '_月次点検報告書')),
    numbered: plan.numbered ?? [],
    existing,
  });
  const seen = () => ({
    title: document.title,
    printing: document.body.classList.contains('pdf-printing'),
    sheets: Array.from(document.querySelectorAll('.batch-sheet-page.pdf-current'), (node) => node.dataset.siteId),
    progress: document.getElementById('pdf-progress-text')?.textContent ?? null,
    stopShown: document.getElementById('pdf-stop-btn') ? !document.getElementById('pdf-stop-btn').hidden : null,
    waiting:
      ['print-btn', 'pdf-save-btn'].every((id) => document.getElementById(id).disabled) &&
      Array.from(document.querySelectorAll('input[name="batch-scope"]')).every((input) => input.disabled),
  });
  const answer = (request) => {
    if (request.request === 'begin') {
      if (plan.begin) return plan.begin;
      files = request.reports.map((report) => `${report.company}_${report.site}.pdf`);
      return ready(plan.existing ?? []);
    }
    if (request.request === 'settle') return ready([]);
    if (request.request === 'write') {
      requests[requests.length - 1].seen = seen();
      if (plan.stopDuring === request.index) document.getElementById('pdf-stop-btn').click();
      if ((plan.failing ?? []).includes(request.index))
        return { outcome: 'failed', message: `ディスクの空き容量が足りません: ${plan.folder}` };
      return { outcome: 'saved', file: files[request.index], path: `${plan.folder}/${files[request.index]}` };
    }
    return { outcome: 'ended' };
  };
  window.webkit = {
    messageHandlers: {
      belmoraPdf: {
        postMessage(request) {
          if (request.request === 'interrupted') {
            return Promise.resolve(plan.interrupted ? { outcome: 'interrupted', ...plan.interrupted } : { outcome: 'none' });
          }
          requests.push(JSON.parse(JSON.stringify(request)));
          // With `holdBegin`, the dialog stays open until the test calls __pick().
          if (plan.holdBegin && request.request === 'begin')
            return new Promise((resolve) => {
              window.__pick = () => resolve(answer(request));
            });
          return new Promise((resolve) => {
            setTimeout(() => resolve(answer(request)), 0);
          });
        },
      },
    },
  };
}

// A page whose window.print() only counts.
function countingPrint() {
  window.__prints = 0;
  window.print = () => {
    window.__prints += 1;
  };
}

async function open(t, path, init, plan) {
  const opened = await withPage(t, openWithData(harness, office()));
  await opened.context.addInitScript(init, plan);
  await opened.goto(path);
  const { page } = opened;
  if (path === BATCH) {
    await page.waitForSelector('body[data-batch-state="shown"]', { state: 'attached' });
    await page.check('input[name="batch-scope"][value="all"]');
    await page.waitForFunction(() => document.getElementById('batch-count').textContent === '3件の報告書');
  } else {
    await page.waitForSelector('#pdf-save-btn:not([disabled])');
  }
  return opened;
}

const requests = (page) => page.evaluate(() => window.__pdfRequests);
const finalLine = (page, css) =>
  page
    .waitForFunction((selector) => {
      const node = document.querySelector(selector);
      return node && !node.hidden && !/保存しています|^\d+ \/ \d+ 件を保存しました$/.test(node.textContent) ? node.textContent : null;
    }, css)
    .then((handle) => handle.jsonValue());

test('in a browser both buttons open the print dialog', async (t) => {
  for (const path of [REPORT, BATCH]) {
    const { page, errors } = await open(t, path, countingPrint);
    await page.click('#pdf-save-btn');
    await page.waitForFunction(() => window.__prints === 1);
    assert.equal(await page.isHidden(path === BATCH ? '#pdf-progress' : '#pdf-status'), true, path);
    assert.deepEqual(errors, []);
  }
});

test('the report page asks for its one file by month, company and site, and says where it went', async (t) => {
  const cases = [
    ['saved', {}, `保存しました: ${FOLDER}/甲社_本社工場.pdf`, false],
    ['the dialog cancelled', { begin: { outcome: 'cancelled' } }, 'PDFの保存を中止しました。', false],
    [
      'a folder that takes no file',
      { begin: { outcome: 'failed', message: `保存先のフォルダに書き込めません: ${FOLDER}` } },
      `PDFを保存できませんでした: 保存先のフォルダに書き込めません: ${FOLDER}`,
      true,
    ],
    ['a write that fails', { failing: [0] }, `PDFを保存できませんでした: ディスクの空き容量が足りません: ${FOLDER}`, true],
  ];
  for (const [name, plan, line, failed] of cases) {
    const { page, errors } = await open(t, REPORT, standInProgram, { folder: FOLDER, ...plan });
    await page.click('#pdf-save-btn');
    assert.equal(await finalLine(page, '#pdf-status'), line, name);
    assert.equal(await page.evaluate(() => document.getElementById('pdf-status').classList.contains('is-error')), failed, name);
    const sent = await requests(page);
    assert.deepEqual(sent[0], { request: 'begin', kind: 'one', reports: [{ month: MONTH, company: '甲社', site: '本社工場' }] }, name);
    // `seen` is the stand-in's note of the page, not part of the request.
    assert.ok(
      sent.every((request) =>
        Object.keys(request).every((key) => ['request', 'kind', 'reports', 'index', 'existing', 'seen'].includes(key)),
      ),
      `${name}: no path is ever sent`,
    );
    assert.equal(await page.isEnabled('#pdf-save-btn'), true, name);
    assert.deepEqual(errors, []);
  }
});

test('a page shown again after its display stopped during a saving says which report was not saved', async (t) => {
  const interrupted = (site, saved, total) => ({
    month: MONTH,
    company: '甲社',
    site,
    file: `2026年07月_甲社_${site}_月次点検報告書.pdf`,
    saved,
    total,
  });
  const cases = [
    [
      REPORT,
      '#pdf-status',
      interrupted('本社工場', 0, 1),
      '甲社 本社工場の報告書の保存中に表示が止まりました。この報告書のPDFは保存されていません（2026年07月_甲社_本社工場_月次点検報告書.pdf）。もう一度保存してください。',
    ],
    [
      BATCH,
      '#pdf-progress-text',
      interrupted('倉庫', 1, 3),
      '甲社 倉庫の報告書の保存中に表示が止まりました。この報告書のPDFは保存されていません（2026年07月_甲社_倉庫_月次点検報告書.pdf）。3件中1件は保存しました。もう一度保存してください。',
    ],
  ];
  for (const [path, line, told, text] of cases) {
    const { page, errors } = await open(t, path, standInProgram, { folder: FOLDER, interrupted: told });
    assert.equal(await page.textContent(line), text, path);
    assert.equal(await page.isVisible(line), true, path);
    assert.equal(
      await page.evaluate((css) => document.querySelector(css).closest('.is-error') !== null, line),
      true,
      `${path}: shown as a failure`,
    );
    assert.deepEqual(errors, []);
  }
});

test('the batch page writes each sheet shown alone, counts the files, stops on 中止 and names what failed', async (t) => {
  const cases = [
    ['all saved', {}, () => `3 / 3 件を保存しました（保存先: ${FOLDER}）`, 3, false],
    [
      'one fails, the others are kept',
      { failing: [1] },
      (labels) =>
        `2 / 3 件を保存しました（保存先: ${FOLDER}）。保存できなかった報告書: ${labels[1]}（ディスクの空き容量が足りません: ${FOLDER}）`,
      3,
      true,
    ],
    ['中止 during the second file', { stopDuring: 1 }, () => `中止しました: 2 / 3 件を保存しました（保存先: ${FOLDER}）`, 2, false],
    [
      'names that coincide got a number',
      { numbered: [2] },
      (labels, files) => `3 / 3 件を保存しました（保存先: ${FOLDER}）。番号を付けて保存したファイル: ${files[2]}`,
      3,
      false,
    ],
  ];
  for (const [name, plan, line, written, failed] of cases) {
    const { page, errors } = await open(t, BATCH, standInProgram, { folder: FOLDER, ...plan });
    const shown = await page.$$eval('.batch-sheet-page', (nodes) =>
      nodes.map((node) => ({
        site: node.dataset.siteId,
        label: node.querySelector('.batch-sheet-caption span').textContent.replace(/^\[[^\]]*\] /, ''),
      })),
    );
    await page.click('#pdf-save-btn');
    const byIndex = shown.map(({ site }) => SITES.find(([, , id]) => id === site));
    const files = byIndex.map(([, company, , site]) => `${company}_${site}.pdf`);
    assert.equal(
      await finalLine(page, '#pdf-progress-text'),
      line(
        shown.map(({ label }) => label),
        files,
      ),
      name,
    );
    assert.equal(await page.evaluate(() => document.getElementById('pdf-progress').classList.contains('is-error')), failed, name);

    const sent = await requests(page);
    assert.deepEqual(
      sent[0],
      { request: 'begin', kind: 'folder', reports: byIndex.map(([, company, , site]) => ({ month: MONTH, company, site })) },
      name,
    );
    const writes = sent.filter((request) => request.request === 'write');
    assert.deepEqual(
      writes.map((request) => request.index),
      [0, 1, 2].slice(0, written),
      name,
    );
    writes.forEach((request, index) => {
      assert.deepEqual(request.seen.sheets, [shown[index].site], `${name}: file ${index + 1} shows its sheet alone`);
      assert.equal(request.seen.printing, true, name);
      const savedBefore = writes.slice(0, index).filter((earlier) => !(plan.failing ?? []).includes(earlier.index)).length;
      assert.equal(request.seen.progress, index === 0 ? 'PDFを保存しています…' : `${savedBefore} / 3 件を保存しました`, name);
      assert.deepEqual([request.seen.stopShown, request.seen.waiting], [true, true], `${name}: 中止 shows, the rest waits`);
    });
    assert.equal(sent.at(-1).request, 'end', name);
    // Afterwards the page prints every sheet again and takes the next choice.
    assert.equal(await page.evaluate(() => document.querySelectorAll('.pdf-current, body.pdf-printing').length), 0, name);
    assert.deepEqual(
      [await page.isHidden('#pdf-stop-btn'), await page.isEnabled('#print-btn'), await page.isEnabled('input[value="completed"]')],
      [true, true, true],
      name,
    );
    assert.deepEqual(errors, []);
  }
});

test('until a place is picked no line shows and a second Enter saves nothing; each file is titled with its report; the focus goes to the result', async (t) => {
  const cases = [
    ['the report page', REPORT, '#pdf-status'],
    ['the batch page', BATCH, '#pdf-progress-text'],
  ];
  for (const [name, path, status] of cases) {
    const { page, errors } = await open(t, path, standInProgram, { folder: FOLDER, holdBegin: true });
    const title = await page.title();
    await page.focus('#pdf-save-btn');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__pick !== undefined);
    await page.keyboard.press('Enter'); // again, while the dialog opens
    assert.equal(await page.isHidden(path === BATCH ? '#pdf-progress' : status), true, `${name}: no line before a place is picked`);
    await page.evaluate(() => window.__pick());
    await finalLine(page, status);
    const sent = await requests(page);
    // The stand-in titles each report "<company>_<site>_月次点検報告書".
    const titles = sent[0].reports.map(({ company, site }) => `${company}_${site}_月次点検報告書`);
    assert.deepEqual(
      sent.map((request) => request.request),
      ['begin', ...titles.map(() => 'write'), 'end'],
      `${name}: one saving`,
    );
    assert.deepEqual(
      sent.filter((request) => request.request === 'write').map((request) => request.seen.title),
      titles,
      `${name}: each file's title`,
    );
    assert.equal(await page.title(), title, `${name}: the page's own title again`);
    assert.equal(await page.evaluate(() => `#${document.activeElement.id}`), status, `${name}: the focus is on the result`);
    await page.keyboard.press('Enter');
    assert.equal((await requests(page)).length, sent.length, `${name}: a further Enter saves nothing`);
    assert.equal(await page.evaluate(() => window.__prints), 0, `${name}: and prints nothing`);
    assert.deepEqual(errors, []);
  }
});

test('files of those names already there: asked once, 上書き / 番号を付けて保存 / 中止, Esc stops', async (t) => {
  const existing = ['甲社_本社工場.pdf', 'a.pdf', 'b.pdf', 'c.pdf', 'd.pdf', 'e.pdf', 'f.pdf'];
  const cases = [
    ['上書き', (page) => page.click('.pdf-existing-modal [data-choice="overwrite"]'), 'overwrite'],
    ['番号を付けて保存', (page) => page.click('.pdf-existing-modal [data-choice="number"]'), 'number'],
    ['中止', (page) => page.click('.pdf-existing-modal [data-choice="stop"]'), null],
    ['Esc', (page) => page.keyboard.press('Escape'), null],
  ];
  for (const [name, choose, settled] of cases) {
    const { page, errors } = await open(t, BATCH, standInProgram, { folder: FOLDER, existing });
    await page.click('#pdf-save-btn');
    await page.waitForSelector('.pdf-existing-modal');
    assert.deepEqual(
      [await page.textContent('.pdf-existing-modal .app-dialog-title'), await page.textContent('.pdf-existing-modal .app-dialog-heading')],
      ['ベルモラ電気管理 体験版', '同じ名前のファイルがあります'],
    );
    assert.deepEqual(await page.$$eval('.pdf-existing-modal button', (buttons) => buttons.map((button) => button.textContent)), [
      '上書き',
      '番号を付けて保存',
      '中止',
    ]);
    assert.deepEqual(
      await page.$$eval('.pdf-existing-files li', (items) => items.map((item) => item.textContent)),
      [...existing.slice(0, 5), 'ほか2件'],
      name,
    );
    assert.equal(await page.evaluate(() => document.activeElement.dataset.choice), 'number', `${name}: the safe choice has the focus`);
    await choose(page);
    const line = await finalLine(page, '#pdf-progress-text');
    const sent = (await requests(page)).map((request) => request.request + (request.existing ? `:${request.existing}` : ''));
    if (settled) {
      assert.equal(line, `3 / 3 件を保存しました（保存先: ${FOLDER}）`, name);
      assert.deepEqual(sent, ['begin', `settle:${settled}`, 'write', 'write', 'write', 'end'], name);
    } else {
      assert.equal(line, 'PDFの保存を中止しました。', name);
      assert.deepEqual(sent, ['begin', 'end'], `${name}: nothing is written`);
    }
    assert.equal(await page.locator('.pdf-existing-modal').count(), 0, name);
    assert.deepEqual(errors, []);
  }
});

test('while one sheet is saved the page prints that sheet alone, on one A4 page', async (t) => {
  const { page } = await open(t, BATCH, countingPrint);
  const second = await page.$eval('.batch-sheet-page:nth-child(2)', (node) => {
    document.body.classList.add('pdf-printing');
    node.classList.add('pdf-current');
    return node.querySelector('[data-field="noteLine-0"]').textContent;
  });
  const pdf = await printToPdf(page, 'batch-one-sheet.pdf');
  assert.equal(pdf.pages, 1);
  assert.match(pdf.size, /^594\.96 x 841\.92 pts \(A4\)$/);
  const others = SITES.map(([, , , site]) => `${site}の記事`).filter((note) => note !== second);
  assert.ok(pdf.text.includes(second), 'the chosen sheet');
  assert.ok(
    others.every((note) => !pdf.text.includes(note)),
    'no other sheet',
  );
});
