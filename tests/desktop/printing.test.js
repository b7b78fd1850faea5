// Printing in the real window: under WebDriver automation with BELMORA_PRINT_TO_FILE set,
// window.print() writes the page as a PDF without a dialog, and the monthly report
// comes out as one A4 portrait page holding its texts, the longest values whole.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { finishedPdf, run, temporaryHome } from '../support/desktop.js';
import { LONG_REPORTS, filledSlotLayout, longReportDocs } from '../support/long-report.js';
import { outputFolder } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';
import { APP_VERSION } from '../support/version.js';

const APP = 'belmora://app/';
const SAMPLE_REPORT = `${APP}monthly-report-print.html?demo=1&v=${APP_VERSION}`;

test('window.print() writes the sample report as one A4 portrait PDF page with its texts', async (t) => {
  const home = await temporaryHome(t);
  const pdf = path.join(home.root, 'report.pdf');
  const session = await startSession({ env: { ...home.env, BELMORA_PRINT_TO_FILE: pdf } });
  home.atEnd(() => session.stop());
  await session.navigate(SAMPLE_REPORT);
  await session.waitFor(() => session.executeScript('return document.querySelector(".waffle") !== null'), {
    description: 'the report table',
  });
  await session.executeScript('setTimeout(() => window.print(), 0)');
  await finishedPdf(pdf, session);
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.copyFile(pdf, path.join(outputFolder, 'window-report-sample.pdf'));

  const { stdout: info } = await run('pdfinfo', [pdf]);
  assert.match(info, /^Pages:\s+1$/m);
  const [, width, height] = info.match(/^Page size:\s+([\d.]+) x ([\d.]+) pts/m) ?? [];
  assert.deepEqual([Math.round(Number(width)), Math.round(Number(height))], [595, 842], 'A4 portrait');
  const { stdout: text } = await run('pdftotext', ['-layout', pdf, '-']);
  for (const expected of ['電気設備月次点検報告書', '令和8年7月6日', '灯②', 'サンプル株式会社', '特に異常ありません']) {
    assert.ok(text.includes(expected), `the PDF holds ${expected}`);
  }
  assert.ok(!text.includes('印刷 / PDF保存') && !text.includes('サンプル報告書です'), 'no toolbar or banner in print');
  await session.deleteSession();
});

test('window.print() writes reports of the longest values as one page each, holding every value whole', async (t) => {
  const home = await temporaryHome(t);
  const pdf = path.join(home.root, 'report.pdf');
  const session = await startSession({ env: { ...home.env, BELMORA_PRINT_TO_FILE: pdf } });
  home.atEnd(() => session.stop());
  await session.navigate(APP + LONG_REPORTS[0].query);
  await session.waitFor(
    () => session.executeScript("return document.getElementById('report-container').textContent === 'データが見つかりません。'"),
    { description: 'the report page on an empty store' },
  );
  assert.equal(
    await session.executeAsyncScript(
      `
    const [docs, done] = arguments;
    const db = firebase.firestore();
    Promise.all(Object.entries(docs).map(([path, data]) => db.doc(path).set(data))).then(() => done('written'), (e) => done(String(e)));`,
      [longReportDocs()],
    ),
    'written',
  );

  for (const [index, report] of LONG_REPORTS.entries()) {
    await session.navigate(APP + report.query);
    await session.waitFor(() => session.executeScript("return document.querySelector('.waffle') !== null"), {
      description: `the report: ${report.name}`,
    });
    // The web view fits the values into their cells before anything is printed.
    const layout = await session.executeScript(`return (${filledSlotLayout})(document.querySelectorAll('[data-field]'))`);
    for (const [slot, text] of Object.entries(report.slots)) {
      assert.deepEqual([layout[slot]?.text, layout[slot]?.inside], [text, true], `${report.name}: ${slot} shows whole inside its cell`);
    }

    await fs.rm(pdf, { force: true });
    await session.executeScript('setTimeout(() => window.print(), 0)');
    await finishedPdf(pdf, session);
    await fs.mkdir(outputFolder, { recursive: true });
    await fs.copyFile(pdf, path.join(outputFolder, `window-report-long-values-${index + 1}.pdf`));
    const { stdout: info } = await run('pdfinfo', [pdf]);
    assert.match(info, /^Pages:\s+1$/m, report.name);
    // In the order drawn, so that each cell's text stays together.
    const { stdout: text } = await run('pdftotext', ['-raw', pdf, '-']);
    const printed = text.replace(/\s+/g, '');
    for (const [slot, value] of Object.entries(report.slots)) {
      assert.ok(printed.includes(value.replace(/\s+/g, '')), `${report.name}: the PDF holds ${slot} whole: ${value}`);
    }
    assert.ok(!text.includes('…'), `${report.name}: nothing is cut with an ellipsis`);
  }
  await session.deleteSession();
});
