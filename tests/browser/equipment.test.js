// The equipment ledger and the transformer, panel and energy meter forms.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DIALOG, USER, dropFromOutside, openWithData, readDoc, recordDialogs, waitForDialogs } from '../support/fixtures.js';
import { readAllDocs, storeSettled, watchStoreTransactions } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const E = `${SITE}/equipments`;
const BASE = {
  [`${USER}/companies/c1`]: { name: '<b>甲</b>電機', sortOrder: 0 },
  [SITE]: { name: '本社', sortOrder: 0 },
};
const LEDGER = 'equipment-ledger.html?companyId=c1&siteId=s1';

// Opens the page once it has read the store and shows what it read; with `leaves`, a page
// that is expected to turn the user away (with a message) is only navigated to.
async function openPage(t, path, docs = {}, { leaves = false } = {}) {
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...docs }));
  await watchStoreTransactions(opened.context);
  // Messages are closed; the delete question is the test's to answer.
  const dialogs = await recordDialogs(opened.page, (kind) => (kind === 'alert' ? true : null));
  await opened.goto(path);
  if (!leaves) {
    await opened.page.waitForFunction(() => document.readyState === 'complete');
    await storeSettled(opened.page, { read: true });
  }
  return { ...opened, dialogs };
}

const groups = (page) =>
  page.$$eval('.company-group', (nodes) =>
    nodes.map((group) => ({
      title: group.querySelector('.company-name').textContent,
      rows: [...group.querySelectorAll('.site-item')].map((row) => [
        row.querySelector('.site-name').textContent,
        row.querySelector('.site-meta')?.textContent ?? null,
      ]),
      empty: group.querySelector('.equipment-type-empty')?.textContent ?? null,
      add: group.querySelector('.add-site-inline')?.textContent ?? null,
    })),
  );

const equipmentDocs = async (page) =>
  Object.entries(await readAllDocs(page))
    .filter(([path]) => path.startsWith(`${E}/`))
    .map(([path, data]) => ({ id: path.split('/').pop(), ...data }));

test('an empty ledger shows the four groups with their empty texts; the energy meter is not listed', async (t) => {
  const opened = await openPage(t, LEDGER, { [`${E}/m`]: { equipmentType: 'energy_meter', name: '電力量計', sortOrder: 0, spec: {} } });
  assert.deepEqual(await groups(opened.page), [
    { title: '変圧器', rows: [], empty: '登録された変圧器はありません。', add: '＋ 変圧器を追加' },
    { title: '受電盤', rows: [], empty: '登録された受電盤はありません。', add: '＋ 受電盤を追加' },
    { title: '配電盤', rows: [], empty: '登録された配電盤はありません。', add: '＋ 配電盤を追加' },
    { title: '制御盤', rows: [], empty: '登録された制御盤はありません。', add: '＋ 制御盤を追加' },
  ]);
  assert.deepEqual(
    await opened.page.evaluate(() => [
      document.getElementById('context-company').textContent,
      document.getElementById('context-site').textContent,
    ]),
    ['<b>甲</b>電機', '本社'],
  );
  await opened.page.click('#reorder-toggle');
  assert.deepEqual(
    (await groups(opened.page)).map((group) => [group.empty, group.add]),
    Array(4).fill([null, null]),
  );
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
});

