// The delete question the customers list and the equipment ledger share, in the
// program's dialog: キャンセル is the answer Enter and Esc give; when the deletion fails
// the user is told in the dialog, which stays open, and the entry can be deleted once
// the store works again.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG, USER, openWithData } from '../support/fixtures.js';
import { breakDatabase, readAllDocs } from '../support/store.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const DATA = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社', sortOrder: 0 },
  [`${SITE}/equipments/e1`]: { equipmentType: 'transformer', name: '1号変圧器', sortOrder: 0, spec: {} },
};
const FAILED = '削除に失敗しました。しばらくしてから再度お試しください。';

const cases = [
  ['customers.html', '.company-item >> nth=0 >> .company-desktop-actions >> text=削除'],
  ['equipment-ledger.html?companyId=c1&siteId=s1', '.desktop-actions [data-action="delete-equipment"] >> nth=0'],
];

for (const [address, deleteButton] of cases) {
  test(`${address.split('.')[0]}: a failed deletion is told in the dialog, which stays open`, async (t) => {
    const opened = await withPage(t, openWithData(harness, DATA));
    const { page } = opened;
    await opened.goto(address);
    await page.click(deleteButton);
    assert.deepEqual(
      [await page.textContent(DIALOG.title), await page.textContent(DIALOG.heading)],
      ['ベルモラ電気管理 体験版', '削除の確認'],
    );
    await breakDatabase(page);
    await page.click(DIALOG.answer('delete'));
    await page.waitForSelector(`${DIALOG.error}:not([hidden])`);
    await page.waitForFunction((css) => !document.querySelector(css).disabled, DIALOG.answer('delete'));
    assert.equal(await page.textContent(DIALOG.error), FAILED);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.choice), 'delete', 'the answer given keeps the focus');
    assert.equal(await page.isVisible(DIALOG.open), true);
    assert.deepEqual(opened.errors, []);
  });
}

test('Enter on the dialog as it opens keeps the entry, Esc too; the focus goes back to the row', async (t) => {
  const opened = await withPage(t, openWithData(harness, DATA));
  const { page } = opened;
  await opened.goto('equipment-ledger.html?companyId=c1&siteId=s1');
  const deleteButton = '.desktop-actions [data-action="delete-equipment"] >> nth=0';
  for (const key of ['Enter', 'Escape']) {
    await page.focus(deleteButton);
    await page.keyboard.press('Enter');
    await page.waitForSelector(DIALOG.open);
    await page.keyboard.press(key);
    await page.waitForSelector(DIALOG.open, { state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.action), 'delete-equipment', key);
  }
  // Tab goes round the dialog's two buttons and never reaches the page behind it.
  await page.keyboard.press('Enter');
  await page.waitForSelector(DIALOG.open);
  const focused = [];
  for (let press = 0; press < 3; press += 1) {
    await page.keyboard.press('Tab');
    focused.push(await page.evaluate(() => document.activeElement.dataset.choice ?? document.activeElement.tagName));
  }
  assert.deepEqual(focused, ['delete', 'cancel', 'delete']);
  await page.keyboard.press('Escape');
  assert.ok(Object.keys(await readAllDocs(page)).includes(`${SITE}/equipments/e1`));
  assert.deepEqual(opened.errors, []);
});

test('the dialog deletes what it was opened for, also after another entry was asked about and cancelled', async (t) => {
  const opened = await withPage(
    t,
    openWithData(harness, {
      ...DATA,
      [`${SITE}/equipments/e2`]: { equipmentType: 'transformer', name: '2号変圧器', sortOrder: 1, spec: {} },
    }),
  );
  const { page } = opened;
  await opened.goto('equipment-ledger.html?companyId=c1&siteId=s1');
  await page.click('.desktop-actions [data-action="delete-equipment"] >> nth=0');
  assert.equal(await page.textContent(`${DIALOG.message} b`), '1号変圧器');
  await page.click(DIALOG.answer('cancel'));
  await page.click('.desktop-actions [data-action="delete-equipment"] >> nth=1');
  assert.equal(await page.textContent(`${DIALOG.message} b`), '2号変圧器');
  await page.click(DIALOG.answer('delete'));
  await page.waitForSelector(DIALOG.open, { state: 'detached' });
  await page.waitForFunction(() => document.querySelectorAll('.site-item').length === 1);
  assert.deepEqual(
    Object.keys(await readAllDocs(page)).filter((path) => path.includes('/equipments/')),
    [`${SITE}/equipments/e1`],
  );
  assert.deepEqual(opened.errors, []);
});
