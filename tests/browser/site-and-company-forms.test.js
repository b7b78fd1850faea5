// The company form and the site form with its autosave, contract inputs, legacy fills,
// contacts editor and return targets.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs, waitForDialogs } from '../support/fixtures.js';
import { messageUnder, windowEndingBelow } from '../support/layout.js';
import { readAllDocs, storeSettled, watchStoreTransactions } from '../support/store.js';
import { quietFor } from '../support/quiet.js';
import { completeSections, reviewedSite } from '../support/review.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const C = `${USER}/companies`;
const COMPANY = { [`${C}/ca`]: { name: '甲電機', sortOrder: 0 } };

// What each form shows once it has read its record: the site form names the company,
// the company form shows the company's name.
const SITE_SHOWN = () => document.getElementById('company-label').textContent !== '';
const COMPANY_SHOWN = () => document.getElementById('company-name').value !== '';

// Opens the page; with `shown`, until it shows what it read and has read the rest of the
// store (a site's equipment), so that input is saved. With `pausedClock` the page's
// clock then stops: its timers fire only as the test moves it on (page.clock.runFor).
async function openPage(t, path, docs, { answer, shown, pausedClock = false } = {}) {
  const opened = await withPage(t, openWithData(harness, docs));
  await watchStoreTransactions(opened.context);
  if (pausedClock) await opened.page.clock.install();
  const dialogs = await recordDialogs(opened.page, answer);
  await opened.goto(path);
  await opened.page.waitForFunction(() => document.readyState === 'complete');
  if (shown) {
    await opened.page.waitForFunction(shown);
    await storeSettled(opened.page);
  }
  if (pausedClock) await opened.page.clock.pauseAt(await opened.page.evaluate(() => Date.now() + 1000));
  return { ...opened, dialogs };
}

const sitesOf = async (page, companyId = 'ca') =>
  Object.entries(await readAllDocs(page))
    .filter(([path]) => new RegExp(`^${C}/${companyId}/sites/[^/]+$`).test(path))
    .map(([path, data]) => ({ id: path.split('/').pop(), ...data }));

const status = (page) =>
  page.evaluate(() => {
    const line = document.getElementById('autosave-status');
    return line.hidden ? '' : line.textContent;
  });

test('the company form creates at the end of the list and hands the flow on to the site form', async (t) => {
  const docs = {
    [`${C}/a`]: { name: 'A', sortOrder: 0 },
    [`${C}/b`]: { name: 'B', sortOrder: 1 },
    [`${C}/c`]: { name: 'C', sortOrder: 5 },
  };
  const opened = await openPage(t, `company-form.html?next=add-site&returnTo=monthly-inspection&month=2025-04&v=${APP_VERSION}`, docs);
  const { page } = opened;
  assert.equal(await page.textContent('#page-title'), '設置者（企業）を追加');
  await page.fill('#company-name', '   ');
  await page.click('#save-btn');
  assert.equal(await page.textContent('#form-error'), '企業名を入力してください。');
  await page.fill('#company-name', ' <i>新</i>会社 ');
  await page.dblclick('#save-btn');
  await page.waitForURL(/site-form\.html/);
  const created = Object.entries(await readAllDocs(page)).filter(([, data]) => data.name === '<i>新</i>会社');
  assert.equal(created.length, 1, 'a double click creates one company');
  const [path, data] = created[0];
  assert.equal(data.sortOrder, 6);
  assert.ok(data.createdAt instanceof Date && data.updatedAt instanceof Date);
  const id = path.split('/').pop();
  assert.equal(new URL(page.url()).search, `?companyId=${id}&returnTo=monthly-inspection&month=2025-04&v=${APP_VERSION}`);
  await page.waitForFunction(() => document.getElementById('company-label').textContent !== '');
  assert.equal(await page.textContent('#company-label'), '設置者: <i>新</i>会社');
  await page.fill('#site-name', '新事業場');
  await page.click('#done-btn');
  await page.waitForURL((url) => url.pathname === '/monthly-inspection.html');
});

test('the company form renames, returns where the flow says and asks only when dirty', async (t) => {
  const opened = await openPage(t, 'company-form.html?id=ca&returnTo=monthly-inspection&month=2025-04', COMPANY, { shown: COMPANY_SHOWN });
  const { page } = opened;
  assert.deepEqual(
    [await page.textContent('#page-title'), await page.inputValue('#company-name'), await page.title()],
    ['設置者（企業）を編集', '甲電機', '設置者（企業）を編集 - 電気保安管理業務　報告書作成ツール'],
  );
  await page.fill('#company-name', '甲電機工業');
  // Enter in the name goes on to 保存, where Enter saves.
  await page.press('#company-name', 'Enter');
  await page.keyboard.press('Enter');
  await page.waitForURL(
    (url) =>
      url.pathname + url.search === `/monthly-inspection.html?month=2025-04&v=${APP_VERSION}` ||
      url.pathname === '/monthly-inspection.html',
  );
  assert.equal((await readDoc(page, `${C}/ca`)).name, '甲電機工業');
  const untouched = await openPage(t, 'company-form.html?id=ca', COMPANY, { shown: COMPANY_SHOWN });
  await untouched.page.click('#cancel-btn');
  await untouched.page.waitForURL(/\/customers\.html$/);
  assert.deepEqual(untouched.dialogs, []);
  const missing = await openPage(t, 'company-form.html?id=nope', COMPANY);
  await missing.page.waitForURL(/\/customers\.html$/);
  assert.deepEqual(missing.dialogs, [['alert', '企業が見つかりません。']]);
});

