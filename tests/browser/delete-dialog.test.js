// The delete confirmation the customers list and the equipment ledger share: when the
// deletion fails the user is told, the dialog stays open and the entry can be deleted
// once the store works again.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, recordDialogs, waitForDialogs } from '../support/fixtures.js';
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
  test(`${address.split('.')[0]}: a failed deletion is told and the dialog stays open`, async (t) => {
    const opened = await withPage(t, openWithData(harness, DATA));
    const { page } = opened;
    await opened.goto(address);
    await page.click(deleteButton);
    await breakDatabase(page);
    const dialogs = recordDialogs(page);
    await page.click('#delete-confirm-btn');
    await waitForDialogs(page, dialogs, 1);
    await page.waitForFunction(() => !document.getElementById('delete-confirm-btn').disabled);
    assert.deepEqual(dialogs, [['alert', FAILED]]);
    assert.equal(await page.evaluate(() => document.getElementById('delete-modal').classList.contains('open')), true);
    assert.deepEqual(opened.errors, []);
  });
}

test('the dialog deletes what it was opened for, also after another entry was asked about and cancelled', async (t) => {
  const opened = await withPage(t, openWithData(harness, { ...DATA, [`${SITE}/equipments/e2`]: { equipmentType: 'transformer', name: '2号変圧器', sortOrder: 1, spec: {} } }));
  const { page } = opened;
  await opened.goto('equipment-ledger.html?companyId=c1&siteId=s1');
  await page.click('.desktop-actions [data-action="delete-equipment"] >> nth=0');
  assert.equal(await page.textContent('#delete-message b'), '1号変圧器');
  await page.click('#delete-cancel-btn');
  await page.click('.desktop-actions [data-action="delete-equipment"] >> nth=1');
  assert.equal(await page.textContent('#delete-message b'), '2号変圧器');
  await page.click('#delete-confirm-btn');
  await page.waitForFunction(() => !document.getElementById('delete-modal').classList.contains('open'));
  await page.waitForFunction(() => document.querySelectorAll('.site-item').length === 1);
  assert.deepEqual(Object.keys(await readAllDocs(page)).filter((path) => path.includes('/equipments/')), [`${SITE}/equipments/e1`]);
  assert.deepEqual(opened.errors, []);
});