test('transformers are added, shown with their meta line, edited and deleted; panels likewise', async (t) => {
  const opened = await openPage(t, LEDGER, { [`${E}/p1`]: { equipmentType: 'receiving_panel', name: 'RP', sortOrder: 0, spec: {} } });
  const { page } = opened;
  await page.click('.company-group >> nth=0 >> .add-site-inline');
  await page.waitForURL((url) => url.pathname + url.search === `/transformer-form.html?companyId=c1&siteId=s1&v=${APP_VERSION}`);
  await page.waitForFunction(() => document.getElementById('context-label').textContent !== '');
  assert.equal(await page.textContent('#context-label'), '<b>甲</b>電機 / 本社');
  await page.fill('#equipment-name', '<i>1号</i>変圧器');
  await page.fill('#equipment-short-name', '電①');
  await page.selectOption('#phase', '3Φ');
  await page.fill('#capacity', '150.5');
  await page.selectOption('#capacity-unit', 'kW');
  await page.fill('#voltage1', '6600');
  await page.selectOption('#voltage-separator', '-');
  await page.fill('#voltage2', '210');
  await page.fill('#remarks', '  備考  ');
  await page.click('#save-btn');
  await page.waitForURL((url) => url.pathname + url.search === `/equipment-ledger.html?companyId=c1&siteId=s1&v=${APP_VERSION}`);
  await page.waitForSelector('.site-item');
  const [created] = (await equipmentDocs(page)).filter((doc) => doc.equipmentType === 'transformer');
  assert.deepEqual(created.spec, {
    phase: '3Φ',
    capacityUnit: 'kW',
    voltageSeparator: '-',
    capacity: 150.5,
    voltage1: 6600,
    voltage2: 210,
    voltage3: null,
    ratedAmps: null,
    manufacturingYear: null,
    model: '',
    serialNumber: '',
    manufacturer: '',
    remarks: '備考',
  });
  assert.deepEqual([created.name, created.shortName, created.sortOrder], ['<i>1号</i>変圧器', '電①', 0]);
  assert.deepEqual((await groups(page))[0].rows, [['<i>1号</i>変圧器', '150.5kW / 3Φ / 6600V - 210V']]);
  assert.equal(await page.locator('.site-name i').count(), 0);
  // Edit: the numbers show; emptying them stores null.
  await page.click('.company-group >> nth=0 >> [data-action="edit-equipment"] >> nth=0');
  await page.waitForURL(/transformer-form\.html\?.*equipmentId=/);
  await page.waitForFunction(() => document.getElementById('capacity').value === '150.5');
  assert.equal(await page.textContent('#page-title'), '変圧器を編集');
  await page.fill('#capacity', '');
  await page.fill('#voltage1', '');
  await page.click('#save-btn');
  await page.waitForURL(/equipment-ledger\.html/);
  await page.waitForSelector('.site-item');
  assert.deepEqual((await groups(page))[0].rows, [['<i>1号</i>変圧器', '3Φ / 210V']]);
  // A panel: the type travels in the link; the second panel of its type goes to the end.
  await page.click('.company-group >> nth=1 >> .add-site-inline');
  await page.waitForURL(
    (url) => url.pathname + url.search === `/equipment-form.html?companyId=c1&siteId=s1&type=receiving_panel&v=${APP_VERSION}`,
  );
  await page.waitForFunction(() => document.getElementById('type-note').textContent.startsWith('受電盤'));
  assert.equal(await page.textContent('#page-title'), '受電盤を追加');
  await page.fill('#equipment-name', 'RP2');
  await page.click('#save-btn');
  await page.waitForURL((url) => url.pathname + url.search === '/equipment-ledger.html?companyId=c1&siteId=s1');
  await page.waitForSelector('.site-item');
  const panels = (await equipmentDocs(page))
    .filter((doc) => doc.equipmentType === 'receiving_panel')
    .map((doc) => [doc.name, doc.sortOrder]);
  assert.deepEqual(panels.sort(), [
    ['RP', 0],
    ['RP2', 1],
  ]);
  // Delete the transformer.
  await page.click('.company-group >> nth=0 >> [data-action="delete-equipment"] >> nth=0');
  assert.equal(await page.textContent(`${DIALOG.message} b`), '<i>1号</i>変圧器');
  assert.equal(await page.textContent(DIALOG.warning), '過去の月次報告書に記録された内容は変更されません。操作は取り消せません。');
  await page.click(DIALOG.answer('delete'));
  await page.waitForSelector('.company-group >> nth=0 >> .equipment-type-empty');
  assert.equal((await equipmentDocs(page)).filter((doc) => doc.equipmentType === 'transformer').length, 0);
});