test('a new site is created by the first named save: URL, heading and status follow', async (t) => {
  const opened = await openPage(
    t,
    `site-form.html?companyId=ca&v=${APP_VERSION}`,
    { ...COMPANY, [`${C}/ca/sites/x`]: { name: 'X', sortOrder: 4 } },
    { shown: SITE_SHOWN },
  );
  const { page } = opened;
  assert.equal(await page.textContent('#page-title'), '事業場を追加');
  assert.equal(await page.getAttribute('#site-transformer-ledger-link', 'href'), '#');
  await page.fill('#site-postal-code', '100');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent !== '保存中…');
  assert.equal(await status(page), '事業場名を入力すると自動保存されます');
  await page.type('#site-name', '新工場');
  assert.equal(await status(page), '保存中…');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  const created = (await sitesOf(page)).find((site) => site.name === '新工場');
  assert.equal(created.sortOrder, 5);
  assert.equal(created.equipmentCapacityKva, null);
  assert.equal(new URL(page.url()).search, `?companyId=ca&v=${APP_VERSION}&siteId=${created.id}`);
  assert.equal(await page.textContent('#page-title'), '事業場を編集');
  assert.equal(await page.title(), '事業場を編集 - 電気保安管理業務　報告書作成ツール');
  assert.equal(
    await page.getAttribute('#site-transformer-ledger-link', 'href'),
    `equipment-ledger.html?companyId=ca&siteId=${created.id}&type=transformer&v=${APP_VERSION}`,
  );
  // Emptying the name of an existing site hides the status and saves nothing further.
  await page.fill('#site-name', '');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent !== '保存中…');
  assert.equal(await status(page), '');
  assert.equal((await sitesOf(page)).find((site) => site.id === created.id).name, '新工場');
});

test('typing fast into a new site form creates exactly one site', async (t) => {
  const opened = await openPage(t, 'site-form.html?companyId=ca', COMPANY, { shown: SITE_SHOWN, pausedClock: true });
  const { page } = opened;
  // Creating takes long: later saves would start while it still runs.
  await page.evaluate(() => {
    const original = FormUtils.nextSortOrder;
    FormUtils.nextSortOrder = (...args) => new Promise((resolve) => setTimeout(resolve, 900)).then(() => original(...args));
  });
  for (const chunk of ['新', '工', '場', 'A', 'B']) {
    await page.type('#site-name', chunk);
    await page.clock.runFor(650);
  }
  await page.clock.resume();
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み', null, { timeout: 10000 });
  // Proves that nothing more happens: no second site appears within the time a creation takes.
  await quietFor('creation');
  const sites = await sitesOf(page);
  assert.equal(sites.length, 1);
  assert.equal(sites[0].name, '新工場AB');
});

test('leaving a new form without a name creates nothing; 完了 without a name stays', async (t) => {
  const opened = await openPage(t, 'site-form.html?companyId=ca', COMPANY, { shown: SITE_SHOWN });
  const { page } = opened;
  await page.fill('#site-phone', '03');
  await page.click('#done-btn');
  assert.equal(await page.textContent('#form-error'), '事業場名を入力してください。');
  assert.equal(await status(page), '事業場名を入力すると自動保存されます');
  await page.click('#cancel-btn');
  await page.waitForURL(/\/customers\.html$/);
  assert.deepEqual(await sitesOf(page), []);
  assert.deepEqual(opened.dialogs, []);
});

