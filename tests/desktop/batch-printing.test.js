// The month's reports printed together in the real window: the page's print button,
// with BELMORA_PRINT_TO_FILE set, writes one PDF of one A4 portrait page per site, also
// for a form that had to be scaled down to fit its page.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { finishedPdf, run, temporaryHome } from '../support/desktop.js';
import { LONG_REPORT_MONTH, longReportDocs } from '../support/long-report.js';
import { outputFolder } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const APP = 'belmora://app/';
const BATCH = `${APP}monthly-batch-print.html?month=${LONG_REPORT_MONTH}&v=${APP_VERSION}`;
const comparable = (text) => text.replace(/\s+/g, '');

// The two long reports (one of them taller than a page until scaled) and a plain
// completed site of a second company.
function threeSites() {
  const company = 'users/local-user/companies/c2';
  return {
    ...longReportDocs(),
    [company]: { name: '乙社', sortOrder: 1 },
    [`${company}/sites/s9`]: { name: '第九倉庫', sortOrder: 0 },
    [`${company}/sites/s9/monthlyInspections/${LONG_REPORT_MONTH}`]: {
      month: LONG_REPORT_MONTH,
      status: 'completed',
      sections: { notes: { body: '異常なし' } },
    },
  };
}

const shownCount = (session) =>
  session.executeScript(`return document.body.dataset.batchState === 'shown'
  ? document.getElementById('batch-count').textContent : null`);

test('the print button writes every report of the month as one PDF of one A4 portrait page per site', async (t) => {
  const home = await temporaryHome(t);
  const pdf = path.join(home.root, 'reports.pdf');
  const session = await startSession({ env: { ...home.env, BELMORA_PRINT_TO_FILE: pdf } });
  home.atEnd(() => session.stop());
  await session.navigate(BATCH);
  await session.waitFor(() => shownCount(session).then((count) => count === '0件の報告書'), { description: 'the page on an empty store' });
  await windowUser(session).writeDocs(threeSites());

  await session.navigate(BATCH);
  await session.waitFor(() => shownCount(session), { description: 'the completed reports' });
  await session.executeScript(`document.querySelector('input[name="batch-scope"][value="all"]').click()`);
  await session.waitFor(() => shownCount(session).then((count) => count === '3件の報告書'), { description: 'all three reports' });
  const names = await session.executeScript(
    `return Array.from(document.querySelectorAll('.report-sheet [data-field="companySiteLine"]'), (cell) => cell.textContent)`,
  );
  assert.equal(names.length, 3);
  // None of the three months is complete: each sheet is marked on screen.
  assert.equal(
    await session.executeScript("return document.querySelectorAll('.batch-sheet-page.has-findings .batch-sheet-review').length"),
    3,
  );

  await session.executeScript("setTimeout(() => document.getElementById('print-btn').click(), 0)");
  await finishedPdf(pdf, session);
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.copyFile(pdf, path.join(outputFolder, 'window-batch-reports.pdf'));

  const { stdout: info } = await run('pdfinfo', [pdf]);
  assert.match(info, /^Pages:\s+3$/m, 'one page per site');
  const [, width, height] = info.match(/^Page size:\s+([\d.]+) x ([\d.]+) pts/m) ?? [];
  assert.deepEqual([Math.round(Number(width)), Math.round(Number(height))], [595, 842], 'A4 portrait');
  for (const [index, name] of names.entries()) {
    const { stdout: text } = await run('pdftotext', ['-f', String(index + 1), '-l', String(index + 1), '-raw', pdf, '-']);
    assert.ok(comparable(text).includes(comparable(name.replace(/\u3000御中$/, ''))), `page ${index + 1} is the report of ${name}`);
    assert.ok(comparable(text).includes(comparable('電気設備月次点検報告書')), `page ${index + 1} holds a whole form`);
    assert.ok(!text.includes('件の報告書') && !text.includes('印刷 / PDF保存'), `page ${index + 1}: nothing but the sheet`);
    assert.ok(!comparable(text).includes(comparable('確認が必要')), `page ${index + 1}: the review's marks stay on screen`);
  }
  await session.deleteSession();
});
