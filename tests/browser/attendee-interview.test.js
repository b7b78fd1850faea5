// The person present (立会者), offered from the month before, and the interview (問診) of
// the notes section: stored, shown again, and reviewed where a question is left 未確認.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs } from '../support/fixtures.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const record = (month) => `${SITE}/monthlyInspections/${month}`;
const section = (id, extra = '') => `inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=${id}${extra}`;
const BASE = { [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 }, [SITE]: { name: '本社', sortOrder: 0 } };

async function open(t, docs, path) {
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...docs }));
  await watchStoreTransactions(opened.context);
  await recordDialogs(opened.page, () => false);
  await opened.goto(path);
  await opened.page.waitForSelector('form:not([hidden])');
  await storeSettled(opened.page);
  return opened;
}

async function leaveToMenu(page) {
  await page.click('form:not([hidden]) [data-save-navigate="menu"]');
  await page.waitForURL(/monthly-inspection-menu\.html/);
}

test('the person present of the month before is offered, never filled in by itself', async (t) => {
  const cases = [
    ['a new month', {}, '前回の立会者「総務 山田」を入れる', ''],
    ['a month with its own', { [record('2026-07')]: { month: '2026-07', sections: { datetime: { attendee: '佐藤' } } } }, null, '佐藤'],
  ];
  for (const [name, docs, offered, shown] of cases) {
    const previous = { [record('2026-06')]: { month: '2026-06', sections: { datetime: { attendee: '総務 山田' } } } };
    const { page } = await open(t, { ...previous, ...docs }, section('datetime'));
    const button = page.locator('#attendee-suggestion');
    assert.equal((await button.isVisible()) ? await button.textContent() : null, offered, name);
    assert.equal(await page.inputValue('#attendee'), shown, name);
    if (!offered) continue;
    await button.click();
    assert.equal(await page.inputValue('#attendee'), '総務 山田');
    assert.equal(await button.isVisible(), false);
    await leaveToMenu(page);
    assert.equal((await readDoc(page, record('2026-07'))).sections.datetime.attendee, '総務 山田');
  }
});

test('the interview is answered はい / いいえ / 未確認, stored with the notes and shown again', async (t) => {
  const { page } = await open(t, {}, section('notes'));
  const checked = () =>
    page.$$eval('#notes-interview input[type="radio"]:checked', (radios) => radios.map((radio) => `${radio.name}=${radio.value}`));
  assert.deepEqual(await checked(), [
    'interview-noise=unconfirmed',
    'interview-outage=unconfirmed',
    'interview-breakerTrip=unconfirmed',
    'interview-changes=unconfirmed',
  ]);
  await page.check('input[name="interview-noise"][value="yes"]');
  for (const key of ['outage', 'breakerTrip']) await page.check(`input[name="interview-${key}"][value="no"]`);
  await page.fill('#interview-other', '  来月 空調を増設  ');
  await leaveToMenu(page);
  assert.deepEqual((await readDoc(page, record('2026-07'))).sections.notes.interview, {
    noise: 'yes',
    outage: 'no',
    breakerTrip: 'no',
    changes: 'unconfirmed',
    other: '来月 空調を増設',
  });
  // The menu's review names the question left 未確認; its link opens the notes on it.
  const finding = page.locator('.inspection-review-link', { hasText: '問診' });
  assert.equal(await finding.locator('.inspection-review-message').textContent(), '記事: 問診が未確認です（設備の増設・変更の予定）');
  await finding.click();
  await page.waitForSelector('form:not([hidden])');
  await storeSettled(page);
  assert.deepEqual(await page.evaluate(() => [document.activeElement.name, document.activeElement.value]), [
    'interview-changes',
    'unconfirmed',
  ]);
  assert.deepEqual((await checked()).slice(0, 2), ['interview-noise=yes', 'interview-outage=no']);
  assert.equal(await page.inputValue('#interview-other'), '来月 空調を増設');
});