test('the confirmation day and year are checked; invalid input saves nothing and says why', async (t) => {
  const site = { [`${C}/ca/sites/s1`]: { name: '本社', sortOrder: 0 } };
  let leave = false;
  const opened = await openPage(
    t,
    'site-form.html?companyId=ca&siteId=s1',
    { ...COMPANY, ...site },
    { answer: (type) => type !== 'confirm' || leave, shown: SITE_SHOWN },
  );
  const { page } = opened;
  const stored = () => readDoc(page, `${C}/ca/sites/s1`);
  const saved = () =>
    page.waitForFunction(() => ['保存済み', '保存に失敗しました'].includes(document.getElementById('autosave-status').textContent));
  await page.fill('#site-confirmed-day', '15.7');
  await saved();
  assert.equal((await stored()).powerCompanyConfirmedDay, 15);
  for (const day of ['0', '32']) {
    await page.fill('#site-confirmed-day', day);
    await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存に失敗しました');
    assert.equal(await page.evaluate(() => document.getElementById('autosave-status').classList.contains('is-error')), true);
    assert.equal(await page.textContent('#form-error'), '確定日（検針日）は1〜31の日付で入力してください。');
    assert.equal((await stored()).powerCompanyConfirmedDay, 15, `day ${day} is not stored`);
  }
  const asked = opened.dialogs.length + 1;
  await page.click('#cancel-btn');
  await waitForDialogs(page, opened.dialogs, asked);
  assert.deepEqual(opened.dialogs.at(-1), ['confirm', '保存に失敗した可能性があります。このまま移動しますか？']);
  assert.match(page.url(), /site-form\.html/);
  await page.fill('#site-confirmed-day', '20');
  await page.selectOption('#site-contract-power-year-display', 'reiwa');
  assert.equal(await page.isVisible('#site-contract-power-era-label'), true);
  assert.deepEqual(
    await page.evaluate(() =>
      ['min', 'max', 'placeholder'].map((a) => document.getElementById('site-contract-power-year').getAttribute(a)),
    ),
    ['1', '50', '例：8'],
  );
  await page.fill('#site-contract-power-year', '8');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.deepEqual([(await stored()).contractPowerConfirmedYear, (await stored()).contractPowerYearDisplay], [2026, 'reiwa']);
  await page.selectOption('#site-contract-power-year-display', 'western');
  assert.equal(await page.inputValue('#site-contract-power-year'), '2026');
  await page.selectOption('#site-contract-power-year-display', 'reiwa');
  assert.equal(await page.inputValue('#site-contract-power-year'), '8');
  await page.fill('#site-contract-power-year', '51');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存に失敗しました');
  assert.equal(await page.textContent('#form-error'), '契約電力確定年は令和1〜50年で入力してください。');
  await page.selectOption('#site-contract-power-year-display', 'western');
  assert.equal(await page.inputValue('#site-contract-power-year'), '', 'a year out of the old range is cleared');
  await page.fill('#site-contract-power-year', '2018');
  await page.waitForFunction(
    () => document.getElementById('form-error').textContent === '契約電力確定年は2019〜2099年で入力してください。',
  );
  await page.fill('#site-contract-power-year', '');
  await page.fill('#site-postal-code', '12a-4567');
  await page.waitForFunction(() => document.getElementById('form-error').textContent === '郵便番号は数字とハイフンで入力してください。');
  assert.equal((await stored()).postalCode, '', 'the postal code with a letter is not stored');
  await page.fill('#site-postal-code', '123-4567');
  await saved();
  assert.deepEqual(
    [(await stored()).postalCode, (await stored()).contractPowerConfirmedYear, await page.isHidden('#form-error')],
    ['123-4567', null, true],
  );
  await page.click('#site-lookup-address-btn');
  await page.waitForFunction(
    () =>
      document.getElementById('site-postal-lookup-message').textContent ===
      '体験版では住所の自動検索はできません。住所を手入力してください。',
  );
  leave = true;
});

test('legacy contract values, confirmation date and address fill the form; the first change stores them', async (t) => {
  const docs = {
    ...COMPANY,
    [`${C}/ca/sites/s1`]: {
      name: '旧事業場',
      sortOrder: 0,
      address: '横浜市中区1-1',
      powerCompanyConfirmedDate: '2024-03-20',
      contactName: '佐藤',
    },
    [`${C}/ca/sites/s1/equipments/m`]: {
      equipmentType: 'energy_meter',
      name: '電力量計',
      spec: {
        multiplier: 1,
        contractPower: 60,
        contractPowerConfirmedYear: 2026,
        contractPowerConfirmedMonth: 4,
        contractPowerYearDisplay: 'reiwa',
      },
    },
    [`${C}/ca/sites/s1/equipments/t1`]: { equipmentType: 'transformer', name: 'T1', spec: { capacity: 100 } },
    [`${C}/ca/sites/s1/equipments/t2`]: { equipmentType: 'transformer', name: 'T2', spec: { capacity: '50', capacityUnit: 'kW' } },
  };
  const opened = await openPage(
    t,
    'site-form.html?companyId=ca&siteId=s1&returnTo=monthly-inspection&month=2026-05#inspection-info',
    docs,
    { shown: SITE_SHOWN },
  );
  const { page } = opened;
  const shown = await page.evaluate(() =>
    [
      'site-address-prefecture-city',
      'site-multiplier',
      'site-contract-power',
      'site-contract-power-year',
      'site-contract-power-month',
      'site-contract-power-year-display',
      'site-confirmed-day',
    ].map((id) => document.getElementById(id).value),
  );
  assert.deepEqual(shown, ['横浜市中区1-1', '1', '60', '8', '4', 'reiwa', '20']);
  assert.equal(await page.textContent('#site-equipment-capacity-kva-display'), '150 kVA');
  assert.equal(await page.inputValue('.site-contact-card [data-field="name"]'), '佐藤');
  assert.equal(await page.isChecked('.site-contact-card [data-field="primary"]'), true);
  // The page scrolls smoothly to 点検情報 once it has filled the form.
  await page.waitForFunction(() => Math.abs(document.getElementById('inspection-info').getBoundingClientRect().top) < 80);
  assert.ok(
    await page.evaluate(() => Math.abs(document.getElementById('inspection-info').getBoundingClientRect().top) < 80),
    'scrolled to 点検情報',
  );
  await page.check('input[name="site-monthly-month"][value="4"]');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  const stored = await readDoc(page, `${C}/ca/sites/s1`);
  assert.deepEqual(
    [
      stored.multiplier,
      stored.contractPower,
      stored.contractPowerConfirmedYear,
      stored.contractPowerConfirmedMonth,
      stored.contractPowerYearDisplay,
    ],
    [1, 60, 2026, 4, 'reiwa'],
  );
  assert.deepEqual(
    [stored.addressPrefectureCity, stored.address, stored.powerCompanyConfirmedDay, stored.powerCompanyConfirmedDate],
    ['横浜市中区1-1', '横浜市中区1-1', 20, undefined],
  );
  assert.deepEqual(stored.contacts, [{ name: '佐藤', title: '', phone: '', isPrimary: true }]);
  assert.equal(stored.contactName, '佐藤');
  assert.deepEqual((await readDoc(page, `${C}/ca/sites/s1/equipments/m`)).spec, {}, 'the site holds the values now');
  assert.deepEqual(stored.monthlyInspectionMonths, [4]);
  assert.equal(stored.equipmentCapacityKva, 150);
  await page.click('#done-btn');
  await page.waitForURL(
    (url) =>
      url.pathname + url.search === `/monthly-inspection.html?month=2026-05&v=${APP_VERSION}` || url.search.includes('month=2026-05'),
  );
});

