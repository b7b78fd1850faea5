// Corrections of a completed month: the notice, the reason asked once per visit, and
// every changed field recorded in the record's revisions, as the form shows it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG, DOCUMENT_STORE_SCRIPTS, USER, openWithData, readDoc, recordDialogs } from '../support/fixtures.js';
import { drawPicture, storedPhotos } from '../support/photos.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/2026-07`;
const DATETIME = {
  useMeterCurrentTimestamp: false,
  inspectionDate: '2026-07-06',
  inspectionHour: 10,
  inspectionMinute: 5,
  weather: '晴',
  outdoorTemp: '22',
  roomTemp: null,
  humidity: '60',
  referenceNumber: 'A-1',
  attendee: '山田',
};
const RECEIPT = { name: '山田', at: { year: 2026, month: 7, day: 6, hour: 11, minute: 0 }, method: 'handed' };
const docsWith = (record) => ({
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社', sortOrder: 0 },
  [RECORD]: { month: '2026-07', status: 'completed', sections: { datetime: DATETIME }, ...record },
});
const REASON_QUESTION = '完了済みの記録を訂正します。訂正の理由を入力してください。';

async function openDatetime(t, record = {}) {
  const opened = await withPage(t, openWithData(harness, docsWith(record)));
  await watchStoreTransactions(opened.context);
  // The reason's question stays open for the test; any other dialog is a fault.
  const dialogs = await recordDialogs(opened.page, (kind, message) => (message === REASON_QUESTION ? null : false));
  await opened.goto('inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=datetime');
  await opened.page.waitForSelector('#datetime-form:not([hidden])');
  await storeSettled(opened.page);
  return { ...opened, dialogs };
}

async function giveReason(page, reason) {
  await page.waitForSelector(DIALOG.open);
  await page.fill('#correction-reason', reason);
  await page.press('#correction-reason', 'Enter');
}

async function savedRecord(page) {
  await page.waitForFunction(() => document.querySelector('#autosave-status').textContent === '保存済み');
  await storeSettled(page);
  return readDoc(page, RECORD);
}

const edits = {
  type: (selector, value) => (page) => page.fill(selector, value),
  pick: (value) => (page) => page.check(`input[name="weather"][value="${value}"]`),
};

test('every changed field of a completed month is recorded with the visit reason, the values as the form shows them', async (t) => {
  const cases = [
    ['one field', [edits.type('#outdoor-temp', '25')], [['天候 外気温 (℃)', '22', '25']]],
    [
      'several fields, a radio among them',
      [edits.pick('雨'), edits.type('#humidity', '65'), edits.type('#inspection-time-minute', '35')],
      [
        ['点検日時 時刻（分）', '05', '35'],
        ['天候', '晴', '雨'],
        ['天候 湿度 (％)', '60', '65'],
      ],
    ],
    ['a field cleared', [edits.type('#reference-number', '')], [['天候 整理番号', 'A-1', '']]],
    ['a field changed and changed back', [edits.type('#humidity', '70'), edits.type('#humidity', '60')], []],
  ];
  for (const [name, steps, expected] of cases) {
    const { page, dialogs } = await openDatetime(t);
    assert.equal(
      await page.textContent('#correction-notice'),
      'この月の点検は完了しています。ここでの変更は訂正として、訂正理由とともに記録されます。',
      name,
    );
    await steps[0](page);
    await giveReason(page, '  転記誤り <b>x</b> ');
    for (const step of steps.slice(1)) await step(page);
    await page.click('#datetime-form [data-save-navigate="menu"]');
    await page.waitForURL(/monthly-inspection-menu\.html/);
    const record = await readDoc(page, RECORD);
    assert.equal(record.status, 'completed', name);
    await page.waitForSelector('#record-trail:not([hidden])');
    const history = page.locator('#menu-revisions');
    assert.equal(
      (await history.isVisible()) ? await history.locator('summary').textContent() : null,
      expected.length > 0 ? `訂正履歴（${expected.length}件）` : null,
      name,
    );
    const revisions = record.revisions ?? [];
    assert.deepEqual(
      revisions.map(({ section, field, from, to, reason }) => [section, field, from, to, reason]),
      expected.map(([field, from, to]) => ['datetime', field, from, to, '転記誤り <b>x</b>']),
      name,
    );
    for (const entry of revisions) assert.deepEqual(Object.keys(entry.at).sort(), ['day', 'hour', 'minute', 'month', 'year']);
    assert.equal(dialogs.filter(([, message]) => message === REASON_QUESTION).length, 1, `${name}: the reason is asked once`);
  }
});

test('a reason of spaces is refused; without a reason the form goes back to the record and nothing is written', async (t) => {
  const { page } = await openDatetime(t);
  const before = await readDoc(page, RECORD);
  await page.fill('#outdoor-temp', '30');
  await giveReason(page, '   ');
  assert.equal(await page.textContent(DIALOG.error), '訂正理由を入力してください。');
  assert.equal(await page.isVisible(DIALOG.open), true, 'the question stays');
  await page.click(DIALOG.answer('cancel'));
  await page.waitForFunction(() => document.querySelector('#outdoor-temp').value === '22');
  await page.click('#datetime-form [data-save-navigate="menu"]');
  await page.waitForURL(/monthly-inspection-menu\.html/);
  const after = await readDoc(page, RECORD);
  assert.deepEqual(after.sections, before.sections);
  assert.equal('revisions' in after, false);
});

