// The inspector information page: filling, saving, validation, address search, returns.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG, USER, openWithData, readDoc, recordDialogs } from '../support/fixtures.js';
import { messageUnder, windowEndingBelow } from '../support/layout.js';
import { breakDatabase, storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const IDS = [
  'inspector-company-name',
  'inspector-postal-code',
  'inspector-address-prefecture-city',
  'inspector-address-street',
  'inspector-address-building',
  'inspector-invoice-number',
  'inspector-name',
  'inspector-contact',
];

// The form once it shows the stored office (empty fields when there is none): the page
// shows nothing else when it has read the store, so that is what the test waits for.
async function openInfo(t, docs, query = '', answer = undefined) {
  const opened = await withPage(t, openWithData(harness, docs));
  await watchStoreTransactions(opened.context);
  const dialogs = await recordDialogs(opened.page, answer);
  await opened.goto(`inspector-info.html${query}`);
  await opened.page.waitForFunction(() => document.readyState === 'complete');
  await storeSettled(opened.page, { read: true });
  return { ...opened, dialogs };
}

const values = (page) => page.evaluate((ids) => ids.map((id) => document.getElementById(id).value), IDS);

test('the form fills from the stored office, saves trimmed values with a merge and returns home', async (t) => {
  const opened = await openInfo(t, {
    [USER]: { inspectorInfo: { companyName: 'サンプル電気管理事務所', inspectorName: '山田 太郎', extra: 'keep' }, other: 1 },
  });
  const { page } = opened;
  assert.deepEqual(await values(page), ['サンプル電気管理事務所', '', '', '', '', '', '山田 太郎', '']);
  assert.equal(await page.getAttribute('#back-link', 'href'), `home.html?v=${APP_VERSION}`);
  await page.fill('#inspector-company-name', '  東西電気保安  ');
  await page.fill('#inspector-postal-code', '123-4567');
  await page.fill('#inspector-contact', ' 090-1 ');
  await page.click('#save-btn');
  await page.waitForURL(/\/home\.html\?v=0\.1\.0$/);
  const user = await readDoc(page, USER);
  const { updatedAt, ...info } = user.inspectorInfo;
  assert.ok(updatedAt instanceof Date);
  assert.deepEqual(info, {
    companyName: '東西電気保安',
    postalCode: '123-4567',
    addressPrefectureCity: '',
    addressStreet: '',
    addressBuilding: '',
    invoiceNumber: '',
    inspectorName: '山田 太郎',
    contact: '090-1',
    leakageLimitMa: null,
    extra: 'keep',
  });
  assert.equal(user.other, 1);
});

test("the office's default leakage management value is kept as numeric text; one that is no positive number is refused", async (t) => {
  const opened = await openInfo(t, {
    [USER]: { inspectorInfo: { companyName: '東西電気', inspectorName: '点検 一郎', leakageLimitMa: '40' } },
  });
  const { page } = opened;
  assert.equal(await page.inputValue('#inspector-leakage-limit'), '40');
  for (const wrong of ['abc', '0', '-5']) {
    await page.fill('#inspector-leakage-limit', wrong);
    await page.click('#save-btn');
    assert.equal(await page.textContent('#form-error'), '漏れ電流管理値の既定値は 0 より大きい数（mA）で入力してください。', wrong);
  }
  assert.equal((await readDoc(page, USER)).inspectorInfo.leakageLimitMa, '40', 'nothing saved');
  await page.fill('#inspector-leakage-limit', ' 30.5 ');
  await page.click('#save-btn');
  await page.waitForURL(/\/home\.html/);
  assert.equal((await readDoc(page, USER)).inspectorInfo.leakageLimitMa, '30.5');
});

test('blank required names are refused in the error line; a failing save keeps the page', async (t) => {
  const opened = await openInfo(t, {});
  const { page } = opened;
  assert.deepEqual(await values(page), Array(8).fill(''));
  await page.fill('#inspector-company-name', '   ');
  await page.fill('#inspector-name', '点検 一郎');
  await page.click('#save-btn');
  assert.equal(await page.textContent('#form-error'), '点検事業者名を入力してください。');
  await page.fill('#inspector-company-name', '東西電気');
  await page.fill('#inspector-name', '  ');
  await page.click('#save-btn');
  assert.equal(await page.textContent('#form-error'), '点検者名を入力してください。');
  await page.fill('#inspector-name', '点検 一郎');
  await breakDatabase(page);
  await page.click('#save-btn');
  await page.waitForFunction(() => document.getElementById('form-error').textContent.startsWith('保存に失敗'));
  assert.equal(await page.textContent('#form-error'), '保存に失敗しました。しばらくしてから再度お試しください。');
  assert.equal(await page.isEnabled('#save-btn'), true);
  assert.match(page.url(), /inspector-info\.html/);
  assert.deepEqual(opened.dialogs, []);
});

test('the address search explains itself right under its button, in view, and fills nothing', async (t) => {
  const opened = await openInfo(t, {});
  const { page } = opened;
  await windowEndingBelow(page, '#lookup-address-btn');
  for (const [code, message] of [
    ['123-4567', '体験版では住所の自動検索はできません。住所を手入力してください。'],
    ['12345', '郵便番号は7桁で入力してください。'],
  ]) {
    await page.fill('#inspector-postal-code', code);
    await page.click('#lookup-address-btn');
    await page.waitForFunction((text) => document.getElementById('postal-lookup-message').textContent === text, message);
    assert.deepEqual(
      await messageUnder(page, '#lookup-address-btn', '#postal-lookup-message'),
      { text: message, inView: true, underControl: true },
      code,
    );
    assert.equal(await page.isEnabled('#lookup-address-btn'), true);
  }
  assert.equal(await page.inputValue('#inspector-address-prefecture-city'), '');
});

test('opened from the report it returns to the report; leaving with unsaved input asks first, staying focused', async (t) => {
  const query = `?companyId=c1&siteId=s1&v=${APP_VERSION}&month=2026-07&returnTo=print`;
  const opened = await openInfo(t, { [USER]: { inspectorInfo: { companyName: 'A', inspectorName: 'B' } } }, query, () => null);
  const { page, dialogs } = opened;
  const report = `monthly-report-print.html?companyId=c1&siteId=s1&month=2026-07&v=${APP_VERSION}`;
  assert.equal(await page.getAttribute('#back-link', 'href'), report);
  await page.fill('#inspector-contact', '03');
  // 戻る and the header's home link each ask in the program's dialog; Enter there stays.
  for (const [leave, key] of [
    ['#cancel-btn', 'Enter'],
    ['.app-header .home-link', 'Escape'],
  ]) {
    await page.click(leave);
    await page.waitForSelector(DIALOG.open);
    assert.deepEqual(
      {
        title: await page.textContent(DIALOG.title),
        buttons: await page.$$eval(DIALOG.buttons, (buttons) => buttons.map((button) => button.textContent)),
        focused: await page.evaluate(() => document.activeElement.textContent),
      },
      { title: 'ベルモラ電気管理 体験版', buttons: ['キャンセル', '移動する'], focused: 'キャンセル' },
      leave,
    );
    await page.keyboard.press(key);
    await page.waitForSelector(DIALOG.open, { state: 'detached' });
    assert.match(page.url(), /inspector-info\.html/, leave);
  }
  assert.deepEqual(dialogs, [
    ['confirm', '入力内容が保存されていません。破棄して戻りますか？'],
    ['confirm', '入力内容が保存されていません。破棄して戻りますか？'],
  ]);
  assert.equal(await page.inputValue('#inspector-contact'), '03');
  await page.click('#save-btn');
  await page.waitForURL((url) => url.href.endsWith(report));
});