test('the confirmation date of an older site is shown as the day, and clearing the day clears it', async (t) => {
  const docs = { ...COMPANY, [`${C}/ca/sites/s1`]: { name: 'A', sortOrder: 0, multiplier: 2, powerCompanyConfirmedDate: '2024-03-20' } };
  const opened = await openPage(t, 'site-form.html?companyId=ca&siteId=s1', docs, { shown: SITE_SHOWN });
  const { page } = opened;
  assert.equal(await page.inputValue('#site-confirmed-day'), '20');
  await page.fill('#site-confirmed-day', '');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.equal((await readDoc(page, `${C}/ca/sites/s1`)).powerCompanyConfirmedDate, undefined);
  await page.reload();
  await page.waitForFunction(SITE_SHOWN);
  await storeSettled(page);
  assert.equal(await page.inputValue('#site-confirmed-day'), '');
});

test('the contacts editor keeps one primary and drops nameless contacts', async (t) => {
  const opened = await openPage(t, 'site-form.html?companyId=ca', COMPANY, { shown: SITE_SHOWN });
  const { page } = opened;
  const cards = () =>
    page.$$eval('.site-contact-card', (nodes) =>
      nodes.map((card) => [card.querySelector('[data-field="name"]').value, card.querySelector('[data-field="primary"]').checked]),
    );
  assert.equal(await page.textContent('#site-contacts-empty'), '担当者は登録されていません。');
  await page.fill('#site-name', '事業場');
  await page.click('#site-contact-add-btn');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.field), 'name');
  assert.deepEqual(
    await page.evaluate(() =>
      [...document.querySelectorAll('.site-contact-card button[data-action^="contact-"]')].slice(0, 2).map((b) => b.disabled),
    ),
    [true, true],
  );
  await page.keyboard.type('<b>山田</b>');
  await page.click('#site-contact-add-btn');
  await page.keyboard.type('鈴木');
  await page.click('#site-contact-add-btn');
  await page.keyboard.type('田中');
  assert.deepEqual(await cards(), [
    ['<b>山田</b>', true],
    ['鈴木', false],
    ['田中', false],
  ]);
  await page.check('.site-contact-card >> nth=1 >> [data-field="primary"]');
  await page.click('.site-contact-card >> nth=1 >> [data-action="contact-remove"]');
  assert.deepEqual(
    await cards(),
    [
      ['<b>山田</b>', true],
      ['田中', false],
    ],
    'removing the primary makes the first primary',
  );
  await page.click('.site-contact-card >> nth=1 >> [data-action="contact-up"]');
  assert.deepEqual(await cards(), [
    ['田中', false],
    ['<b>山田</b>', true],
  ]);
  await page.click('#site-contact-add-btn');
  await page.check('.site-contact-card >> nth=2 >> [data-field="primary"]');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  let stored = (await sitesOf(page))[0];
  assert.deepEqual(
    stored.contacts,
    [
      { name: '田中', title: '', phone: '', isPrimary: true },
      { name: '<b>山田</b>', title: '', phone: '', isPrimary: false },
    ],
    'a primary radio on a nameless card makes the first named contact primary',
  );
  assert.equal(stored.contactName, '田中');
  assert.equal((await cards()).length, 3, 'the nameless card stays on screen while editing');
  assert.equal(await page.locator('.site-contact-card b').count(), 0);
  await page.click('#done-btn');
  await page.waitForURL(/\/customers\.html$/);
  stored = (await sitesOf(page))[0];
  assert.equal(stored.contacts.length, 2);
});

