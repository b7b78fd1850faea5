// The record's trail on the printed sheet and the report page: the person present, the
// interview line, the customer's confirmation in the 担当者 box, the correction mark and
// the month's alarms; and what a hand-edited store may hold instead.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { INSPECTION_STORE_SCRIPTS, USER, openWithData, recordDialogs } from '../support/fixtures.js';
import { printToPdf } from '../support/pdf.js';
import { drawnSignature, receiptBoxInk } from '../support/record-trail.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/2026-07`;
const REPORT = `monthly-report-print.html?companyId=c1&siteId=s1&month=2026-07&v=${APP_VERSION}`;
const MARKUP = '<img src=x onerror="window.__injected=1">';
const at = (day, hour = 10, minute = 0, month = 7) => ({ year: 2026, month, day, hour, minute });
const INTERVIEW_NO = { noise: 'no', outage: 'no', breakerTrip: 'no', changes: 'no', other: '' };

function office({ record = {}, site = {}, alarms = {} } = {}) {
  const docs = {
    [USER]: { inspectorInfo: { companyName: '東西電気管理事務所', inspectorName: '検査 太郎' } },
    [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
    [SITE]: { name: '本社', sortOrder: 0, ...site },
    [RECORD]: { month: '2026-07', status: 'completed', sections: { notes: { body: '特記事項なし' } }, ...record },
  };
  for (const [id, alarm] of Object.entries(alarms)) docs[`${SITE}/alarms/${id}`] = alarm;
  return docs;
}

async function openReport(t, docs) {
  const opened = await withPage(t, openWithData(harness, docs));
  await watchStoreTransactions(opened.context);
  await recordDialogs(opened.page, () => false);
  await opened.page.goto(harness.url(REPORT));
  await opened.page.waitForSelector('#report-container [data-field="companySiteLine"]');
  await opened.page.waitForFunction(() => !document.querySelector('#receipt-btn').disabled);
  await storeSettled(opened.page);
  return opened;
}

const slots = (page, names) =>
  page.evaluate(
    (wanted) => Object.fromEntries(wanted.map((name) => [name, document.querySelector(`[data-field="${name}"]`).textContent])),
    names,
  );

test('the interview prints one line: 異常なし when all is いいえ, else what the customer said and what is left to ask', async (t) => {
  const { page } = await withPage(t, harness.openBlank([...INSPECTION_STORE_SCRIPTS, 'record-trail.js']));
  const cases = [
    ['never asked', undefined, ''],
    ['all いいえ', INTERVIEW_NO, '問診: 異常なし'],
    ['two はい', { ...INTERVIEW_NO, noise: 'yes', breakerTrip: 'yes' }, '問診: 異音・異臭、漏電遮断器などの動作あり'],
    [
      'はい and 未確認',
      { ...INTERVIEW_NO, outage: 'yes', changes: 'unconfirmed' },
      '問診: 停電・瞬時電圧低下あり / 未確認: 設備の増設・変更の予定',
    ],
    ['いいえ but one 未確認', { ...INTERVIEW_NO, noise: 'maybe' }, '問診: 未確認: 異音・異臭'],
    ['the other text', { ...INTERVIEW_NO, other: ` 来月  増設${MARKUP} ` }, `問診: 異常なし / その他: 来月 増設${MARKUP}`],
    ['not a map', 'はい', ''],
  ];
  const lines = await page.evaluate((given) => given.map(([, interview]) => RecordTrail.interviewLine(interview)), cases);
  assert.deepEqual(
    lines,
    cases.map(([, , line]) => line),
  );
});

test('the printed sheet carries the person present, the interview, the signature in black in the 担当者 box and the correction mark', async (t) => {
  const setup = await withPage(t, harness.openBlank(INSPECTION_STORE_SCRIPTS));
  const signature = await setup.page.evaluate(drawnSignature);
  const docs = office({
    record: {
      sections: {
        datetime: { inspectionDate: '2026-07-06', attendee: `総務課 山田${MARKUP}` },
        notes: { body: '特記事項なし', interview: { ...INTERVIEW_NO, noise: 'yes' } },
      },
      receipt: { name: '山田 花子', at: at(6, 11), method: 'signature', signature, correctedAfter: true },
      revisions: [
        { at: at(8), section: 'datetime', field: '天候', from: '晴', to: '雨', reason: '誤記', visit: 'a' },
        { at: at(9, 15, 5), section: 'notes', field: '記事内容', from: '', to: 'x', reason: '追記', visit: 'b' },
      ],
    },
  });
  const { page } = await openReport(t, docs);
  assert.deepEqual(await slots(page, ['attendee', 'inspectorName', 'noteLine-0', 'noteLine-1', 'correctionMark']), {
    attendee: `総務課 山田${MARKUP}`,
    inspectorName: '検査 太郎',
    'noteLine-0': '問診: 異音・異臭あり',
    'noteLine-1': '特記事項なし',
    correctionMark: '訂正 2（2026/07/09） 確認後に訂正あり',
  });
  const box = await page.evaluate(() => {
    const shown = document.querySelector('[data-receipt-box] img');
    const canvas = document.createElement('canvas');
    canvas.width = shown.naturalWidth;
    canvas.height = shown.naturalHeight;
    canvas.getContext('2d').drawImage(shown, 0, 0);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    let coloured = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] < 60) inked += 1;
      if (data[i] !== data[i + 1] || data[i] !== data[i + 2] || data[i + 3] !== 255) coloured += 1;
    }
    return {
      state: shown.dataset.state,
      inked,
      coloured,
      pixels: data.length / 4,
      name: document.querySelector('.report-receipt-name').textContent,
    };
  });
  assert.equal(box.state, 'drawn');
  assert.ok(box.inked > 500 && box.inked < box.pixels / 2, `the signature is drawn (${box.inked} of ${box.pixels})`);
  assert.equal(box.coloured, 0, 'in black on white');
  assert.equal(box.name, '山田 花子');
  assert.equal(await page.evaluate(() => window.__injected), undefined);
  assert.match(await page.textContent('#report-trail'), /受領確認済み（山田 花子 2026\/07\/06 署名） 確認後に訂正あり/);
  assert.match(await page.textContent('#report-trail'), /訂正 2件: 2026\/07\/08 10:00 点検日時・天候 天候: 「晴」→「雨」 理由: 誤記/);
  const pdf = await printToPdf(page, 'record-trail-sheet.pdf');
  assert.equal(pdf.pages, 1);
  for (const text of ['立会者', '総務課 山田', '問診: 異音・異臭あり', '訂正 2（2026/07/09）', '山田 花子']) {
    assert.ok(pdf.text.includes(text), `${text} printed`);
  }
  const { ink, area } = await receiptBoxInk(pdf.file);
  assert.ok(ink > area * 0.05 && ink < area * 0.6, `the signature's ink in the box (${ink} of ${area})`);
});

