// The inspection menu of one site and month: progress, section markers, the review's
// findings and their links, completion.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG, USER, openWithData, readDoc, recordDialogs, waitForDialogs } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { completeSections, reviewedSite, spoiledSections } from '../support/review.js';
import { breakDatabase, readAllDocs, storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const BASE = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '<i>本社</i>', sortOrder: 0 },
};
const MENU = 'monthly-inspection-menu.html?companyId=c1&siteId=s1&month=2026-07';

async function openMenu(t, docs = {}, query = MENU, answer) {
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...docs }));
  const dialogs = await recordDialogs(opened.page, answer);
  await opened.goto(query);
  return { ...opened, dialogs };
}

const menuState = (page) =>
  page.evaluate(() => ({
    progress: document.getElementById('inspection-status-note').textContent,
    buttons: [...document.querySelectorAll('#section-menu .menu-btn')].map((link) => [
      link.querySelector('.menu-btn-label').textContent,
      link.querySelector('.menu-btn-status')?.textContent ?? null,
      link.querySelector('.menu-btn-status')?.classList.contains('saved') ?? null,
    ]),
    complete: [document.getElementById('complete-btn').disabled, document.getElementById('complete-btn').textContent],
    context: document.getElementById('context-label').textContent,
    title: document.title,
  }));

test('a month without a record shows 未 everywhere and completing creates a completed record', async (t) => {
  const opened = await openMenu(t);
  const { page } = opened;
  await page.waitForFunction(() => document.getElementById('inspection-status-note').textContent !== '');
  const state = await menuState(page);
  assert.equal(state.progress, '進捗: [未]');
  assert.deepEqual(state.buttons, [
    ['点検日時・天候', '未', false],
    ['検針', '未', false],
    ['高圧受電盤', '未', false],
    ['変圧器', '未', false],
    ['点検箇所', '未', false],
    ['記事', '未', false],
    ['過去の記録', null, null],
  ]);
  assert.deepEqual(state.complete, [false, '今月の点検を完了']);
  assert.equal(state.context, '2026年7月 / テスト電機 <i>本社</i>');
  assert.equal(state.title, '月次点検 - <i>本社</i> - 電気保安管理業務　報告書作成ツール');
  const hrefs = await page.$$eval('#section-menu .menu-btn', (links) => links.map((link) => link.getAttribute('href')));
  assert.equal(hrefs[6], `inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=history&v=${APP_VERSION}`);
  assert.equal(
    await page.getAttribute('#print-report-btn', 'href'),
    `monthly-report-print.html?companyId=c1&siteId=s1&month=2026-07&v=${APP_VERSION}`,
  );

  // Nothing entered: the question names the first five of the review's six findings.
  await page.click('#complete-btn');
  await page.waitForFunction(() => document.getElementById('complete-btn').textContent === '今月の点検は完了済みです');
  assert.deepEqual(opened.dialogs, [
    [
      'confirm',
      [
        '確認が必要な項目が 7 件あります。このまま完了にしますか？',
        '',
        '・点検日時・天候: 点検日が入力されていません',
        '・点検日時・天候: 点検時刻（時・分）が入力されていません',
        '・点検日時・天候: 天候が選ばれていません',
        '・検針: 確定(検針)値の電力量が入力されていません',
        '・検針: 確定(検針)値のデマンドが入力されていません',
        'ほか 2 件',
      ].join('\n'),
    ],
    ['alert', '今月の点検を完了として記録しました。'],
  ]);
  const record = await readDoc(page, `${SITE}/monthlyInspections/2026-07`);
  assert.deepEqual(
    [record.status, record.month, record.completedAt instanceof Date, record.createdAt instanceof Date, 'sections' in record],
    ['completed', '2026-07', true, true, false],
  );
  const after = await menuState(page);
  assert.equal(after.progress, '進捗: [済]');
  assert.deepEqual(after.complete, [true, '今月の点検は完了済みです']);
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
});

test('saved sections show 済, even with empty entries, and cancelling completion writes nothing', async (t) => {
  const record = {
    month: '2026-07',
    status: 'in_progress',
    scheduledDate: '2026-07-09',
    sections: { points: {}, notes: { body: '' }, hvPanel: null },
  };
  const opened = await openMenu(t, { [`${SITE}/monthlyInspections/2026-07`]: record }, MENU, (type) => type !== 'confirm');
  const { page } = opened;
  await page.waitForFunction(() => document.getElementById('inspection-status-note').textContent !== '');
  const state = await menuState(page);
  assert.equal(state.progress, '進捗: [入力中]');
  assert.deepEqual(
    state.buttons.map(([, marker]) => marker),
    ['未', '未', '未', '未', '済', '済', null],
  );
  await page.click('#complete-btn');
  await waitForDialogs(page, opened.dialogs, 1);
  // A write following the answer would already be under way, and the store reads after it.
  const stored = await readDoc(page, `${SITE}/monthlyInspections/2026-07`);
  assert.equal(stored.status, 'in_progress');
  assert.equal(await page.isDisabled('#complete-btn'), false);
});