test('a confirmation made before a correction is kept and marked; later visits add to the list', async (t) => {
  const earlier = {
    at: { year: 2026, month: 7, day: 7, hour: 9, minute: 0 },
    section: 'notes',
    field: '記事内容',
    from: 'a',
    to: 'b',
    reason: '誤記',
    visit: 'v0',
  };
  const { page } = await openDatetime(t, { receipt: RECEIPT, revisions: [earlier] });
  await page.fill('#attendee', '佐藤');
  await giveReason(page, '立会者の取り違え');
  const record = await savedRecord(page);
  assert.deepEqual(record.receipt, { ...RECEIPT, correctedAfter: true });
  assert.deepEqual(record.revisions[0], earlier);
  assert.deepEqual(
    record.revisions.slice(1).map(({ field, from, to }) => [field, from, to]),
    [['立会者（お客様側）', '山田', '佐藤']],
  );
});

test('a list of corrections that is not a list is never overwritten: the correction is refused, an untouched visit saves', async (t) => {
  const { page } = await openDatetime(t, { revisions: 'hand-made' });
  await page.click('#datetime-form [data-save-navigate="menu"]');
  await page.waitForURL(/monthly-inspection-menu\.html/);
  assert.equal((await readDoc(page, RECORD)).revisions, 'hand-made');
  await page.goto(harness.url('inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=datetime'));
  await page.waitForSelector('#datetime-form:not([hidden])');
  await storeSettled(page);
  await page.fill('#outdoor-temp', '31');
  await giveReason(page, '測り直し');
  await page.waitForFunction(() => document.querySelector('#autosave-status').textContent === '保存に失敗しました');
  const record = await readDoc(page, RECORD);
  assert.equal(record.revisions, 'hand-made');
  assert.equal(record.sections.datetime.outdoorTemp, '22');
});

test('a month not completed saves without a notice, a question or a revision', async (t) => {
  const opened = await withPage(t, openWithData(harness, { ...docsWith({}), [RECORD]: { month: '2026-07', status: 'in_progress' } }));
  await watchStoreTransactions(opened.context);
  const dialogs = await recordDialogs(opened.page, () => false);
  await opened.goto('inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=datetime');
  await opened.page.waitForSelector('#datetime-form:not([hidden])');
  await storeSettled(opened.page);
  assert.equal(await opened.page.$('#correction-notice'), null);
  await opened.page.fill('#outdoor-temp', '25');
  const record = await savedRecord(opened.page);
  assert.equal(record.sections.datetime.outdoorTemp, '25');
  assert.equal('revisions' in record, false);
  assert.deepEqual(dialogs, []);
});

test("a completed month's photos change as corrections: added once the reason is given, counted, and kept as they were without one", async (t) => {
  const setup = await withPage(t, harness.openBlank(DOCUMENT_STORE_SCRIPTS));
  const photos = await storedPhotos(setup.page, RECORD, ['盤の外観']);
  const jpeg = await drawPicture(setup.page, { width: 80, height: 60 });
  const opened = await withPage(t, openWithData(harness, { ...docsWith({}), ...photos }));
  await watchStoreTransactions(opened.context);
  const dialogs = await recordDialogs(opened.page, (kind, message) => (message === REASON_QUESTION ? null : true));
  const { page } = opened;
  const photoCount = () => page.evaluate(async (path) => (await firebase.firestore().collection(path).get()).size, `${RECORD}/photos`);
  const openNotes = async () => {
    await page.goto(harness.url('inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=notes'));
    await page.waitForSelector('#notes-form:not([hidden])');
    await page.waitForFunction(() => document.querySelectorAll('.photo-item').length > 0);
    await storeSettled(page);
  };

  // Without a reason nothing is added, nor deleted.
  await openNotes();
  await page.setInputFiles('#photo-input', [{ name: 'a.jpg', mimeType: 'image/jpeg', buffer: jpeg }]);
  await page.waitForSelector(DIALOG.open);
  await page.click(DIALOG.answer('cancel'));
  await page.click('.photo-delete-btn');
  await page.waitForSelector(`${DIALOG.open} #correction-reason`);
  await page.click(DIALOG.answer('cancel'));
  await page.waitForSelector(DIALOG.open, { state: 'detached' });
  assert.equal(await photoCount(), 1);
  assert.equal(await page.locator('.photo-item').count(), 1);

  // With one, the photo is added and the count recorded with the caption typed for it.
  await page.setInputFiles('#photo-input', [{ name: 'a.jpg', mimeType: 'image/jpeg', buffer: jpeg }]);
  await giveReason(page, '写真の追加');
  await page.waitForFunction(() => document.querySelectorAll('.photo-item').length === 2 && document.getElementById('photo-busy').hidden);
  await page.fill('.photo-item >> nth=1 >> .photo-caption', '銘板');
  await page.click('#notes-form [data-save-navigate="menu"]');
  await page.waitForURL(/monthly-inspection-menu\.html/);
  assert.equal(await photoCount(), 2);
  const { revisions } = await readDoc(page, RECORD);
  assert.deepEqual(
    revisions.map(({ field, from, to, reason }) => [field, from, to, reason]),
    [
      ['写真（枚数）', '1', '2', '写真の追加'],
      ['写真 2 の説明', '', '銘板', '写真の追加'],
    ],
  );
  assert.equal(dialogs.filter(([, message]) => message === REASON_QUESTION).length, 3);
});