test('a confirmation without a signature prints its date and way; a signature that is no PNG within 200 KB is never drawn', async (t) => {
  const setup = await withPage(t, harness.openBlank(INSPECTION_STORE_SCRIPTS));
  const png = await setup.page.evaluate(drawnSignature);
  const cases = [
    ['handed over', { method: 'handed' }, '2026/07/15 手渡し'],
    ['markup as a signature', { method: 'signature', signature: MARKUP }, '2026/07/15 署名'],
    ['a JPEG address', { method: 'signature', signature: 'data:image/jpeg;base64,/9j/4AAQ' }, '2026/07/15 署名'],
    ['a script address', { method: 'signature', signature: 'java' + 'script:window.__injected=1' }, '2026/07/15 署名'],
    ['a PNG over 200 KB', { method: 'signature', signature: png + 'A'.repeat(205 * 1024) }, '2026/07/15 署名'],
    ['PNG in name only', { method: 'mail', signature: 'data:image/png;base64,PHN2Zz4=' }, '2026/07/15 送付'],
    ['no map at all', null, ''],
  ];
  for (const [name, receipt, line] of cases) {
    const docs = office({ record: { receipt: receipt && { name: `担当${MARKUP}`, at: at(15), ...receipt } } });
    const { page } = await openReport(t, docs);
    const shown = await page.evaluate(() => {
      const box = document.querySelector('[data-receipt-box]');
      return {
        images: box.querySelectorAll('img, canvas, svg, object, iframe').length,
        line: box.querySelector('.report-receipt-line')?.textContent ?? '',
        name: box.querySelector('.report-receipt-name')?.textContent ?? '',
        injected: window.__injected,
      };
    });
    assert.deepEqual(shown, { images: 0, line, name: receipt ? `担当${MARKUP}` : '', injected: undefined }, name);
  }
});