test('a single-phase three-wire transformer keeps both secondary voltages (6600 / 210-105 V); older ones read as before', async (t) => {
  const opened = await openPage(t, LEDGER, {
    [`${E}/old`]: { equipmentType: 'transformer', name: '旧', sortOrder: 0, spec: { phase: '1Φ', voltage1: '6600', voltage2: '210' } },
  });
  const { page } = opened;
  assert.deepEqual((await groups(page))[0].rows, [['旧', '1Φ / 6600V / 210V']]);
  await page.click('.company-group >> nth=0 >> .add-site-inline');
  await page.waitForURL(/transformer-form\.html/);
  await page.waitForFunction(() => document.getElementById('context-label').textContent !== '');
  await page.fill('#equipment-name', '電灯');
  await page.selectOption('#phase', '1Φ');
  await page.fill('#voltage1', '6600');
  await page.fill('#voltage2', '210');
  await page.fill('#voltage3', '105');
  await page.click('#save-btn');
  await page.waitForURL(/equipment-ledger\.html/);
  await page.waitForSelector('.site-item >> nth=1');
  const created = (await equipmentDocs(page)).find((doc) => doc.name === '電灯');
  assert.deepEqual(
    [created.spec.voltage1, created.spec.voltageSeparator, created.spec.voltage2, created.spec.voltage3],
    [6600, '/', 210, 105],
  );
  assert.deepEqual((await groups(page))[0].rows[1], ['電灯', '1Φ / 6600V / 210-105V']);
  await opened.goto(`transformer-form.html?companyId=c1&siteId=s1&equipmentId=${created.id}&v=${APP_VERSION}`);
  await page.waitForFunction(() => document.getElementById('voltage3').value === '105');
  assert.equal(await page.inputValue('#voltage2'), '210');
});

// A ledger of a working site: several of each type, so that the groups above the one asked
// for are taller than a row.
function fullLedger() {
  const docs = {};
  const counts = { transformer: 6, receiving_panel: 4, distribution_panel: 5, control_panel: 3 };
  for (const [type, count] of Object.entries(counts)) {
    for (let index = 0; index < count; index += 1) {
      const spec = type === 'transformer' ? { capacity: 100, phase: '3Φ', voltage1: 6600, voltage2: 210 } : {};
      docs[`${E}/${type}-${index}`] = { equipmentType: type, name: `${type} ${index + 1}`, sortOrder: index, spec };
    }
  }
  return docs;
}

test("opened with a type at 390×500, the ledger shows that type's group at the top, or the page at its end", async (t) => {
  for (const type of ['transformer', 'receiving_panel', 'distribution_panel', 'control_panel']) {
    const opened = await withPage(t, openWithData(harness, { ...BASE, ...fullLedger() }));
    await opened.page.setViewportSize({ width: 390, height: 500 });
    await opened.goto(`${LEDGER}&type=${type}`);
    await opened.page.waitForSelector(`.company-group[data-type-id="${type}"] .site-item`);
    // The scroll is made once the groups are shown; the next frame has laid it out.
    const where = await opened.page.evaluate(
      (id) =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            const group = document.querySelector(`.company-group[data-type-id="${id}"]`);
            const end = document.documentElement.scrollHeight - window.innerHeight;
            resolve({ top: Math.round(group.getBoundingClientRect().top), atEnd: Math.abs(window.scrollY - end) <= 1 });
          }),
        ),
      type,
    );
    assert.ok(Math.abs(where.top) <= 1 || (where.top > 0 && where.atEnd), `${type}: the group's top is ${where.top} px from the top`);
    assert.deepEqual(opened.errors, [], type);
  }
});

