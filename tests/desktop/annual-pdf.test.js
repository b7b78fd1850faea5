// Annual reports saved as PDF files in the real window, with BELMORA_SAVE_PDF_TO standing
// in for the dialogs: one report as its pages exactly, named after the year, company and
// site; the year's reports each into a file of its own holding that report alone, with
// names that would reach outside the folder or coincide.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { run, temporaryHome } from '../support/desktop.js';
import { USER } from '../support/fixtures.js';
import { annualPath, annualRecord, sitePath } from '../support/annual.js';
import { outputFolder } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const YEAR = '2027';
const reportPage = (site) => `annual-report-print.html?companyId=c1&siteId=${site}&year=${YEAR}&v=${APP_VERSION}`;
const BATCH = `annual-batch-print.html?year=${YEAR}&v=${APP_VERSION}`;
const comparable = (text) => text.replace(/\s+/g, '');

// Sites of company "甲社", each [id, name, circuits].
function office(sites, companyName = '甲社') {
  const docs = {
    [USER]: { inspectorInfo: { companyName: '東西電気管理事務所', inspectorName: '検査 太郎' } },
    [`${USER}/companies/c1`]: { name: companyName, sortOrder: 0 },
  };
  sites.forEach(([id, name, circuits], index) => {
    docs[sitePath('c1', id)] = { name, sortOrder: index, annualInspectionMonth: 4 };
    docs[annualPath('c1', id, YEAR)] = annualRecord(YEAR, { circuits, notes: `${name}の年次記事` });
  });
  return docs;
}

async function openWindow(t, docs) {
  const home = await temporaryHome(t);
  const folder = path.join(home.root, 'pdf');
  await fs.mkdir(folder);
  const session = await startSession({ env: { ...home.env, BELMORA_SAVE_PDF_TO: folder } });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.open(BATCH);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await user.writeDocs(docs);
  return { folder, user };
}

async function pdfFacts(file) {
  const { stdout: info } = await run('pdfinfo', [file]);
  const { stdout: text } = await run('pdftotext', ['-raw', file, '-']);
  return { pages: Number(info.match(/^Pages:\s+(\d+)/m)?.[1]), text: comparable(text) };
}

const finalStatus = (user, css) =>
  user.waitFor(`(() => { const node = document.querySelector('${css}');
    return node && !node.hidden && !/保存しています|^\\d+ \\/ \\d+ 件を保存しました$/.test(node.textContent) ? node.textContent : null; })()`);

async function keepForLooking(file, name) {
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.copyFile(file, path.join(outputFolder, name));
}

test('PDFで保存 writes the annual report page for page, named after the year, company and site', async (t) => {
  const { folder, user } = await openWindow(t, office([['s1', '本社工場', 40]]));
  await user.open(reportPage('s1'));
  await user.waitFor("document.body.dataset.reportState === 'shown'");
  const shown = await user.session.executeScript("return document.querySelectorAll('#annual-pages > .annual-page').length");
  await user.click('#pdf-save-btn');
  const name = `${YEAR}年_甲社_本社工場_年次点検報告書.pdf`;
  assert.equal(await finalStatus(user, '#pdf-status'), `保存しました: ${path.join(folder, name)}`);
  assert.deepEqual(await fs.readdir(folder), [name]);
  await keepForLooking(path.join(folder, name), 'window-annual-report.pdf');
  const saved = await pdfFacts(path.join(folder, name));
  assert.equal(saved.pages, shown, 'each page of the report on a sheet of its own');
  for (const expected of [
    '年次点検報告書',
    '甲社本社工場御中',
    '東西電気管理事務所',
    '回路1',
    '回路40',
    '0.2MΩ以上',
    '本社工場の年次記事',
    `${shown}/${shown}`,
  ]) {
    assert.ok(saved.text.includes(comparable(expected)), `the PDF holds ${expected}`);
  }
  assert.ok(!saved.text.includes('PDFで保存'), 'nothing of the screen around the pages');
});

test("PDFで一括保存 writes each of the year's reports into a file of its own, under names kept inside the folder", async (t) => {
  const sites = [
    ['s1', '/', 3],
    ['s2', '..', 3],
    ['s3', '本社:工場', 45],
    ['s4', '本社/工場', 3],
  ];
  const { folder, user } = await openWindow(t, office(sites));
  await user.open(BATCH);
  await user.waitFor("document.getElementById('batch-count').textContent === '4件の報告書'");
  const pagesOf = await user.session.executeScript(
    "return Array.from(document.querySelectorAll('.annual-batch-report'), (report) => report.querySelectorAll('.annual-page').length)",
  );
  await user.click('#pdf-save-btn');
  assert.match(await finalStatus(user, '#pdf-progress-text'), /^4 \/ 4 件を保存しました（保存先: .*）。番号を付けて保存したファイル: /);
  const names = [
    `${YEAR}年_甲社___年次点検報告書.pdf`,
    `${YEAR}年_甲社_.._年次点検報告書.pdf`,
    `${YEAR}年_甲社_本社_工場_年次点検報告書.pdf`,
    `${YEAR}年_甲社_本社_工場_年次点検報告書 (2).pdf`,
  ];
  assert.deepEqual((await fs.readdir(folder)).sort(), [...names].sort());
  for (const [index, name] of names.entries()) {
    const facts = await pdfFacts(path.join(folder, name));
    assert.equal(facts.pages, pagesOf[index], name);
    const own = `${sites[index][1]}の年次記事`;
    assert.ok(facts.text.includes(comparable(own)), `${name} holds its own report`);
    for (const [, other] of sites.filter((_, at) => at !== index)) {
      assert.ok(!facts.text.includes(comparable(`${other}の年次記事`)), `${name} holds no other report`);
    }
  }
  await keepForLooking(path.join(folder, names[2]), 'window-annual-batch.pdf');
});
