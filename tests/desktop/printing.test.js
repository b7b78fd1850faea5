// Printing in the real window: under WebDriver automation with BELMORA_PRINT_TO_FILE set,
// window.print() writes the page as a PDF without a dialog, and the sample monthly
// report comes out as one A4 portrait page holding its texts.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { makeTemporaryHome, run, waitFor } from '../support/desktop.js';
import { outputFolder } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';

const SAMPLE_REPORT = 'belmora://app/monthly-report-print.html?demo=1&v=0.1.0';

// Resolves once the file exists, is a whole PDF and has kept its size for a moment.
async function finishedPdf(file, session) {
  let lastSize = -1;
  await waitFor(`the printed PDF ${file}`, async () => {
    const size = (await fs.stat(file).catch(() => null))?.size ?? -1;
    const settled = size > 0 && size === lastSize;
    lastSize = size;
    return settled && run('pdfinfo', [file]).then(() => true, () => false);
  }, { timeoutMs: 30000, intervalMs: 500 }).catch((error) => {
    throw new Error(`${error.message}; the program said: ${session.programOutput()}`);
  });
}

test('window.print() writes the sample report as one A4 portrait PDF page with its texts', async () => {
  const home = await makeTemporaryHome();
  const pdf = path.join(home.root, 'report.pdf');
  const session = await startSession({ env: { ...home.env, BELMORA_PRINT_TO_FILE: pdf } });
  try {
    await session.navigate(SAMPLE_REPORT);
    await session.waitFor(() => session.executeScript('return document.querySelector(".waffle") !== null'),
      { description: 'the report table' });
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
      // The PDF's text maps some kanji to their radical forms (⽉ for 月): compare compatibility forms.
      assert.ok(text.normalize('NFKC').includes(expected.normalize('NFKC')), `the PDF holds ${expected}`);
    }
    assert.ok(!text.includes('印刷 / PDF保存') && !text.includes('サンプル報告書です'), 'no toolbar or banner in print');
    await session.deleteSession();
  } finally {
    await session.stop();
    await home.remove();
  }
});