test('reordering within a type by arrows and by drag and drop; drops on another type do nothing', async (t) => {
  const tr = (name, sortOrder) => ({ equipmentType: 'transformer', name, sortOrder, spec: {} });
  const opened = await openPage(t, LEDGER, {
    [`${E}/t1`]: tr('T1', 0),
    [`${E}/t2`]: tr('T2', 1),
    [`${E}/t3`]: tr('T3', 4),
    [`${E}/p1`]: { equipmentType: 'control_panel', name: 'CP', sortOrder: 0, spec: {} },
  });
  const { page } = opened;
  await page.click('#reorder-toggle');
  await page.click('.company-group >> nth=0 >> .site-item >> nth=2 >> [data-action="up"]');
  await page.dragAndDrop('.site-item:has-text("T1")', '.site-item:has-text("T3")');
  // Text or a file from outside dropped on a row after a drag moves nothing.
  const shown = await groups(page);
  await dropFromOutside(page, '.site-item');
  assert.deepEqual(await groups(page), shown);
  await page.dragAndDrop('.site-item:has-text("CP")', '.site-item:has-text("T2")');
  await page.waitForFunction(() => document.getElementById('status-msg').hidden);
  // A drop is handled as it happens: a write it began would be under way until the store settles.
  await storeSettled(page);
  assert.deepEqual(
    (await groups(page))[0].rows.map(([name]) => name),
    ['T3', 'T1', 'T2'],
  );
  const stored = (await equipmentDocs(page))
    .filter((doc) => doc.equipmentType === 'transformer')
    .sort((a, b) => a.sortOrder - b.sortOrder)
    .map((doc) => [doc.name, doc.sortOrder]);
  assert.deepEqual(stored, [
    ['T3', 0],
    ['T1', 1],
    ['T2', 2],
  ]);
  assert.equal((await readDoc(page, `${E}/p1`)).sortOrder, 0);
});

test('the transformer form checks its inputs', async (t) => {
  const opened = await openPage(t, 'transformer-form.html?companyId=c1&siteId=s1');
  const { page } = opened;
  await page.fill('#equipment-name', '   ');
  await page.click('#save-btn');
  assert.equal(await page.textContent('#form-error'), '変圧器名を入力してください。');
  await page.fill('#equipment-name', 'T');
  for (const [id, value] of [
    ['capacity', '-1'],
    ['manufacturing-year', '1899'],
    ['manufacturing-year', '2101'],
    ['manufacturing-year', '2015.5'],
  ]) {
    await page.fill(`#${id}`, value);
    await page.click('#save-btn');
    assert.equal(await page.evaluate((field) => document.getElementById(field).validity.valid, id), false, `${id} ${value}`);
    assert.match(page.url(), /transformer-form\.html/);
    await page.fill(`#${id}`, '');
  }
  assert.equal(await page.getAttribute('#remarks', 'maxlength'), '500');
  await page.fill('#remarks', 'あ'.repeat(600));
  assert.equal((await page.inputValue('#remarks')).length, 500);
  assert.equal(await page.getAttribute('#equipment-short-name', 'maxlength'), '3');
  await page.evaluate(() => {
    document.getElementById('equipment-short-name').value = '電①②③';
  });
  await page.click('#save-btn');
  assert.equal(await page.textContent('#form-error'), '変圧器略称は3文字以内で入力してください。');
  assert.deepEqual(await equipmentDocs(page), []);
});

