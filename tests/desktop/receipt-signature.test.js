// The customer's confirmation in the real window: the signature drawn on the 受領確認
// pad with the mouse's own button and moves (xdotool drags, which the page gets as
// pointer events), saved into the month's record and printed in the sheet's 担当者 box,
// with the person present, the interview and the correction mark.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, finishedPdf, run, temporaryHome, waitFor } from '../support/desktop.js';
import { USER } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { receiptBoxInk } from '../support/record-trail.js';
import { startAtHome } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/2027-01`;
const REPORT = `monthly-report-print.html?companyId=c1&siteId=s1&month=2027-01&v=${APP_VERSION}`;
const DOCS = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0 },
  [RECORD]: {
    month: '2027-01',
    status: 'completed',
    sections: {
      datetime: { inspectionDate: '2027-01-15', attendee: '総務 山田' },
      notes: { body: '特記事項なし', interview: { noise: 'yes', outage: 'no', breakerTrip: 'no', changes: 'no', other: '' } },
    },
    revisions: [
      {
        at: { year: 2027, month: 1, day: 20, hour: 9, minute: 0 },
        section: 'datetime',
        field: '天候',
        from: '晴',
        to: '曇',
        reason: '誤記',
      },
    ],
  },
};

// Where the page's point (0, 0) is on the screen: the pointer moved into the window
// and read back by the page.
async function pageOrigin(user, window) {
  await user.session.executeScript(`window.__pointerAt = null;
    document.addEventListener('pointermove', (event) => { window.__pointerAt = [event.clientX, event.clientY]; });`);
  const screen = [window.x + 200, window.y + 300];
  await run('xdotool', ['mousemove', String(screen[0]), String(screen[1])]);
  await run('xdotool', ['mousemove_relative', '1', '1']);
  const at = await user.waitFor('window.__pointerAt', [], 'the page to see the pointer');
  return [screen[0] + 1 - at[0], screen[1] + 1 - at[1]];
}

// A stroke with the left button held, from one point of the pad to another in steps
// (fractions of its width and height).
async function drag(pad, origin, from, to) {
  const point = ([fx, fy]) => [Math.round(origin[0] + pad.left + pad.width * fx), Math.round(origin[1] + pad.top + pad.height * fy)];
  const [startX, startY] = point(from);
  await run('xdotool', ['mousemove', '--sync', String(startX), String(startY)]);
  await run('xdotool', ['mousedown', '1']);
  for (let step = 1; step <= 10; step += 1) {
    const [x, y] = point([from[0] + ((to[0] - from[0]) * step) / 10, from[1] + ((to[1] - from[1]) * step) / 10]);
    await run('xdotool', ['mousemove', String(x), String(y)]);
  }
  await run('xdotool', ['mouseup', '1']);
}

test('a signature drawn with the mouse in the window is kept with the record and printed in the 担当者 box; a correction after it is recorded', async (t) => {
  const home = await temporaryHome(t);
  const pdf = path.join(home.root, 'report.pdf');
  const { session, user } = await startAtHome(home, { BELMORA_PRINT_TO_FILE: pdf });
  await user.writeDocs(DOCS);
  await user.open(REPORT);
  await user.waitFor("!document.getElementById('receipt-btn').disabled", [], 'the report to show');
  await user.click('#receipt-btn');
  await user.waitFor("document.getElementById('receipt-signature') !== null", [], 'the signature pad');
  const window = await waitFor('the main window', () => findWindow(WINDOW_TITLE));
  const origin = await pageOrigin(user, window);
  await session.executeScript("document.getElementById('receipt-signature').scrollIntoView({ block: 'center' })");
  const pad = await session.executeScript(
    "const box = document.getElementById('receipt-signature').getBoundingClientRect(); return { left: box.left, top: box.top, width: box.width, height: box.height };",
  );
  await drag(pad, origin, [0.1, 0.8], [0.3, 0.2]);
  await drag(pad, origin, [0.3, 0.2], [0.6, 0.8]);
  await drag(pad, origin, [0.6, 0.8], [0.9, 0.2]);
  await user.type('#receipt-name', '山田 花子');
  await user.click('#receipt-save');
  await user.waitFor("document.querySelector('[data-receipt-box] img')?.dataset.state === 'drawn'", [], 'the signature in the box');

  const stored = (await user.readStore())[RECORD];
  assert.deepEqual([stored.receipt.name, stored.receipt.method], ['山田 花子', 'signature']);
  assert.match(stored.receipt.signature, /^data:image\/png;base64,iVBORw0KGgo/);
  // The strokes reached the pad as pointer events: the saved picture holds ink.
  const inked = await session.executeAsyncScript(
    `const [url, done] = arguments;
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let ink = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) ink += 1;
      done(ink);
    };
    image.onerror = () => done(-1);
    image.src = url;`,
    [stored.receipt.signature],
  );
  assert.ok(inked > 300, `the signature has ink (${inked} pixels)`);

  await session.executeScript('setTimeout(() => window.print(), 0)');
  await finishedPdf(pdf, session);
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.copyFile(pdf, path.join(outputFolder, 'window-receipt-signature.pdf'));
  const { stdout: text } = await run('pdftotext', ['-layout', pdf, '-']);
  for (const printed of ['山田 花子', '立会者', '総務 山田', '問診: 異音・異臭あり', '特記事項なし', '訂正 1（2027/01/20）']) {
    assert.ok(text.includes(printed), `the window printed ${printed}`);
  }
  const { ink, area } = await receiptBoxInk(pdf);
  // Strokes, not a box filled with ink.
  assert.ok(ink > area * 0.03 && ink < area * 0.6, `the signature's ink in the printed box (${ink} of ${area})`);

  // A correction after the confirmation, in the window: asked its reason, recorded, and
  // the confirmation marked.
  await user.open(`inspection-section.html?companyId=c1&siteId=s1&month=2027-01&section=datetime&v=${APP_VERSION}`);
  await user.waitFor("document.getElementById('correction-notice') !== null", [], 'the correction notice');
  await user.set('#attendee', '総務 佐藤');
  await user.waitFor("document.getElementById('correction-reason') !== null", [], 'the reason asked');
  await user.type('#correction-reason', '立会者の取り違え');
  await user.click('dialog.app-dialog[open] [data-choice="ok"]');
  await user.click('#datetime-form [data-save-navigate="menu"]');
  await user.waitForUrl(/monthly-inspection-menu\.html/);
  await user.waitFor("document.getElementById('menu-revisions') !== null", [], 'the menu trail');
  assert.equal(await user.text('#menu-revisions summary'), '訂正履歴（2件）');
  assert.match(await user.text('#menu-receipt'), /確認後に訂正あり/);
  const corrected = (await user.readStore())[RECORD];
  assert.deepEqual(
    corrected.revisions.map(({ field, from, to, reason }) => [field, from, to, reason]),
    [
      ['天候', '晴', '曇', '誤記'],
      ['立会者（お客様側）', '総務 山田', '総務 佐藤', '立会者の取り違え'],
    ],
  );
  await session.deleteSession();
});