test('the month of a site with an insulation monitor prints its alarms and reviews one without an action', async (t) => {
  const alarms = {
    a1: { at: at(12, 9, 30), valueMa: '63', circuit: '動力盤 P-2', cause: '雨水の浸入', action: '清掃・乾燥', createdAt: 1 },
    a2: { at: at(3, 22, 5), valueMa: 55, circuit: `電灯盤${MARKUP}`, cause: '', action: '', createdAt: 1 },
    a3: { at: at(28, 1, 0, 6), valueMa: '80', circuit: '前月', cause: '', action: '', createdAt: 1 },
    a4: { at: 'not a time', valueMa: '70', circuit: '読めない', createdAt: 1 },
  };
  const cases = [
    [
      'with a monitor',
      { hasInsulationMonitor: true },
      [
        '問診: 異常なし',
        '警報 2件: 7/3 55 mA 電灯盤' + MARKUP + ' → 対応未記入',
        '　　　 7/12 63 mA 動力盤 P-2 雨水の浸入 → 清掃・乾燥',
        '特記事項なし',
      ],
      1,
    ],
    ['without one', {}, ['問診: 異常なし', '特記事項なし', '', ''], 0],
  ];
  for (const [name, site, lines, alarmFindings] of cases) {
    const { page } = await openReport(
      t,
      office({ site, alarms, record: { sections: { notes: { body: '特記事項なし', interview: INTERVIEW_NO } } } }),
    );
    assert.deepEqual(Object.values(await slots(page, ['noteLine-0', 'noteLine-1', 'noteLine-2', 'noteLine-3'])), lines, name);
    const menu = await page.evaluate(async () => {
      const db = firebase.firestore();
      const data = await ReportSheet.loadReportData(db, 'local-user', 'c1', 's1', '2026-07');
      return ReportSheet.reviewFindings(data, {}).map((finding) => [
        finding.message,
        InspectionUtils.findingUrl('c1', 's1', '2026-07', finding),
      ]);
    });
    const alarmOnes = menu.filter(([message]) => message.startsWith('警報記録'));
    assert.equal(alarmOnes.length, alarmFindings, name);
    if (alarmFindings) {
      assert.equal(alarmOnes[0][0], `警報記録: 7/3 55 mA 電灯盤${MARKUP} の対応が記入されていません`);
      assert.match(alarmOnes[0][1], /^insulation-alarms\.html\?companyId=c1&siteId=s1&month=2026-07&alarmId=a2&v=/);
    }
  }
});

// A stroke across the signature pad, in steps, as a mouse or a pen draws it.
async function stroke(page, from, to) {
  const box = await page.locator('#receipt-signature').boundingBox();
  await page.mouse.move(box.x + box.width * from[0], box.y + box.height * from[1]);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * to[0], box.y + box.height * to[1], { steps: 12 });
  await page.mouse.up();
}

test('受領確認: the customer signs, clears and signs again, types a name; the record keeps it and the sheet shows it', async (t) => {
  const { page } = await openReport(t, office());
  assert.match(await page.textContent('#report-trail'), /受領確認はまだありません/);
  await page.click('#receipt-btn');
  await page.waitForSelector('#receipt-panel');
  assert.equal(await page.inputValue('#receipt-date'), await page.evaluate(() => new Date().toLocaleDateString('sv')));
  await page.click('#receipt-save');
  assert.equal(await page.textContent('.receipt-error'), '署名欄に署名してください。');
  await stroke(page, [0.1, 0.1], [0.9, 0.9]);
  await page.click('#receipt-clear');
  const cleared = await page.evaluate(() => {
    const canvas = document.querySelector('#receipt-signature');
    return canvas
      .getContext('2d')
      .getImageData(0, 0, canvas.width, canvas.height)
      .data.some((value) => value !== 0);
  });
  assert.equal(cleared, false, 'the pad is empty again');
  await stroke(page, [0.1, 0.8], [0.5, 0.2]);
  await stroke(page, [0.5, 0.2], [0.9, 0.8]);
  await page.fill('#receipt-name', `  山田 花子${MARKUP} `);
  await page.fill('#receipt-date', '2026-07-15');
  await page.click('#receipt-save');
  await page.waitForSelector('#receipt-holder', { state: 'hidden' });
  await page.waitForSelector('[data-receipt-box] img[data-state="drawn"]');
  const { receipt } = await page.evaluate(async () =>
    (await firebase.firestore().doc('users/local-user/companies/c1/sites/s1/monthlyInspections/2026-07').get()).data(),
  );
  assert.deepEqual(
    [receipt.name, receipt.method, receipt.at.year, receipt.at.month, receipt.at.day],
    [`山田 花子${MARKUP}`, 'signature', 2026, 7, 15],
  );
  assert.match(receipt.signature, /^data:image\/png;base64,iVBORw0KGgo/);
  assert.ok(receipt.signature.length < 200 * 1024);
  assert.match(await page.textContent('#report-trail'), new RegExp(`受領確認済み（山田 花子.* 2026/07/15 署名）`));
  assert.equal(await page.textContent('.report-receipt-name'), `山田 花子${MARKUP}`);
  assert.equal(await page.evaluate(() => window.__injected), undefined);

  // Handed over instead: the new confirmation replaces the old whole, signature and all.
  await page.click('#receipt-btn');
  await page.check('input[name="receipt-method"][value="handed"]');
  await page.click('#receipt-save');
  await page.waitForSelector('[data-receipt-box] .report-receipt-line');
  const replaced = await page.evaluate(
    async () => (await firebase.firestore().doc('users/local-user/companies/c1/sites/s1/monthlyInspections/2026-07').get()).data().receipt,
  );
  assert.equal('signature' in replaced, false);
  assert.equal(await page.textContent('.report-receipt-line'), '2026/07/15 手渡し', 'the panel opens on the date confirmed');
});