test('forms refuse equipment of another type and missing ids with their messages', async (t) => {
  const docs = {
    [`${E}/p1`]: { equipmentType: 'receiving_panel', name: 'RP', sortOrder: 0, spec: {} },
    [`${E}/t1`]: { equipmentType: 'transformer', name: 'TR', sortOrder: 0, spec: {} },
  };
  const cases = [
    ['transformer-form.html?companyId=c1&siteId=s1&equipmentId=p1', '指定された設備は変圧器ではありません。'],
    ['transformer-form.html?companyId=c1&siteId=s1&equipmentId=gone', '変圧器が見つかりません。'],
    ['transformer-form.html?companyId=c1', '事業場が指定されていません。'],
    ['equipment-form.html?companyId=c1&siteId=s1&type=control_panel&equipmentId=p1', '設備種別が一致しません。'],
    ['equipment-form.html?companyId=c1&siteId=s1&type=receiving_panel&equipmentId=gone', '設備が見つかりません。'],
    ['equipment-form.html?companyId=c1&siteId=s1', '設備種別が指定されていません。'],
    ['equipment-form.html?companyId=c1&siteId=s1&type=boiler', '設備種別が指定されていません。'],
    ['equipment-form.html?type=receiving_panel', 'パラメータが不正です。'],
    ['energy-meter-form.html?companyId=c1&siteId=s1&equipmentId=t1', '指定された設備は電力量計ではありません。'],
    ['energy-meter-form.html?companyId=c1&siteId=s1&equipmentId=gone', '電力量計が見つかりません。'],
    ['equipment-ledger.html?companyId=c1', '事業場が指定されていません。'],
    ['equipment-ledger.html?companyId=c1&siteId=gone', '事業場が見つかりません。'],
  ];
  for (const [path, message] of cases) {
    const opened = await openPage(t, path, docs, { leaves: true });
    await waitForDialogs(opened.page, opened.dialogs, 1);
    assert.deepEqual(opened.dialogs[0], ['alert', message], path);
  }
  const handover = await openPage(t, 'equipment-form.html?companyId=c1&siteId=s1&type=transformer&equipmentId=t1', docs, { leaves: true });
  await handover.page.waitForURL(/transformer-form\.html\?companyId=c1&siteId=s1&equipmentId=t1/);
});

test('one energy meter per site: registering, then refusing a second', async (t) => {
  const opened = await openPage(t, 'energy-meter-form.html?companyId=c1&siteId=s1');
  const { page } = opened;
  assert.equal(await page.textContent('#page-title'), '電力量計を追加');
  assert.equal(await page.getAttribute('#site-form-link', 'href'), `site-form.html?companyId=c1&siteId=s1&v=${APP_VERSION}`);
  await page.click('#save-btn');
  await page.waitForURL(/equipment-ledger\.html\?companyId=c1&siteId=s1&v=0\.1\.0/);
  const meters = (await equipmentDocs(page)).filter((doc) => doc.equipmentType === 'energy_meter');
  assert.deepEqual(
    meters.map((doc) => [doc.name, doc.sortOrder, doc.spec]),
    [['電力量計', 0, {}]],
  );
  await page.goto(harness.url('energy-meter-form.html?companyId=c1&siteId=s1'));
  await page.waitForURL(/equipment-ledger\.html/);
  assert.deepEqual(opened.dialogs, [['alert', '電力量計は1件のみ登録できます。']]);
  await page.goto(harness.url(`energy-meter-form.html?companyId=c1&siteId=s1&equipmentId=${meters[0].id}`));
  await page.waitForFunction(() => document.getElementById('page-title').textContent === '電力量計');
  assert.equal(await page.isHidden('#save-btn'), true);
});

test('from the transformer section through the ledger a new transformer returns to the section', async (t) => {
  const opened = await openPage(t, 'inspection-section.html?companyId=c1&siteId=s1&month=2025-04&section=transformer');
  const { page } = opened;
  await page.waitForSelector('#transformer-empty:not([hidden])');
  await page.click('#transformer-add-empty-btn');
  await page.waitForURL(/equipment-ledger\.html/);
  await page.waitForSelector('.add-site-inline');
  assert.equal(
    await page.getAttribute('#back-link', 'href'),
    `inspection-section.html?companyId=c1&siteId=s1&month=2025-04&section=transformer&v=${APP_VERSION}`,
  );
  await page.click('.company-group >> nth=0 >> .add-site-inline');
  await page.waitForURL(
    (url) =>
      url.pathname + url.search ===
      `/transformer-form.html?companyId=c1&siteId=s1&v=${APP_VERSION}&returnTo=inspection&month=2025-04&section=transformer`,
  );
  await page.fill('#equipment-name', '新変圧器');
  await page.click('#save-btn');
  await page.waitForURL(/inspection-section\.html\?companyId=c1&siteId=s1&month=2025-04&section=transformer/);
  await page.waitForSelector('#transformer-content:not([hidden])');
  assert.deepEqual(
    await page.$$eval('#transformer-tabs .section-tab', (tabs) => tabs.map((tab) => [tab.textContent, tab.classList.contains('active')])),
    [['新変圧器', true]],
  );
});

