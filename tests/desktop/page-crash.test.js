// The web process that shows the page ends (as a crash of the engine would end it; here
// SIGKILL): the window shows the page again with what was typed, a PDF saving under way
// ends failed for the report being written and the page shown again says which, and a
// second end right after the first ends the program with a message in Japanese.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, run, temporaryHome, waitFor } from '../support/desktop.js';
import { completedOffice } from '../support/fixtures.js';
import { dialogWindow, killWebProcess, startReachable } from '../support/page-crash.js';
import { APP_VERSION } from '../support/version.js';

const MONTH = '2026-07';
const BATCH = `monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`;
const SITES = ['本社工場', '倉庫', '第二工場', '研究所', '物流センター', '社宅', '寮', '展示場'].map((site, index) => [
  'c1',
  '甲社',
  `s${index + 1}`,
  site,
]);
const fileName = (site) => `2026年07月_甲社_${site}_月次点検報告書.pdf`;

test('the page is shown again with what was typed, and a second end at once ends the program with a message', async (t) => {
  const home = await temporaryHome(t);
  const { program, user, again } = await startReachable(home);
  await user.ready();
  await user.start();
  const store = await user.readStore();
  const [, companyId, siteId] = Object.keys(store)
    .find((key) => /\/sites\/[^/]+$/.test(key))
    .match(/companies\/([^/]+)\/sites\/([^/]+)$/);
  const section = `inspection-section.html?companyId=${companyId}&siteId=${siteId}&month=${MONTH}&section=notes&v=${APP_VERSION}`;
  await user.open(section);
  await user.waitFor("!!document.querySelector('#notes-form:not([hidden])')");
  await user.type('#notes-body', '停電作業あり、復電確認済み');
  await user.waitFor("document.getElementById('autosave-status').textContent === '保存済み'");

  await killWebProcess(program.pid);
  const shownAgain = await again();
  await shownAgain.waitForUrl(/inspection-section\.html/);
  await shownAgain.waitFor("!!document.querySelector('#notes-form:not([hidden])')");
  assert.equal(await shownAgain.value('#notes-body'), '停電作業あり、復電確認済み');
  assert.match(program.output, /the web process of the page ended \(crashed\)\nbelmora-trial: showing the page again\n/);

  await killWebProcess(program.pid);
  const dialog = await waitFor("the program's message", () => dialogWindow(WINDOW_TITLE));
  await run('xdotool', ['windowfocus', '--sync', String(Number.parseInt(dialog, 16)), 'key', 'Escape']);
  assert.deepEqual(await program.exited, { code: 1, signal: null });
  assert.match(program.output, /ended again within 60 s/);
});

test('a batch save whose page process ends fails for the sheet being written, and the page shown again names it', async (t) => {
  const home = await temporaryHome(t);
  const folder = path.join(home.root, 'pdf');
  await fs.mkdir(folder);
  const { program, user, again } = await startReachable(home, { BELMORA_SAVE_PDF_TO: folder });
  await user.open(BATCH);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await user.writeDocs(completedOffice(SITES, MONTH));
  await user.open(BATCH);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await user.click('input[name="batch-scope"][value="all"]');
  await user.waitFor(`document.getElementById('batch-count').textContent === '${SITES.length}件の報告書'`);

  // The sheets in the order they are saved, as the page lists them.
  const order = (
    await user.session.executeScript(
      "return Array.from(document.querySelectorAll('.batch-sheet-caption span'), (node) => node.textContent)",
    )
  ).map((caption) => SITES.find(([, , , site]) => caption.endsWith(` ${site}`))[3]);

  // Ended while a later sheet, well before the last, is printed into its temporary file.
  await user.click('#pdf-save-btn');
  await waitFor(
    'a later sheet to be printed',
    async () => {
      const names = await fs.readdir(folder);
      const whole = names.filter((name) => name.endsWith('.pdf')).length;
      return names.includes(fileName(order[0])) && whole <= SITES.length / 2 && names.some((name) => name.endsWith('.part'));
    },
    { intervalMs: 10 },
  );
  await killWebProcess(program.pid);

  const shownAgain = await again();
  const line = await shownAgain.waitFor(`(() => { const node = document.getElementById('pdf-progress-text');
    return node && !node.closest('[hidden]') && /保存中に表示が止まりました/.test(node.textContent) ? node.textContent : null; })()`);
  const files = (await fs.readdir(folder)).sort();
  const saved = order.filter((site) => files.includes(fileName(site)));
  const stopped = order[saved.length];
  assert.deepEqual(files, saved.map(fileName).sort(), 'only whole files under their final names, no temporary one');
  assert.deepEqual(saved, order.slice(0, saved.length), 'the sheets before it are saved, none after');
  for (const file of files) await run('pdfinfo', [path.join(folder, file)]);
  assert.equal(
    line,
    `甲社 ${stopped}の報告書の保存中に表示が止まりました。この報告書のPDFは保存されていません（${fileName(stopped)}）。` +
      `${SITES.length}件中${saved.length}件は保存しました。もう一度保存してください。`,
  );

  // The window saves again.
  await shownAgain.waitFor(`document.getElementById('batch-count').textContent === '${SITES.length}件の報告書'`);
  await shownAgain.click('#pdf-save-btn');
  await shownAgain.click('.pdf-existing-modal [data-choice="overwrite"]');
  await shownAgain.waitFor(
    `document.getElementById('pdf-progress-text').textContent.startsWith('${SITES.length} / ${SITES.length} 件を保存しました（')`,
  );
  assert.deepEqual((await fs.readdir(folder)).sort(), SITES.map(([, , , site]) => fileName(site)).sort());
});