test('completing by the keyboard: the program asks and tells, then the focus is on the report', async (t) => {
  const opened = await openMenu(t, {}, MENU, () => null);
  const { page } = opened;
  await page.waitForFunction(() => document.getElementById('inspection-status-note').textContent !== '');
  await page.focus('#complete-btn');
  const dialogShown = () =>
    page.waitForSelector(DIALOG.open).then(() =>
      page.evaluate(
        (css) => ({
          title: document.querySelector(css.title).textContent,
          buttons: Array.from(document.querySelectorAll(css.buttons), (button) => button.textContent),
          focused: document.activeElement.textContent,
        }),
        { title: DIALOG.title, buttons: DIALOG.buttons },
      ),
    );
  await page.keyboard.press('Enter');
  assert.deepEqual(await dialogShown(), { title: 'ベルモラ電気管理 体験版', buttons: ['キャンセル', '完了にする'], focused: '完了にする' });
  await page.keyboard.press('Enter');
  await page.waitForFunction((css) => document.querySelector(css)?.textContent === '今月の点検を完了として記録しました。', DIALOG.message);
  assert.deepEqual(await dialogShown(), { title: 'ベルモラ電気管理 体験版', buttons: ['閉じる'], focused: '閉じる' });
  await page.keyboard.press('Enter');
  await page.waitForSelector(DIALOG.open, { state: 'detached' });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'print-report-btn', 'the disabled button keeps no focus');
  assert.equal(await page.isDisabled('#complete-btn'), true);
  await page.keyboard.press('Shift+Tab');
  assert.equal(
    await page.evaluate(() => document.activeElement.closest('#review-panel, #section-menu, #findings-panel') !== null),
    true,
    'Tab goes on from there',
  );
  assert.deepEqual(
    opened.dialogs.map(([kind]) => kind),
    ['confirm', 'alert'],
  );
  assert.equal((await readDoc(page, `${SITE}/monthlyInspections/2026-07`)).status, 'completed');
});

test('a completion that cannot be written is reported and the button comes back', async (t) => {
  const opened = await openMenu(t);
  const { page } = opened;
  await page.waitForFunction(() => document.getElementById('inspection-status-note').textContent !== '');
  await breakDatabase(page);
  await page.click('#complete-btn');
  await page.waitForFunction(() => !document.getElementById('complete-btn').disabled);
  assert.deepEqual(
    opened.dialogs.map(([, message]) => message.split('\n')[0]),
    ['確認が必要な項目が 7 件あります。このまま完了にしますか？', '完了の記録に失敗しました。'],
  );
  assert.equal((await menuState(page)).progress, '進捗: [未]');
});

test('missing ids, company or site lead back to the monthly list with a message', async (t) => {
  const cases = [
    ['monthly-inspection-menu.html?month=2026-05', BASE, '事業場が指定されていません。'],
    [MENU, { [SITE]: BASE[SITE] }, '企業が見つかりません。'],
    [MENU, { [`${USER}/companies/c1`]: BASE[`${USER}/companies/c1`] }, '事業場が見つかりません。'],
  ];
  for (const [query, docs, message] of cases) {
    const opened = await withPage(t, openWithData(harness, docs));
    const dialogs = await recordDialogs(opened.page);
    const listRequest = opened.page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-inspection.html');
    await opened.goto(query);
    assert.match((await listRequest).url(), /\/monthly-inspection\.html\?month=2026-0[57]&v=0\.1\.0$/);
    assert.deepEqual(dialogs, [['alert', message]]);
  }
});

test('the back link goes to the monthly list of the month', async (t) => {
  const opened = await openMenu(t);
  await opened.page.waitForFunction(() => document.getElementById('inspection-status-note').textContent !== '');
  const listRequest = opened.page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-inspection.html');
  await opened.page.click('#back-link');
  assert.match((await listRequest).url(), /\/monthly-inspection\.html\?month=2026-07&v=0\.1\.0$/);
});

// ---- The review's findings --------------------------------------------------------------

const RECORD = `${SITE}/monthlyInspections/2026-07`;
const SECTION = 'inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=';

