// The text of the report PDFs the window writes, as an office's document system reads it:
// every value shown on a sheet is found by a plain text search of the file (pdftotext),
// character for character (月, not the look-alike radical ⽉), no font is drawn as Type 3
// glyphs, and a saved file is titled with its report's own name. For "PDFで保存",
// "PDFで一括保存" and window.print() to a file alike.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { finishedPdf, run, temporaryHome } from '../support/desktop.js';
import { LONG_REPORT_MONTH, longReportDocs } from '../support/long-report.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const REPORT = `monthly-report-print.html?companyId=c1&siteId=s1&month=${LONG_REPORT_MONTH}&v=${APP_VERSION}`;
const BATCH = `monthly-batch-print.html?month=${LONG_REPORT_MONTH}&v=${APP_VERSION}`;
const COMPANY = '株式会社サンプル電気保安管理ホールディングス';

// Every filled slot of the sheets inside `css`, as [slot, text], one list per sheet.
const SLOTS = `return Array.from(document.querySelectorAll(arguments[0]), (sheet) => Array.from(sheet.querySelectorAll('[data-field]'),
  (cell) => [cell.dataset.field, cell.textContent]).filter(([, text]) => text.trim() !== ''))`;

const searchable = (text) => text.replace(/\s+/g, '');

// The file's text in the order drawn, its fonts' types and its title.
async function pdfText(file) {
  const { stdout: text } = await run('pdftotext', ['-raw', file, '-']);
  const { stdout: fonts } = await run('pdffonts', [file]);
  const { stdout: info } = await run('pdfinfo', [file]);
  return {
    text: searchable(text),
    type3: fonts.split('\n').filter((line) => /\bType 3\b/.test(line)).length,
    title: info.match(/^Title:\s+(.*)$/m)?.[1] ?? null,
  };
}

// The table of `slots` searched in the file: each slot that the search does not find.
function missing(text, slots) {
  return slots.filter(([, value]) => !text.includes(searchable(value))).map(([slot, value]) => `${slot}: ${value}`);
}

function assertSearchable(facts, slots, what) {
  assert.ok(slots.length > 10, `${what}: the sheet shows its values (${slots.length})`);
  assert.deepEqual(missing(facts.text, slots), [], `${what}: every value is found`);
  assert.ok(facts.text.includes('電気設備月次点検報告書'), `${what}: the form's title is found`);
  assert.deepEqual(
    [...facts.text.matchAll(/[\u2E80-\u2FDF]/gu)].map(([radical]) => radical),
    [],
    `${what}: no radical stands for a kanji`,
  );
  assert.equal(facts.type3, 0, `${what}: no font is drawn as Type 3 glyphs`);
}

async function openOffice(t, env) {
  const home = await temporaryHome(t);
  const session = await startSession({ env: { ...home.env, ...env(home) } });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.open(REPORT);
  await user.waitFor(
    "document.getElementById('report-container') && !/読み込み中/.test(document.getElementById('report-container').textContent)",
  );
  const docs = longReportDocs();
  // A site whose name holds the kanji that came out as radicals, for the search of 「日立」.
  docs['users/local-user/companies/c1/sites/s1'].name = '日立工場 月・日・力・立';
  await user.writeDocs(docs);
  return { home, session, user };
}

const press = (session, css) => session.executeScript(`setTimeout(() => document.querySelector('${css}').click(), 0)`);

test('PDFで保存 and PDFで一括保存: every value of each sheet is found in its file, which is titled with its report', async (t) => {
  let folder;
  const { session, user } = await openOffice(t, (home) => {
    folder = path.join(home.root, 'pdf');
    return { BELMORA_SAVE_PDF_TO: folder };
  });
  await fs.mkdir(folder);
  const site = '日立工場 月・日・力・立';
  await user.open(REPORT);
  await user.waitFor("!document.getElementById('pdf-save-btn').disabled");
  const [sheet] = await session.executeScript(SLOTS, ['#report-container']);
  await press(session, '#pdf-save-btn');
  const name = `2026年12月_${COMPANY}_${site}_月次点検報告書`;
  await user.waitFor(`document.getElementById('pdf-status').textContent === '保存しました: ${path.join(folder, `${name}.pdf`)}'`);
  const saved = await pdfText(path.join(folder, `${name}.pdf`));
  assertSearchable(saved, sheet, 'PDFで保存');
  assert.ok(saved.text.includes('日立'), 'a search for 日立 finds the site');
  assert.equal(saved.title, name, 'titled with the report');

  await fs.rm(path.join(folder, `${name}.pdf`));
  await user.open(BATCH);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await press(session, 'input[name="batch-scope"][value="all"]');
  await user.waitFor("document.getElementById('batch-count').textContent === '2件の報告書'");
  const sheets = await session.executeScript(SLOTS, ['.batch-sheet-page']);
  const sites = await session.executeScript(
    "return Array.from(document.querySelectorAll('.batch-sheet-page'), (node) => node.dataset.siteId)",
  );
  await press(session, '#pdf-save-btn');
  await user.waitFor(`/^2 \\/ 2 件を保存しました（/.test(document.getElementById('pdf-progress-text').textContent)`);
  const siteNames = { s1: site, s2: '第二工場（旧本社工場）南棟地下一階高圧受変電設備室及び屋上太陽光発電設備用連系盤' };
  for (const [index, siteId] of sites.entries()) {
    const title = `2026年12月_${COMPANY}_${siteNames[siteId]}_月次点検報告書`;
    const facts = await pdfText(path.join(folder, `${title}.pdf`));
    assertSearchable(facts, sheets[index], `PDFで一括保存, ${siteId}`);
    assert.equal(facts.title, title, `${siteId}: titled with its report`);
  }
});

test('window.print() to a file: every value of the sheet is found in the PDF', async (t) => {
  let pdf;
  const { session, user } = await openOffice(t, (home) => {
    pdf = path.join(home.root, 'printed.pdf');
    return { BELMORA_PRINT_TO_FILE: pdf };
  });
  await user.open(REPORT);
  await user.waitFor("!document.getElementById('pdf-save-btn').disabled");
  const [sheet] = await session.executeScript(SLOTS, ['#report-container']);
  await session.executeScript('setTimeout(() => window.print(), 0)');
  await finishedPdf(pdf, session);
  const printed = await pdfText(pdf);
  assertSearchable(printed, sheet, 'window.print()');
  assert.ok(printed.text.includes('日立'), 'a search for 日立 finds the site');
});