test('a list of corrections that is no list reads as unreadable on the sheet, the report page and the menu', async (t) => {
  for (const revisions of ['hand-made', { 0: 'x' }, 42]) {
    const { page } = await openReport(t, office({ record: { revisions } }));
    assert.equal((await slots(page, ['correctionMark'])).correctionMark, '訂正履歴 読み取れません');
    assert.match(await page.textContent('#report-trail'), /訂正履歴を読み取れません/);
    await page.goto(harness.url('monthly-inspection-menu.html?companyId=c1&siteId=s1&month=2026-07'));
    await page.waitForSelector('#menu-revisions');
    assert.equal(await page.textContent('#menu-revisions summary'), '訂正履歴を読み取れません');
  }
});

test('the month list marks the confirmed months, and the month batch prints each sheet with its signature', async (t) => {
  const setup = await withPage(t, harness.openBlank(INSPECTION_STORE_SCRIPTS));
  const signature = await setup.page.evaluate(drawnSignature);
  const confirmed = { receipt: { name: '山田', at: at(6), method: 'signature', signature } };
  const docs = {
    ...office({ record: confirmed }),
    [`${USER}/companies/c1/sites/s2`]: { name: '倉庫', sortOrder: 1 },
    [`${USER}/companies/c1/sites/s2/monthlyInspections/2026-07`]: { month: '2026-07', status: 'completed', sections: {} },
  };
  const opened = await withPage(t, openWithData(harness, docs, { now: new Date('2026-07-15T10:00:00+09:00') }));
  await watchStoreTransactions(opened.context);
  const { page } = opened;
  await opened.goto('monthly-inspection.html?month=2026-07');
  await page.waitForSelector('.inspection-site-item');
  await storeSettled(page);
  const marks = await page.$$eval('.inspection-site-item', (items) =>
    items.map((item) => [
      item.querySelector('.inspection-site-title').textContent,
      item.querySelector('.inspection-receipt-mark')?.textContent ?? null,
    ]),
  );
  assert.deepEqual(marks.sort(), [
    ['甲社 倉庫', null],
    ['甲社 本社', '受領確認済み'],
  ]);
  await opened.goto('monthly-batch-print.html?month=2026-07');
  await page.waitForFunction(() => !document.querySelector('#print-btn').disabled);
  const boxes = await page.$$eval('.batch-sheet-page', (sheets) =>
    sheets.map((sheet) => sheet.querySelector('[data-receipt-box] img')?.dataset.state ?? null),
  );
  assert.deepEqual(boxes.sort(), ['drawn', null]);
  const pdf = await printToPdf(page, 'record-trail-batch.pdf');
  assert.equal(pdf.pages, 2);
  const inked = [];
  for (const number of [1, 2]) {
    const { ink, area } = await receiptBoxInk(pdf.file, number);
    inked.push(ink > area * 0.05 && ink < area * 0.6 ? 'signed' : ink === 0 ? 'empty' : `${ink} of ${area}`);
  }
  assert.deepEqual(inked.sort(), ['empty', 'signed']);
});