test('every return target of the site form', async (t) => {
  const docs = { ...COMPANY, [`${C}/ca/sites/s1`]: { name: '本社', sortOrder: 0 } };
  const cases = [
    ['', '/customers.html'],
    ['&returnTo=print&month=2026-07', `/monthly-report-print.html?companyId=ca&siteId=s1&month=2026-07&v=${APP_VERSION}`],
    [
      '&returnTo=inspection&month=2026-07',
      `/inspection-section.html?companyId=ca&siteId=s1&month=2026-07&section=transformer&v=${APP_VERSION}`,
    ],
    [
      '&returnTo=inspection&section=points&month=2026-07',
      `/inspection-section.html?companyId=ca&siteId=s1&month=2026-07&section=points&v=${APP_VERSION}`,
    ],
    ['&returnTo=monthly-inspection&month=2026-07', `/monthly-inspection.html?month=2026-07&v=${APP_VERSION}`],
  ];
  for (const [extra, target] of cases) {
    const opened = await openPage(t, `site-form.html?companyId=ca&siteId=s1${extra}`, docs, { shown: SITE_SHOWN });
    const request = opened.page.waitForRequest((r) => r.isNavigationRequest() && !r.url().includes('site-form.html'));
    await opened.page.click('#back-link');
    const url = new URL((await request).url());
    assert.equal(url.pathname + url.search, target, extra);
  }
  const missing = await openPage(t, 'site-form.html', docs);
  await missing.page.waitForURL(/\/customers\.html$/);
  assert.deepEqual(missing.dialogs, [['alert', '企業が指定されていません。']]);
});

const SITE = {
  ...COMPANY,
  [`${C}/ca/sites/s1`]: { name: '本社', sortOrder: 0 },
  [`${C}/ca/sites/s1/equipments/t1`]: { equipmentType: 'transformer', name: 'T1', spec: { capacity: 100 } },
};
const statusIs = (page, text) =>
  page.waitForFunction((expected) => document.getElementById('autosave-status').textContent === expected, text);

// The site form on site s1, once loading has finished (the transformer total is its last step).
async function openSite(t, docs = SITE) {
  const opened = await openPage(t, 'site-form.html?companyId=ca&siteId=s1', docs);
  await opened.page.waitForFunction(() => document.getElementById('site-equipment-capacity-kva-display').textContent === '100 kVA');
  return opened;
}

test('戻る and 完了 stay in place while the status line shows 保存中… and 保存済み', async (t) => {
  const opened = await openSite(t);
  const { page } = opened;
  await page.evaluate(() => {
    window.buttonBoxes = () =>
      ['cancel-btn', 'done-btn'].map((id) => {
        const box = document.getElementById(id).getBoundingClientRect();
        return [box.left + window.scrollX, box.top + window.scrollY, box.width, box.height];
      });
  });
  const idle = await page.evaluate(() => window.buttonBoxes());
  // Typing and measuring in one step: the status line appears with the first input.
  const saving = await page.evaluate(() => {
    const phone = document.getElementById('site-phone');
    phone.value = '03-1234-5678';
    phone.dispatchEvent(new Event('input', { bubbles: true }));
    return [document.getElementById('autosave-status').textContent, window.buttonBoxes()];
  });
  assert.deepEqual(saving, ['保存中…', idle]);
  await statusIs(page, '保存済み');
  assert.deepEqual(await page.evaluate(() => window.buttonBoxes()), idle);
});

test('a value that stops the save is marked on its field, with its message beside it, until it is corrected', async (t) => {
  const opened = await openSite(t);
  const { page } = opened;
  const mark = (id) =>
    page.evaluate((fieldId) => {
      const field = document.getElementById(fieldId);
      const note = document.getElementById((field.getAttribute('aria-describedby') || '').split(' ')[0]);
      const shown = Boolean(note && note.checkVisibility());
      const gap = shown ? note.getBoundingClientRect().top - field.getBoundingClientRect().bottom : NaN;
      return {
        invalid: field.getAttribute('aria-invalid'),
        red: getComputedStyle(field).borderTopColor === 'rgb(198, 40, 40)',
        message: shown ? note.textContent : '',
        underField: shown && gap >= 0 && gap < 40,
      };
    }, id);
  const cases = [
    // field, year display, wrong value, its message, the correction, stored field and value
    ['site-confirmed-day', null, '32', '確定日（検針日）は1〜31の日付で入力してください。', '31', 'powerCompanyConfirmedDay', 31],
    ['site-confirmed-day', null, '-', '確定日（検針日）は1〜31の日付で入力してください。', '5', 'powerCompanyConfirmedDay', 5],
    [
      'site-contract-power-year',
      null,
      '2018',
      '契約電力確定年は2019〜2099年で入力してください。',
      '2026',
      'contractPowerConfirmedYear',
      2026,
    ],
    ['site-contract-power-year', 'reiwa', '51', '契約電力確定年は令和1〜50年で入力してください。', '7', 'contractPowerConfirmedYear', 2025],
    ['site-postal-code', null, '12a-4567', '郵便番号は数字とハイフンで入力してください。', '123-4567', 'postalCode', '123-4567'],
    // 完了 with no name stops leaving rather than a save, and is marked the same way.
    ['site-name', null, '', '事業場名を入力してください。', '本社2', 'name', '本社2'],
  ];
  for (const [field, yearDisplay, wrong, message, right, key, stored] of cases) {
    const label = `${field} ${JSON.stringify(wrong)}`;
    if (yearDisplay) await page.selectOption('#site-contract-power-year-display', yearDisplay);
    await page.fill(`#${field}`, '');
    await page.type(`#${field}`, wrong);
    if (field === 'site-name') await page.click('#done-btn');
    else await statusIs(page, '保存に失敗しました');
    assert.deepEqual(await mark(field), { invalid: 'true', red: true, message, underField: true }, label);
    assert.equal(await page.textContent('#form-error'), message, label);
    await page.fill(`#${field}`, right);
    await statusIs(page, '保存済み');
    assert.deepEqual(await mark(field), { invalid: null, red: false, message: '', underField: false }, label);
    assert.equal((await readDoc(page, `${C}/ca/sites/s1`))[key], stored, label);
  }
});