test('each guide button opens its page with the version query', async (t) => {
  const opened = await withPage(t, harness.open(`input-guide.html?v=${APP_VERSION}`));
  const { page } = opened;
  const links = await page.$$eval('.guide-step a, .guide-footer a', (nodes) =>
    nodes.map((node) => [node.textContent, node.getAttribute('href')]),
  );
  assert.deepEqual(links, [
    ['点検者情報を開く', `inspector-info.html?v=${APP_VERSION}`],
    ['設置者を追加', `company-form.html?next=add-site&v=${APP_VERSION}`],
    ['顧客管理を開く', `customers.html?v=${APP_VERSION}`],
    ['顧客管理へ', `customers.html?v=${APP_VERSION}`],
    ['月次点検を開く', `monthly-inspection.html?v=${APP_VERSION}`],
    ['月次点検へ', `monthly-inspection.html?v=${APP_VERSION}`],
    ['先にサンプルを印刷してみる', `monthly-report-print.html?demo=1&v=${APP_VERSION}`],
    ['ホームへ戻る', `home.html?v=${APP_VERSION}`],
  ]);
  assert.equal(await page.locator('.home-link').count(), 1);
  assert.deepEqual(await page.evaluate(async () => (await indexedDB.databases()).map((db) => db.name)), [], 'nothing is read');
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
});

test("from the guide's first step to a printed report with the user's own company, site and transformer", async (t) => {
  const opened = await withPage(t, openWithData(harness, {}));
  await watchStoreTransactions(opened.context);
  const { page } = opened;
  await recordDialogs(page);
  await opened.goto(`input-guide.html?v=${APP_VERSION}`);
  await page.click('text=点検者情報を開く');
  await page.waitForURL(/inspector-info\.html/);
  await storeSettled(page, { read: true });
  await page.fill('#inspector-company-name', '自社保安事務所');
  await page.fill('#inspector-name', '自分 太郎');
  await page.click('#save-btn');
  await page.waitForURL(/home\.html/);
  await page.goto(harness.url(`input-guide.html?v=${APP_VERSION}`));
  await page.click('text=設置者を追加');
  await page.fill('#company-name', '自社顧客株式会社');
  await page.click('#save-btn');
  await page.waitForURL(/site-form\.html/);
  await page.waitForFunction(() => document.getElementById('company-label').textContent !== '');
  await page.fill('#site-name', '第一事業場');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  await page.click('#site-transformer-ledger-link');
  await page.waitForURL(/equipment-ledger\.html/);
  await page.click('.company-group >> nth=0 >> .add-site-inline');
  await page.fill('#equipment-name', '自社1号');
  await page.fill('#equipment-short-name', '一号');
  await page.fill('#capacity', '75');
  await page.click('#save-btn');
  await page.waitForURL(/equipment-ledger\.html/);
  await page.goto(harness.url(`monthly-inspection.html?v=${APP_VERSION}`));
  await page.click('.inspection-site-link');
  await page.waitForSelector('.menu-btn');
  await page.click('#print-report-btn');
  await page.waitForSelector('.waffle');
  const slot = (name) => page.textContent(`[data-field="${name}"]`);
  assert.equal(await slot('companySiteLine'), '自社顧客株式会社\u3000第一事業場\u3000御中');
  assert.equal(await slot('managementOffice'), '自社保安事務所');
  assert.equal(await slot('inspectorName'), '自分 太郎');
  assert.equal(await slot('transformer-17-label'), '一号');
  assert.equal(await slot('equipmentCapacity'), '75');
  assert.deepEqual(opened.errors, []);
});