const reviewState = (page) =>
  page.evaluate(() => ({
    heading: document.getElementById('review-heading').textContent,
    listShown: !document.getElementById('review-list').hidden,
    items: [...document.querySelectorAll('#review-list .inspection-review-link')].map((link) => [
      link.querySelector('.inspection-review-kind').textContent,
      link.querySelector('.inspection-review-message').textContent,
      link.getAttribute('href'),
    ]),
  }));

async function openReviewedMenu(t, docs, { viewport, answer } = {}) {
  const opened = await withPage(t, openWithData(harness, docs));
  await watchStoreTransactions(opened.context);
  if (viewport) await opened.page.setViewportSize(viewport);
  const dialogs = await recordDialogs(opened.page, answer);
  const before = await readAllDocs(opened.page);
  await opened.goto(MENU);
  await opened.page.waitForFunction(() => document.getElementById('review-heading').textContent !== '');
  await storeSettled(opened.page);
  return { ...opened, dialogs, before };
}

test('the menu lists what the review finds, each a link to its section; reading them writes nothing', async (t) => {
  const opened = await openReviewedMenu(t, reviewedSite({ sections: spoiledSections({ unsetPoint: true }) }));
  const { page } = opened;
  assert.deepEqual(await reviewState(page), {
    heading: '確認が必要な項目（4件）',
    listShown: true,
    items: [
      ['未入力', '点検日時・天候: 天候が選ばれていません', `${SECTION}datetime&v=${APP_VERSION}&field=weather`],
      [
        '要確認',
        '検針（今回 11000）: 電力量が前月（12000）より小さくなっています。メーター交換の場合はその旨を記事に記入してください。',
        `${SECTION}meter-reading&v=${APP_VERSION}&field=this-confirmed-energy`,
      ],
      [
        '要確認',
        '変圧器「電灯 1φ」: 漏れ電流 60 mA が管理値 50 mA（既定）を超えています',
        `${SECTION}transformer&v=${APP_VERSION}&equipmentId=t1&field=transformer-t1-ig`,
      ],
      ['未入力', '点検箇所: 選ばれていない項目が 1 件あります（ケーブル）', `${SECTION}points&v=${APP_VERSION}&field=point-cable`],
    ],
  });
  // 済 keeps its meaning beside the review: every section was saved.
  assert.deepEqual(
    await page.$$eval('#section-menu .menu-btn-status', (marks) => marks.map((mark) => mark.textContent)),
    Array(6).fill('済'),
  );
  assert.deepEqual(await readAllDocs(page), opened.before, 'the menu and its review wrote nothing');
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
});

test("a finding's link opens its section with that field focused, its text selected, clear of the section bar", async (t) => {
  // [link index, the focused field as [id or radio name, value], selected text]
  const cases = [
    [0, ['weather', '晴'], null],
    [1, ['this-confirmed-energy', '11000'], '11000'],
    [2, ['transformer-t1-ig', '60'], '60'],
    [3, ['point-cable', ''], null],
  ];
  // A short window, so that the fields far down the forms must be scrolled to.
  const opened = await openReviewedMenu(t, reviewedSite({ sections: spoiledSections({ unsetPoint: true }) }), {
    viewport: { width: 1366, height: 500 },
  });
  const { page } = opened;
  for (const [index, [field, value], selected] of cases) {
    if (index > 0) {
      await opened.goto(MENU);
      await page.waitForSelector('#review-list .inspection-review-link');
    }
    const link = page.locator('#review-list .inspection-review-link').nth(index);
    const section = new URL(await link.getAttribute('href'), harness.url()).searchParams.get('section');
    await link.click();
    await page.waitForURL((url) => url.searchParams.get('section') === section);
    await page.waitForFunction((wanted) => [document.activeElement.id, document.activeElement.name].includes(wanted), field);
    const focus = await page.evaluate(() => {
      const active = document.activeElement;
      const box = active.getBoundingClientRect();
      const bar = document.getElementById('inspection-section-nav').getBoundingClientRect();
      const text = typeof active.selectionStart === 'number' ? active.value.slice(active.selectionStart, active.selectionEnd) : null;
      return {
        value: active.value,
        selected: text,
        clear: box.top >= bar.bottom && box.bottom <= window.innerHeight,
        panel: active.closest('.transformer-tab-panel')?.classList.contains('active') ?? null,
      };
    });
    assert.deepEqual([focus.value, focus.selected, focus.clear], [value, selected, true], `link ${index}: ${field}`);
    if (section === 'transformer') assert.equal(focus.panel, true, 'the transformer of the finding is shown');
  }
  assert.deepEqual(opened.errors, []);
});