test('moving, deleting and choosing contacts is input: saved, asked about on leaving, focus kept on the card', async (t) => {
  const contacts = ['青木', '井上', '上田'].map((name, index) => ({ name, title: '', phone: '', isPrimary: index === 0 }));
  const opened = await openSite(t, { ...SITE, [`${C}/ca/sites/s1`]: { name: '本社', sortOrder: 0, contacts } });
  const { page } = opened;
  // Each save waits until the test lets it through, so the form is seen with its input unsaved.
  await page.evaluate(() => {
    const original = FormUtils.equipmentsCollection;
    window.heldSaves = [];
    FormUtils.equipmentsCollection = (...args) => ({
      get: () => new Promise((resolve) => window.heldSaves.push(resolve)).then(() => original(...args).get()),
    });
  });
  const asksOnLeaving = () =>
    page.evaluate(() => {
      const leaving = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(leaving);
      return leaving.defaultPrevented;
    });
  const focused = () =>
    page.evaluate(() => {
      const node = document.activeElement;
      const card = node.closest('.site-contact-card');
      return card ? [Number(card.dataset.index), node.dataset.action || node.dataset.field] : node.id || node.tagName;
    });
  const cases = [
    // card, its control, stored names afterwards (* primary), focus afterwards
    [1, '[data-field="primary"]', ['青木', '井上*', '上田'], [1, 'primary']],
    [2, '[data-action="contact-up"]', ['青木', '上田', '井上*'], [1, 'contact-up']],
    [1, '[data-action="contact-up"]', ['上田', '青木', '井上*'], [0, 'contact-down']],
    [1, '[data-action="contact-down"]', ['上田', '井上*', '青木'], [2, 'contact-up']],
    [0, '[data-action="contact-remove"]', ['井上*', '青木'], [0, 'contact-remove']],
    [1, '[data-action="contact-remove"]', ['井上*'], 'site-contact-add-btn'],
    [0, '[data-action="contact-remove"]', [], 'site-contact-add-btn'],
  ];
  for (const [card, control, names, focus] of cases) {
    const label = `${control} of card ${card}`;
    await page.click(`.site-contact-card >> nth=${card} >> ${control}`);
    assert.deepEqual(await focused(), focus, label);
    assert.equal(await asksOnLeaving(), true, label);
    await page.waitForFunction(() => window.heldSaves.length > 0);
    await page.evaluate(() => window.heldSaves.shift()());
    await statusIs(page, '保存済み');
    const site = await readDoc(page, `${C}/ca/sites/s1`);
    assert.deepEqual(
      site.contacts.map((contact) => contact.name + (contact.isPrimary ? '*' : '')),
      names,
      label,
    );
  }
});

test('毎月 ticks the twelve months, saved like typed input; the other intervals leave the months to the user', async (t) => {
  const opened = await openSite(t, { ...SITE, [`${C}/ca/sites/s1`]: { name: '本社', sortOrder: 0, monthlyInspectionMonths: [1, 7] } });
  const { page } = opened;
  const ticked = () => page.$$eval('input[name="site-monthly-month"]:checked', (boxes) => boxes.map((box) => Number(box.value)));
  const every = Array.from({ length: 12 }, (_, index) => index + 1);
  const cases = [
    // interval chosen, months ticked and stored afterwards
    ['quarterly', [1, 7]],
    ['monthly', every],
    ['bimonthly', every],
  ];
  for (const [interval, months] of cases) {
    await page.selectOption('#site-inspection-interval', interval);
    assert.deepEqual(await ticked(), months, interval);
    await statusIs(page, '保存済み');
    const site = await readDoc(page, `${C}/ca/sites/s1`);
    assert.deepEqual([site.inspectionInterval, site.monthlyInspectionMonths], [interval, months], interval);
  }
});

