// The review of a month in the real window: the menu lists its findings and a finding's
// link opens the section with its field focused; completion asks first (cancelled, nothing
// is written); the report's screen says how many findings there are, its print does not.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { finishedPdf, run, temporaryHome } from '../support/desktop.js';
import { outputFolder } from '../support/paths.js';
import { reviewedSite, spoiledSections } from '../support/review.js';
import { startAtHome } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const IDS = `companyId=c1&siteId=s1&month=2026-07&v=${APP_VERSION}`;
const comparable = (text) => text.normalize('NFKC');
const nextFrame = 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));';

const FINDINGS = [
  '点検日時・天候: 天候が選ばれていません',
  '検針（今回 11000）: 電力量が前月（12000）より小さくなっています。メーター交換の場合はその旨を記事に記入してください。',
  '変圧器「電灯 1φ」: 漏れ電流 60 mA が管理値 50 mA（既定）を超えています',
];

test("in the window: the menu's findings and their links, the completion question, the report's line", async (t) => {
  const home = await temporaryHome(t);
  const pdf = path.join(home.root, 'report.pdf');
  const { session, user } = await startAtHome(home, { BELMORA_PRINT_TO_FILE: pdf });
  await user.writeDocs(reviewedSite({ sections: spoiledSections() }));
  await fs.mkdir(outputFolder, { recursive: true });
  const menu = `monthly-inspection-menu.html?${IDS}`;
  const headingShown = "document.getElementById('review-heading').textContent === '確認が必要な項目（3件）'";

  await user.open(menu);
  await user.waitFor(headingShown);
  assert.deepEqual(
    await session.executeScript(`return Array.from(document.querySelectorAll('#review-list .inspection-review-message'),
    (item) => item.textContent)`),
    FINDINGS,
  );
  await session.executeAsyncScript(nextFrame);
  await fs.writeFile(path.join(outputFolder, 'window-menu-review.png'), await session.screenshot());

  // The transformer's finding opens its panel with the leakage current focused and selected.
  await user.click('#review-list li:nth-child(3) a');
  await user.waitForUrl(/section=transformer.*equipmentId=t1.*field=transformer-t1-ig/);
  await user.waitFor("document.activeElement.id === 'transformer-t1-ig'", [], 'the leakage current to take the focus');
  assert.deepEqual(
    await session.executeScript(`const field = document.activeElement;
    return [field.value.slice(field.selectionStart, field.selectionEnd), field.closest('.transformer-tab-panel').classList.contains('active')]`),
    ['60', true],
  );

  // Completion asks first; cancelled, the store is as it was.
  await user.open(menu);
  await user.waitFor(headingShown);
  const before = await user.readStore();
  await user.click('#complete-btn');
  const question = ['確認が必要な項目が 3 件あります。このまま完了にしますか？', '', ...FINDINGS.map((message) => `・${message}`)].join(
    '\n',
  );
  await user.waitFor("document.querySelector('dialog.app-dialog[open]') !== null", [], 'the completion question');
  await session.executeAsyncScript(nextFrame);
  await run('import', ['-window', 'root', path.join(outputFolder, 'window-completion-question.png')]);
  assert.equal(await user.dialog('dismiss'), question);
  assert.deepEqual(await user.readStore(), before, 'cancelled: nothing written');
  assert.equal(await user.text('#inspection-status-note'), '進捗: [入力中]');
  await user.click('#complete-btn');
  assert.equal(await user.dialog('accept'), question);
  assert.equal(await user.dialog('accept'), '今月の点検を完了として記録しました。');
  await user.waitFor("document.getElementById('inspection-status-note').textContent === '進捗: [済]'");

  // The report's screen says how many; its print leaves the line out.
  await user.click('#print-report-btn');
  await user.waitForUrl(/monthly-report-print\.html/);
  await user.waitFor("!document.getElementById('report-review').hidden", [], 'the review line');
  assert.equal(await user.text('#report-review'), '確認が必要な項目（3件）があります。印刷の前に点検メニューで確認してください。');
  await session.executeAsyncScript(nextFrame);
  await fs.writeFile(path.join(outputFolder, 'window-report-review.png'), await session.screenshot());
  await session.executeScript('setTimeout(() => window.print(), 0)');
  await finishedPdf(pdf, session);
  await fs.copyFile(pdf, path.join(outputFolder, 'window-report-review.pdf'));
  const { stdout: text } = await run('pdftotext', ['-layout', pdf, '-']);
  assert.ok(comparable(text).includes(comparable('電気設備月次点検報告書')), 'the sheet is printed');
  assert.ok(!comparable(text).includes(comparable('確認が必要')), 'the review line is not');
  await user.click('#report-review-link');
  await user.waitForUrl(/monthly-inspection-menu\.html/);
  await user.waitFor(headingShown);
  await session.deleteSession();
});