test('a link to a field that is not there, or cannot take input, focuses the first field', async (t) => {
  const sections = completeSections();
  sections.hvPanel = { notApplicable: true, powerFactor: '120' };
  const cases = [
    [`${SECTION}datetime&field=no-such-field`, 'inspection-date'],
    [`${SECTION}datetime&field=section-main`, 'inspection-date'],
    // The panel's fields are locked while it is marked not applicable.
    [`${SECTION}hv-panel&field=hv-power-factor`, 'hv-not-applicable'],
  ];
  const opened = await withPage(t, openWithData(harness, reviewedSite({ sections })));
  await watchStoreTransactions(opened.context);
  for (const [query, expected] of cases) {
    await opened.goto(`${query}&v=${APP_VERSION}`);
    await opened.page.waitForFunction((wanted) => document.activeElement.id === wanted, expected);
  }
  assert.deepEqual(opened.errors, []);
});

test('a month without findings says so, and completing asks the plain question', async (t) => {
  const opened = await openReviewedMenu(t, reviewedSite());
  const { page } = opened;
  assert.deepEqual(await reviewState(page), { heading: '確認が必要な項目はありません', listShown: false, items: [] });
  await page.click('#complete-btn');
  await page.waitForFunction(() => document.getElementById('complete-btn').textContent === '今月の点検は完了済みです');
  assert.deepEqual(opened.dialogs, [
    ['confirm', '今月の点検を完了として記録しますか？'],
    ['alert', '今月の点検を完了として記録しました。'],
  ]);
});

test('completing with findings asks first: cancelled, the store stays as it was; confirmed, the month is completed', async (t) => {
  const sections = spoiledSections({ unsetPoint: true });
  delete sections.datetime;
  let accept = false;
  const opened = await openReviewedMenu(t, reviewedSite({ sections }), { answer: () => accept });
  const { page } = opened;
  const question = [
    '確認が必要な項目が 6 件あります。このまま完了にしますか？',
    '',
    '・点検日時・天候: 点検日が入力されていません',
    '・点検日時・天候: 点検時刻（時・分）が入力されていません',
    '・点検日時・天候: 天候が選ばれていません',
    '・検針（今回 11000）: 電力量が前月（12000）より小さくなっています。メーター交換の場合はその旨を記事に記入してください。',
    '・変圧器「電灯 1φ」: 漏れ電流 60 mA が管理値 50 mA（既定）を超えています',
    'ほか 1 件',
  ].join('\n');

  await page.click('#complete-btn');
  await waitForDialogs(page, opened.dialogs, 1);
  // A write following the answer would already be under way, and the store reads after it.
  assert.deepEqual(await readAllDocs(page), opened.before, 'cancelled: nothing written');
  assert.deepEqual(opened.dialogs, [['confirm', question]]);
  assert.equal((await menuState(page)).progress, '進捗: [入力中]');
  assert.equal(await page.isDisabled('#complete-btn'), false);

  accept = true;
  await page.click('#complete-btn');
  await page.waitForFunction(() => document.getElementById('complete-btn').textContent === '今月の点検は完了済みです');
  assert.deepEqual(opened.dialogs.slice(1), [
    ['confirm', question],
    ['alert', '今月の点検を完了として記録しました。'],
  ]);
  const record = await readDoc(page, RECORD);
  assert.deepEqual([record.status, record.sections.meterReading.thisTime.confirmed.energy], ['completed', '11000']);
});

test('the menu with findings looks finished on a laptop and on a phone', async (t) => {
  await fs.mkdir(outputFolder, { recursive: true });
  const sections = spoiledSections({ unsetPoint: true });
  delete sections.datetime;
  for (const [name, viewport] of [
    ['1366', { width: 1366, height: 768 }],
    ['375', { width: 375, height: 740 }],
  ]) {
    const { page } = await openReviewedMenu(t, reviewedSite({ sections }), { viewport });
    await page.screenshot({ path: path.join(outputFolder, `menu-review-${name}.png`), fullPage: true });
    const layout = await page.evaluate(() => {
      const card = document.querySelector('main .card').getBoundingClientRect();
      const heading = document.getElementById('review-heading').getBoundingClientRect();
      const inside = [...document.querySelectorAll('#review-list .inspection-review-link, #section-menu .menu-btn')].every((node) => {
        const box = node.getBoundingClientRect();
        return box.left >= card.left && box.right <= card.right;
      });
      return {
        overflow: document.documentElement.scrollWidth > window.innerWidth,
        inside,
        headingInView: heading.bottom <= window.innerHeight,
      };
    });
    assert.deepEqual([layout.overflow, layout.inside], [false, true], `${name}: nothing wider than the window or the card`);
    if (name === '1366') assert.equal(layout.headingInView, true, 'on a laptop the review shows beside the sections without scrolling');
  }
});