test('the annual inspection month, the outage cycle and the insulation monitor are kept and shown again', async (t) => {
  const path = `${C}/ca/sites/s1`;
  const opened = await openSite(t, { ...SITE, [path]: { name: '本社', sortOrder: 0 } });
  const { page } = opened;
  // A site saved before these were asked: every year with the outage, no monitor.
  assert.deepEqual(
    [await page.inputValue('#site-annual-outage-cycle'), await page.isChecked('#site-has-insulation-monitor')],
    ['every_year', false],
  );
  await page.selectOption('#site-annual-inspection-month', '11');
  await page.selectOption('#site-annual-outage-cycle', 'every_third_year');
  await page.check('#site-has-insulation-monitor');
  await statusIs(page, '保存済み');
  const site = await readDoc(page, path);
  assert.deepEqual([site.annualInspectionMonth, site.annualOutageCycle, site.hasInsulationMonitor], [11, 'every_third_year', true]);
  await page.reload();
  await page.waitForFunction(SITE_SHOWN);
  assert.deepEqual(
    [
      await page.inputValue('#site-annual-inspection-month'),
      await page.inputValue('#site-annual-outage-cycle'),
      await page.isChecked('#site-has-insulation-monitor'),
    ],
    ['11', 'every_third_year', true],
  );
});

test('the address search answers right under its button, brought into view', async (t) => {
  const opened = await openSite(t);
  const { page } = opened;
  await page.fill('#site-postal-code', '123');
  await windowEndingBelow(page, '#site-lookup-address-btn');
  await page.click('#site-lookup-address-btn');
  await page.waitForFunction(() => document.getElementById('site-postal-lookup-message').textContent !== '');
  assert.deepEqual(await messageUnder(page, '#site-lookup-address-btn', '#site-postal-lookup-message'), {
    text: '郵便番号は7桁で入力してください。',
    inView: true,
    underControl: true,
  });
  assert.equal(await page.isHidden('#form-error'), true);
});

test('opened with Enter from the customers list and left untouched, the site form writes nothing', async (t) => {
  const docs = { ...COMPANY, [`${C}/ca/sites/s1`]: { name: '本社', sortOrder: 0, multiplier: 1 } };
  const opened = await withPage(t, openWithData(harness, docs));
  const { page } = opened;
  await watchStoreTransactions(opened.context);
  const before = await readAllDocs(page);
  for (const leave of ['#back-link', '#cancel-btn', '#done-btn']) {
    await opened.goto('customers.html');
    await page.locator('[data-action="edit-site"]:visible').first().focus();
    await page.keyboard.press('Enter');
    await page.waitForURL(/site-form\.html/);
    await page.waitForFunction(
      () =>
        document.getElementById('site-equipment-capacity-kva-display').textContent === '—' &&
        document.getElementById('site-name').value === '本社',
    );
    await storeSettled(page);
    await page.click(leave);
    await page.waitForURL(/customers\.html/);
    assert.deepEqual(await readAllDocs(page), before, leave);
  }
  assert.deepEqual(opened.errors, []);
});

// Each contract value the report prints, held by an older energy meter's spec alone while
// the site holds another of its own: [value, the site's own, the meter's spec, the form's
// input, what it shows, its meter line, the report's slot, printed from the meter, a value
// typed instead, printed then].
const CONTRACT_CASES = [
  [
    '確定日',
    { contractPower: 50 },
    { powerCompanyConfirmedDay: 15 },
    'site-confirmed-day',
    '15',
    '電力量計の値: 15',
    'meterReadingDay',
    '7月15日',
    '20',
    '7月20日',
  ],
  [
    '確定日 (a date)',
    { contractPower: 50 },
    { powerCompanyConfirmedDate: '2024-03-18' },
    'site-confirmed-day',
    '18',
    '電力量計の値: 18',
    'meterReadingDay',
    '7月18日',
    '20',
    '7月20日',
  ],
  [
    '乗率',
    { contractPower: 50 },
    { multiplier: 1000 },
    'site-multiplier',
    '1000',
    '電力量計の値: 1000',
    'demandConfirmed',
    '80',
    '500',
    '40',
  ],
  [
    '契約電力',
    { contractEquipmentPowerKw: 70 },
    { contractPower: 120 },
    'site-contract-power',
    '120',
    '電力量計の値: 120',
    'contractPowerRepeat',
    '120',
    '90',
    '90',
  ],
  [
    '契約設備電力',
    { contractPower: 50 },
    { contractEquipmentPowerKw: 60 },
    'site-contract-equipment-power',
    '60',
    '電力量計の値: 60',
    'contractPower',
    '60',
    '75',
    '75',
  ],
  [
    '確定年月',
    { contractPower: 50 },
    { contractPowerConfirmedYear: 2026, contractPowerConfirmedMonth: 4 },
    'site-contract-power-year',
    '2026',
    '電力量計の値: 2026年4月',
    'contractPowerLabel',
    "（'26.4）",
    '2025',
    "（'25.4）",
  ],
];

