// Saving and printing again and again in one window, as an inspector does at the end of a
// month: a report saved with "PDFで保存", the print dialog opened and cancelled, the
// month's sheets saved with "PDFで一括保存" over the files of the round before. Every
// round must leave the window working and every file whole (the print operations, the
// saved files and the page's waiting requests are made and released each time). The page
// zoom is 125 % and the session Japanese, as where the window once ended in the middle of
// a batch.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { run, temporaryHome, waitFor } from '../support/desktop.js';
import { completedOffice } from '../support/fixtures.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const ROUNDS = 50;
const MONTH = '2026-07';
const BATCH = `monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`;
const REPORT = `monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`;
const SITES = [
  ['c1', '甲社', 's1', '本社工場'],
  ['c1', '甲社', 's2', '倉庫'],
  ['c2', '乙社', 's3', '第二工場'],
];
const fileName = (company, site) => `2026年07月_${company}_${site}_月次点検報告書.pdf`;

// The program's shown window titled `title`, as an X window id; null while there is none.
async function shownWindow(title) {
  const { stdout } = await run('xwininfo', ['-root', '-tree']).catch(() => ({ stdout: '' }));
  const line = stdout
    .split('\n')
    .find((each) => each.includes(`"${title}": ("jp.belmora.denki-kanri.trial"`) && !/\s\d{1,2}x\d{1,2}\+/.test(each));
  return line ? line.trim().split(/\s/)[0] : null;
}

const finalLine = (css) => `(() => { const node = document.querySelector('${css}');
  return node && !node.hidden && !/保存しています|^\\d+ \\/ \\d+ 件を保存しました$/.test(node.textContent) ? node.textContent : null; })()`;

test(`${ROUNDS} rounds of saving a report, cancelling the print dialog and saving the month's sheets`, { timeout: 900_000 }, async (t) => {
  const home = await temporaryHome(t);
  const folder = path.join(home.root, 'pdf');
  await fs.mkdir(folder);
  await fs.mkdir(home.profileFolder, { recursive: true, mode: 0o700 });
  await fs.writeFile(path.join(home.profileFolder, 'settings.ini'), '[window]\nzoom-percent=125\n');
  const session = await startSession({
    env: { ...home.env, BELMORA_SAVE_PDF_TO: folder, BELMORA_PRINT_DIALOG: '1', LANG: 'C.UTF-8', LANGUAGE: 'ja' },
  });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  const press = (css) => session.executeScript(`setTimeout(() => document.querySelector('${css}').click(), 0)`);
  // Files of the names are there from the second round on: the page asks, 上書き answers.
  const overwrite = () => session.executeScript('document.querySelector(\'.pdf-existing-modal [data-choice="overwrite"]\')?.click()');
  await user.open(BATCH);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await user.writeDocs(completedOffice(SITES, MONTH));
  const single = path.join(folder, fileName('甲社', '本社工場'));

  for (let round = 1; round <= ROUNDS; round += 1) {
    await user.open(REPORT);
    await user.waitFor("!document.getElementById('pdf-save-btn').disabled");
    await press('#pdf-save-btn');
    await user.waitFor(
      "document.querySelector('.pdf-existing-modal') !== null || /^保存しました: /.test(document.getElementById('pdf-status').textContent)",
    );
    await overwrite();
    assert.equal(await user.waitFor(finalLine('#pdf-status')), `保存しました: ${single}`, `round ${round}: the report`);

    await press('#print-btn');
    const dialog = await waitFor(`round ${round}: the print dialog`, () => shownWindow('印刷'));
    await run('xdotool', ['windowfocus', '--sync', String(Number.parseInt(dialog, 16)), 'key', 'Escape']);
    await waitFor(`round ${round}: the print dialog to close`, async () => (await shownWindow('印刷')) === null);

    await user.open(BATCH);
    await user.waitFor("document.body.dataset.batchState === 'shown'");
    await press('input[name="batch-scope"][value="all"]');
    await user.waitFor("document.getElementById('batch-count').textContent === '3件の報告書'");
    await press('#pdf-save-btn');
    await user.waitFor(
      "document.querySelector('.pdf-existing-modal') !== null || /件を保存しました（/.test(document.getElementById('pdf-progress-text').textContent)",
    );
    await overwrite();
    assert.equal(
      await user.waitFor(finalLine('#pdf-progress-text')),
      `3 / 3 件を保存しました（保存先: ${folder}）`,
      `round ${round}: the batch`,
    );
  }
  const files = (await fs.readdir(folder)).sort();
  assert.deepEqual(files, SITES.map(([, company, , site]) => fileName(company, site)).sort(), 'the final names only');
  for (const file of files) {
    const { stdout } = await run('pdfinfo', [path.join(folder, file)]);
    assert.match(stdout, /^Pages:\s+1$/m, `${file} is whole`);
  }
});
