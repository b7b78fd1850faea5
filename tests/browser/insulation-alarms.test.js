// The insulation monitor's alarm log of a site: reached from the month's menu, entered
// and completed on its page, reviewed, deleted with its site, and carried by the data
// file with the rest of the record's trail.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG, STORE_SCRIPTS, USER, openWithData, readDoc, recordDialogs } from '../support/fixtures.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const MENU = 'monthly-inspection-menu.html?companyId=c1&siteId=s1&month=2026-07';
const MARKUP = '<img src=x onerror="window.__injected=1">';
const INTERVIEW_NO = { noise: 'no', outage: 'no', breakerTrip: 'no', changes: 'no', other: '' };

function office(site = {}, more = {}) {
  return {
    [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
    [SITE]: { name: '本社', sortOrder: 0, ...site },
    [`${SITE}/monthlyInspections/2026-07`]: { month: '2026-07', status: 'in_progress', sections: { notes: { interview: INTERVIEW_NO } } },
    ...more,
  };
}

async function open(t, docs, path) {
  const opened = await withPage(t, openWithData(harness, docs, { scripts: STORE_SCRIPTS }));
  await watchStoreTransactions(opened.context);
  const dialogs = await recordDialogs(opened.page, () => true);
  await opened.goto(path);
  await storeSettled(opened.page, { read: true });
  return { ...opened, dialogs };
}

async function alarmDocs(page) {
  return page.evaluate(async () => {
    const snapshot = await StorePaths.alarmsCollection(firebase.firestore(), 'local-user', 'c1', 's1').get();
    return snapshot.docs.map((doc) => doc.data());
  });
}

test('the menu leads to the alarm log only for a site with an insulation monitor', async (t) => {
  for (const [site, shown] of [
    [{ hasInsulationMonitor: true }, '絶縁監視装置の警報記録（今月 0件）'],
    [{}, null],
  ]) {
    const { page } = await open(t, office(site), MENU);
    await page.waitForSelector('#record-trail:not([hidden])');
    const link = await page.$('#menu-alarms-link');
    assert.equal(link ? await link.textContent() : null, shown);
  }
});

test('an alarm is entered with its checks, listed as text, reviewed without an action and completed from the review', async (t) => {
  const { page } = await open(t, office({ hasInsulationMonitor: true }), MENU);
  await page.click('#menu-alarms-link');
  await page.waitForURL(/insulation-alarms\.html/);
  await page.waitForSelector('#alarms-empty:not([hidden])');
  const refusals = [
    [{}, '受信日を入力してください。'],
    [{ '#alarm-date': '2026-07-12', '#alarm-value': '六十' }, '警報値 (mA) を数値で入力してください。'],
    [{ '#alarm-value': '-1' }, '警報値 (mA) を数値で入力してください。'],
  ];
  for (const [fields, message] of refusals) {
    for (const [selector, value] of Object.entries(fields)) await page.fill(selector, value);
    await page.click('#save-btn');
    assert.equal(await page.textContent('#form-error'), message);
  }
  assert.deepEqual(await alarmDocs(page), []);
  await page.fill('#alarm-value', ' 63 ');
  await page.fill('#alarm-time', '09:30');
  await page.fill('#alarm-circuit', `動力盤${MARKUP}`);
  await page.fill('#alarm-cause', '雨水の浸入');
  await page.click('#save-btn');
  await page.waitForSelector('.alarms-item');
  assert.equal(await page.textContent('.alarms-what'), `63 mA 動力盤${MARKUP} 雨水の浸入 → 対応未記入`);
  const [stored] = await alarmDocs(page);
  assert.deepEqual(
    { at: stored.at, valueMa: stored.valueMa, circuit: stored.circuit, cause: stored.cause, action: stored.action },
    {
      at: { year: 2026, month: 7, day: 12, hour: 9, minute: 30 },
      valueMa: '63',
      circuit: `動力盤${MARKUP}`,
      cause: '雨水の浸入',
      action: '',
    },
  );
  assert.ok(stored.createdAt && stored.updatedAt);

  await page.goto(harness.url(MENU));
  await page.waitForSelector('#review-list a');
  const reviewed = await page.$$eval('#review-list a', (links) => links.map((link) => link.textContent));
  assert.ok(reviewed.includes(`要確認警報記録: 7/12 63 mA 動力盤${MARKUP} 雨水の浸入 の対応が記入されていません`), reviewed.join('\n'));
  await page.click('#review-list a:has-text("警報記録")');
  await page.waitForURL(/alarmId=/);
  await page.waitForFunction(() => document.querySelector('#alarm-form-title').textContent === '警報を編集');
  assert.equal(await page.inputValue('#alarm-cause'), '雨水の浸入');
  await page.fill('#alarm-action', '清掃・乾燥');
  await page.click('#save-btn');
  await page.waitForSelector('.alarms-item:not(.has-no-action)');
  assert.equal((await alarmDocs(page)).length, 1, 'edited, not added');
  await page.goto(harness.url(MENU));
  await page.waitForSelector('#review-panel:not([hidden])');
  assert.equal(await page.locator('#review-list a:has-text("警報記録")').count(), 0);
  assert.equal(await page.textContent('#menu-alarms-link'), '絶縁監視装置の警報記録（今月 1件）');
  assert.equal(await page.evaluate(() => window.__injected), undefined);
});

test('an alarm is deleted after a question, and all of a site alarms go with the site', async (t) => {
  const alarm = (day) => ({
    at: { year: 2026, month: 7, day, hour: 1, minute: 0 },
    valueMa: '51',
    circuit: `盤${day}`,
    cause: '',
    action: '',
  });
  const docs = office({ hasInsulationMonitor: true }, { [`${SITE}/alarms/a1`]: alarm(1), [`${SITE}/alarms/a2`]: alarm(2) });
  const { page, dialogs } = await open(t, docs, 'insulation-alarms.html?companyId=c1&siteId=s1&month=2026-07');
  await page.waitForSelector('.alarms-item');
  assert.deepEqual(await page.$$eval('.alarms-when', (cells) => cells.map((cell) => cell.textContent)), [
    '2026/07/02 01:00',
    '2026/07/01 01:00',
  ]);
  await page.click('.alarms-item >> nth=0 >> button:has-text("削除")');
  await page.waitForFunction(() => document.querySelectorAll('.alarms-item').length === 1);
  assert.match(dialogs[0][1], /この警報の記録を削除しますか？\n7\/2 51 mA 盤2/);
  const left = await page.evaluate(async () => {
    const db = firebase.firestore();
    await FormUtils.deleteSite(db, db.doc('users/local-user/companies/c1/sites/s1'));
    return (await LocalDb.documentPaths()).filter((path) => path.includes('/alarms/'));
  });
  assert.deepEqual(left, []);
  assert.equal(await page.isVisible(DIALOG.open), false);
});

test('the data file carries the attendee, the interview, the confirmation, the corrections and the alarms', async (t) => {
  const record = {
    month: '2026-07',
    status: 'completed',
    sections: { datetime: { attendee: '山田' }, notes: { body: '', interview: { ...INTERVIEW_NO, noise: 'yes' } } },
    receipt: {
      name: '山田',
      at: { year: 2026, month: 7, day: 6, hour: 11, minute: 0 },
      method: 'signature',
      signature: 'data:image/png;base64,iVBORw0KGgo=',
    },
    revisions: [
      {
        at: { year: 2026, month: 7, day: 8, hour: 9, minute: 0 },
        section: 'datetime',
        field: '天候',
        from: '晴',
        to: '雨',
        reason: '誤記',
      },
    ],
  };
  const alarm = { at: { year: 2026, month: 7, day: 3, hour: 4, minute: 5 }, valueMa: '60', circuit: 'P-1', cause: 'c', action: 'a' };
  const docs = { [`${SITE}/monthlyInspections/2026-07`]: record, [`${SITE}/alarms/a1`]: alarm };
  const opened = await withPage(t, openWithData(harness, docs, { scripts: STORE_SCRIPTS }));
  const back = await opened.page.evaluate(async () => {
    const file = await DataFile.buildFromStore(new Date());
    const text = file.head + file.chunks.join('') + file.tail;
    const db = firebase.firestore();
    await db.doc('users/local-user/companies/c1/sites/s1/monthlyInspections/2026-07').delete();
    await db.doc('users/local-user/companies/c1/sites/s1/alarms/a1').delete();
    const read = DataFile.readFileText(text);
    await LocalDb.replaceAll(read.documents, read.meta);
    return true;
  });
  assert.equal(back, true);
  assert.deepEqual(await readDoc(opened.page, `${SITE}/monthlyInspections/2026-07`), record);
  assert.deepEqual(await readDoc(opened.page, `${SITE}/alarms/a1`), alarm);
});