// The line beside each input that says the meter's value, and the inputs of the site's own.
const CONTRACT_LINE_OF = {
  'site-confirmed-day': 'site-confirmed-day-meter',
  'site-multiplier': 'site-multiplier-meter',
  'site-contract-power': 'site-contract-power-meter',
  'site-contract-equipment-power': 'site-contract-equipment-power-meter',
  'site-contract-power-year': 'site-contract-power-date-meter',
};
const OWN_INPUT_OF = { contractPower: 'site-contract-power', contractEquipmentPowerKw: 'site-contract-equipment-power' };

test("each contract value the form shows is the one that prints, the meter's said to be; changing or clearing it changes the report", async (t) => {
  const REPORT = 'monthly-report-print.html?companyId=ca&siteId=s1&month=2026-07';
  const printed = async (page, slot) => {
    await page.goto(harness.url(REPORT));
    await page.waitForFunction(() => document.querySelector('[data-field="companySiteLine"]')?.textContent.includes('本社'));
    return page.textContent(`[data-field="${slot}"]`);
  };
  const openForm = async (page) => {
    await page.goto(harness.url('site-form.html?companyId=ca&siteId=s1'));
    await page.waitForFunction(SITE_SHOWN);
    await storeSettled(page);
  };
  for (const [name, own, meterSpec, input, shown, line, slot, fromMeter, typed, printedTyped] of CONTRACT_CASES) {
    const opened = await withPage(
      t,
      openWithData(harness, {
        ...COMPANY,
        [`${C}/ca/sites/s1`]: { name: '本社', sortOrder: 0, ...own },
        [`${C}/ca/sites/s1/equipments/m`]: { equipmentType: 'energy_meter', name: '電力量計', sortOrder: 0, spec: meterSpec },
        [`${C}/ca/sites/s1/monthlyInspections/2026-07`]: {
          month: '2026-07',
          status: 'in_progress',
          sections: { meterReading: { thisTime: { readingMonth: 7, confirmed: { demand: '0.08' } } } },
        },
      }),
    );
    await watchStoreTransactions(opened.context);
    const { page } = opened;
    assert.equal(await printed(page, slot), fromMeter, name);
    await openForm(page);
    const lines = () =>
      page.$$eval('.contract-meter-value', (nodes) => nodes.filter((node) => !node.hidden).map((node) => [node.id, node.textContent]));
    assert.equal(await page.inputValue(`#${input}`), shown, name);
    assert.deepEqual(await lines(), [[CONTRACT_LINE_OF[input], line]], name);
    const [ownField] = Object.keys(own);
    assert.equal(await page.inputValue(`#${OWN_INPUT_OF[ownField]}`), String(own[ownField]), `${name}: the site's own value`);

    await page.fill(`#${input}`, typed);
    assert.deepEqual(await lines(), [], `${name}: typed over`);
    await statusIs(page, '保存済み');
    assert.equal(await printed(page, slot), printedTyped, name);
    await openForm(page);
    assert.deepEqual([await page.inputValue(`#${input}`), await lines()], [typed, []], name);
    await page.fill(`#${input}`, '');
    await statusIs(page, '保存済み');
    assert.equal(await printed(page, slot), '', `${name}: cleared`);
    assert.deepEqual(opened.errors, [], name);
  }
});

test("the site's leakage management value is kept as numeric text and is the one the review judges by", async (t) => {
  const month = '2026-07';
  const sections = completeSections();
  sections.transformer.entries.t1.ig = '45';
  const opened = await withPage(
    t,
    openWithData(harness, { ...reviewedSite({ month, sections }), [USER]: { inspectorInfo: { leakageLimitMa: '40' } } }),
  );
  await watchStoreTransactions(opened.context);
  const { page } = opened;
  const menuFindings = async () => {
    await page.goto(harness.url(`monthly-inspection-menu.html?companyId=c1&siteId=s1&month=${month}`));
    await page.waitForFunction(() => document.getElementById('review-heading').textContent !== '');
    return page.$$eval('#review-list .inspection-review-message', (items) => items.map((item) => item.textContent));
  };
  assert.deepEqual(await menuFindings(), ['変圧器「電灯 1φ」: 漏れ電流 45 mA が管理値 40 mA（点検者情報）を超えています']);

  await page.goto(harness.url('site-form.html?companyId=c1&siteId=s1'));
  await page.waitForFunction(SITE_SHOWN);
  await storeSettled(page);
  assert.equal(
    await page.textContent('#site-leakage-limit-note'),
    '変圧器のB種接地線の漏れ電流（Io・Igr）が、この値を超えると点検の確認で「要確認」になります。空欄のときは点検者情報の既定値 40 mA です。',
  );
  await page.fill('#site-leakage-limit', '0');
  await statusIs(page, '保存に失敗しました');
  assert.equal(await page.textContent('#site-leakage-limit-error'), '漏れ電流管理値は 0 より大きい数（mA）で入力してください。');
  await page.fill('#site-leakage-limit', ' 60 ');
  await statusIs(page, '保存済み');
  assert.equal((await readDoc(page, `${USER}/companies/c1/sites/s1`)).leakageLimitMa, '60');
  assert.deepEqual(await menuFindings(), []);
  assert.deepEqual(opened.errors, []);
});
