// Photos in the real window: image files dropped onto the notes section's photo area are
// stored upright (WebKitGTK applies the camera's orientation) and scaled; a caption typed
// beside a thumbnail is kept; the report's PDF file carries the photo pages after the
// sheet. The drop is the page's own drop event with the files in its DataTransfer, as
// WebKit hands a file drop to a page that takes it; a drag from another program cannot be
// driven under Xvfb.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { run, temporaryHome } from '../support/desktop.js';
import { USER } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { assertSameLayout, pdfWords } from '../support/pdf.js';
import { TURNED_BACK, drawInWindow, pictureQuarters, withOrientation } from '../support/photos.js';
import { savedReportPdf, startSavingPdfs } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const MONTH = '2026-07';
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/${MONTH}`;
const DOCS = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0 },
  [RECORD]: { month: MONTH, status: 'in_progress', sections: { notes: { body: '写真のとおり' } } },
};
const NOTES = `inspection-section.html?companyId=c1&siteId=s1&month=${MONTH}&section=notes&v=${APP_VERSION}`;
const REPORT = `monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`;

// Drops the files onto the element as the page receives a drop of files.
function dropFiles(session, css, files) {
  return session.executeScript(
    `const [css, entries] = arguments;
    const data = new DataTransfer();
    for (const { name, base64 } of entries) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      data.items.add(new File([bytes], name, { type: 'image/jpeg' }));
    }
    const target = document.querySelector(css);
    return ['dragenter', 'dragover', 'drop'].map((type) => target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data })));`,
    [css, files.map(({ name, bytes }) => ({ name, base64: bytes.toString('base64') }))],
  );
}

const photosShown = (user, count) =>
  user.waitFor(`document.querySelectorAll('.photo-item').length === ${count}
  && document.getElementById('photo-busy').hidden`);

test("dropped photos are stored upright in the window and printed in the report's PDF file", async (t) => {
  const { session, user, folder } = await startSavingPdfs(await temporaryHome(t));
  await user.open(`monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await user.writeDocs(DOCS);

  const without = await savedReportPdf(user, folder, REPORT, 'window-report-without-photos.pdf');

  await user.open(NOTES);
  await user.waitFor("!document.getElementById('notes-form').hidden");
  // Large enough to be scaled as well: the quarter turn decides which side is the long one.
  const turned = withOrientation(await drawInWindow(session, 3200, 1600), 6);
  const taken = await dropFiles(session, '#notes-photos', [{ name: 'turned.jpg', bytes: turned }]);
  assert.deepEqual(taken.slice(1), [false, false], 'the page takes the drop');
  await photosShown(user, 1);
  const stored = Object.entries(await user.readStore()).filter(([key]) => key.startsWith(`${RECORD}/photos/`));
  assert.equal(stored.length, 1);
  const [, photo] = stored[0];
  assert.deepEqual([photo.width, photo.height], [800, 1600]);
  const shown = await session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    (${pictureQuarters})(arguments[0]).then(done, (error) => done(String(error)));`,
    [photo.image],
  );
  assert.deepEqual(shown, { width: 800, height: 1600, ...TURNED_BACK }, 'WebKitGTK turns the photo upright');

  await user.type('.photo-caption', '碍子にひび');
  await user.waitFor("document.getElementById('autosave-status').textContent === '保存済み'");
  const wide = await drawInWindow(session, 2400, 1600);
  await dropFiles(
    session,
    '#photo-list',
    [1, 2, 3, 4].map((n) => ({ name: `p${n}.jpg`, bytes: wide })),
  );
  await photosShown(user, 5);
  await session.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.writeFile(path.join(outputFolder, 'window-notes-photos.png'), await session.screenshot());

  await user.click('#notes-form button[data-save-navigate="menu"]');
  await user.waitForUrl(/monthly-inspection-menu\.html/);
  const pdf = await savedReportPdf(user, folder, REPORT, 'window-report-with-photos.pdf');
  const { stdout: info } = await run('pdfinfo', [pdf]);
  assert.match(info, /^Pages:\s+3$/m);
  // The sheet's page is the one printed without photos, word for word and place for place.
  assertSameLayout(await pdfWords(pdf, 1), await pdfWords(without, 1));
  const pageText = async (number) =>
    (await run('pdftotext', ['-f', String(number), '-l', String(number), '-raw', pdf, '-'])).stdout.normalize('NFKC').replace(/\s+/g, '');
  assert.ok((await pageText(1)).includes('写真のとおり'));
  assert.ok((await pageText(2)).includes('写真1/2') && (await pageText(2)).includes('碍子にひび'));
  assert.ok((await pageText(3)).includes('写真2/2'));
  const { stdout: images } = await run('pdfimages', ['-list', pdf]);
  const perPage = {};
  for (const line of images.split('\n').slice(2)) {
    const number = Number(line.trim().split(/\s+/)[0]);
    if (number) perPage[number] = (perPage[number] ?? 0) + 1;
  }
  assert.deepEqual(perPage, { 2: 4, 3: 1 });
  await session.deleteSession();
});
