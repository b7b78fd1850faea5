// Findings in the real window: one made from a review finding of the menu with the
// keyboard, seen on a later month's menu and report, closed two months later with a note,
// the office's list saved as a CSV file where the program's save would put it, and a
// sheet whose findings do not fit printed with their page after it.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { finishedPdf, run, temporaryHome } from '../support/desktop.js';
import { outputFolder } from '../support/paths.js';
import { pdfPageText } from '../support/pdf.js';
import { reviewedSite, spoiledSections } from '../support/review.js';
import { startAtHome } from '../support/window.js';
import { KEYS } from '../support/webdriver.js';
import { APP_VERSION } from '../support/version.js';

const SITE = 'users/local-user/companies/c1/sites/s1';
const menu = (month) => `monthly-inspection-menu.html?companyId=c1&siteId=s1&month=${month}&v=${APP_VERSION}`;
const nextFrame = 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));';

const storedFindings = async (user) =>
  Object.entries(await user.readStore())
    .filter(([key]) => key.startsWith(`${SITE}/findings/`))
    .map(([, data]) => data);

test('in the window: a finding made from a review finding, closed two months later, and the list saved as CSV', async (t) => {
  const home = await temporaryHome(t);
  const csv = path.join(home.root, 'findings.csv');
  const pdf = path.join(home.root, 'report.pdf');
  const { session, user } = await startAtHome(home, { BELMORA_EXPORT_TO_FILE: csv, BELMORA_PRINT_TO_FILE: pdf });
  await user.writeDocs(reviewedSite({ sections: spoiledSections() }));
  await fs.mkdir(outputFolder, { recursive: true });

  // July: the review's first finding made a finding, the place typed, Enter between the fields, Ctrl+Enter to save.
  await user.open(menu('2026-07'));
  await user.waitFor("document.querySelectorAll('#review-list .finding-from-review-btn').length > 0");
  const message = await user.text('#review-list li:first-child .inspection-review-message');
  await user.click('#review-list li:first-child .finding-from-review-btn');
  await user.waitFor("document.activeElement && document.activeElement.name === 'text'", [], 'the form to take the focus');
  await session.pressKeys([KEYS.ENTER], 'キュービクル', [KEYS.ENTER]);
  await user.waitFor("document.activeElement.name === 'severity'", [], 'Enter to move on to the severity');
  await session.pressKeys([KEYS.CONTROL, KEYS.ENTER]);
  await user.waitFor("document.querySelector('#findings-panel .finding-row') !== null", [], 'the finding on the menu');
  let [finding] = await storedFindings(user);
  assert.deepEqual([finding.text, finding.place, finding.openedMonth, finding.status], [message, 'キュービクル', '2026-07', 'open']);

  // August: carried on the menu and printed on the sheet as still open.
  await user.open(menu('2026-08'));
  await user.waitFor("document.querySelector('.finding-done-btn') !== null", [], 'the carried finding');
  assert.equal(await user.text('.finding-status'), '未対応');
  await user.open(`monthly-report-print.html?companyId=c1&siteId=s1&month=2026-08&v=${APP_VERSION}`);
  await user.waitFor('document.querySelector(\'[data-field="noteLine-1"]\') !== null');
  const sheetLines = await session.executeScript(
    "return Array.from(document.querySelectorAll('[data-field^=\"noteLine-\"]'), (cell) => cell.textContent).join('\\n')",
  );
  assert.ok(sheetLines.includes('（2026年7月から未対応）') && sheetLines.includes(message.slice(0, 10)), sheetLines);

  // September: closed with a note, typed into the question and confirmed with Enter.
  await user.open(menu('2026-09'));
  await user.click('.finding-done-btn');
  await user.waitFor("document.activeElement && document.activeElement.id === 'finding-close-note'", [], 'the note to take the focus');
  await session.pressKeys('碍子を交換', [KEYS.ENTER]);
  await user.waitFor("document.querySelector('.finding-status').textContent === '完了（2026年9月）'", [], 'the finding closed');
  [finding] = await storedFindings(user);
  assert.deepEqual([finding.status, finding.closedMonth, finding.closedNote], ['done', '2026-09', '碍子を交換']);
  await session.executeAsyncScript(nextFrame);
  await fs.writeFile(path.join(outputFolder, 'window-findings-menu.png'), await session.screenshot());

  // The office's list from the home menu; all findings, saved as CSV.
  await user.open(`home.html?v=${APP_VERSION}`);
  await user.waitForHome();
  await user.click('a[href^="findings.html"]');
  await user.waitForUrl(/findings\.html/);
  await user.waitFor("document.body.dataset.listState === 'shown'");
  await user.set('#filter-status', '');
  await user.waitFor("!document.getElementById('csv-btn').disabled");
  await user.click('#csv-btn');
  const whole = (read) => (read.toString('utf8').endsWith('\r\n') ? read : null);
  const bytes = await session.waitFor(() => fs.readFile(csv).then(whole, () => null), { description: 'the CSV file', timeoutMs: 20000 });
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const lines = bytes.toString('utf8').slice(1).split('\r\n');
  assert.equal(lines[0], '設置者,事業場,指摘月,区分,対応状況,場所・設備,指摘内容,助言,対応予定月,完了月,対応内容');
  assert.ok(
    lines[1].startsWith('テスト電機,本社,2026年7月,') &&
      lines[1].endsWith(',完了,キュービクル,' + (/[",]/.test(message) ? `"${message}"` : message) + ',,,2026年9月,碍子を交換'),
    lines[1],
  );
  await session.executeAsyncScript(nextFrame);
  await fs.writeFile(path.join(outputFolder, 'window-findings-list.png'), await session.screenshot());

  // Findings that do not fit the sheet's notes: the window prints the sheet, then their page.
  const more = Object.fromEntries(
    Array.from({ length: 14 }, (_, index) => [
      `${SITE}/findings/more${index}`,
      { text: `照明器具${index}番の破損`, severity: 'advise', advice: '交換をお勧めします', status: 'open', openedMonth: '2026-08' },
    ]),
  );
  await user.writeDocs(more);
  await user.open(`monthly-report-print.html?companyId=c1&siteId=s1&month=2026-08&v=${APP_VERSION}`);
  await user.waitFor("document.querySelectorAll('.report-notes-page').length === 1", [], 'the findings page after the sheet');
  await session.executeScript('setTimeout(() => window.print(), 0)');
  await finishedPdf(pdf, session);
  const { stdout: info } = await run('pdfinfo', [pdf]);
  assert.match(info, /Pages:\s+2\n/);
  const first = (await pdfPageText(pdf, 1)).replace(/\s+/g, ' ');
  const second = (await pdfPageText(pdf, 2)).replace(/\s+/g, ' ');
  assert.ok(first.includes('指摘事項は別紙') && !first.includes('照明器具'), first);
  assert.ok(second.includes('指摘事項（別紙）') && second.includes('2026年7月から未対応'), second);
  for (let index = 0; index < 14; index += 1) assert.ok(second.includes(`照明器具${index}番の破損`), `${index}: ${second}`);
  await run('pdftoppm', ['-r', '50', '-png', pdf, path.join(outputFolder, 'window-findings-pages')]);
});
