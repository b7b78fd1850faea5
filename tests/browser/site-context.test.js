// The shared page start-up and site lookup: what a page's start does in which order,
// which company, site and equipment a page opens, and what counts as missing (also a
// damaged record) on every page that opens one.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { FORM_STORE_SCRIPTS, USER, openWithData, recordDialogs } from '../support/fixtures.js';
import { putDamagedRows, readAllDocs } from '../support/store.js';

const harness = useBrowser();
const SCRIPTS = FORM_STORE_SCRIPTS;
const C = `${USER}/companies`;
const DATA = {
  [`${C}/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [`${C}/c1/sites/s1`]: { name: '本社', sortOrder: 0 },
  [`${C}/c2/sites/s9`]: { name: '離れ', sortOrder: 0 },
};
// Records whose data are not a map of fields, as only outside damage leaves them.
const DAMAGED = {
  [`${C}/c2`]: null,
  [`${C}/c3`]: ['テスト電機'],
  [`${C}/c1/sites/s2`]: null,
  [`${C}/c1/sites/s3`]: '本社',
};

test('startPage binds, opens the store, loads for the user with the page state filled, and reports a failed load', async (t) => {
  const opened = await withPage(t, harness.openBlank(SCRIPTS));
  const result = await opened.page.evaluate(
    () =>
      new Promise((resolve) => {
        const steps = [];
        const logged = [];
        console.error = (message, error) => logged.push([message, error.message]);
        // A page that cannot open stops after its bind: no load, whatever the user.
        FormUtils.startPage({
          bind: () => {
            steps.push('stopped bind');
            return false;
          },
          load: () => steps.push('stopped load'),
          errorMessage: '-',
        });
        FormUtils.startPage({
          options: { useFirestore: false },
          load: ({ db, userId }) => steps.push(['no store', db, userId]),
          errorMessage: '-',
        });
        const page = {};
        FormUtils.startPage({
          page,
          bind: () => steps.push(['bind', 'db' in page]),
          load: ({ db, auth, userId }) => {
            steps.push(['load', db === firebase.firestore(), auth === firebase.auth(), userId, page.db === db, page.userId]);
            throw new Error('disk full');
          },
          errorMessage: '読み込みに失敗しました',
          onError: (error) => resolve({ steps, logged, shown: error.message }),
        });
      }),
  );
  assert.deepEqual(result, {
    steps: ['stopped bind', ['bind', false], ['no store', null, 'local-user'], ['load', true, true, 'local-user', true, 'local-user']],
    logged: [['読み込みに失敗しました', 'disk full']],
    shown: 'disk full',
  });
  assert.deepEqual(opened.errors, []);
});

test("loadSiteContext gives the stored data and rejects with the user's message for a missing or damaged record", async (t) => {
  const cases = [
    ['company and site', 'c1', 's1', { company: 'テスト電機', site: '本社' }],
    ['company alone', 'c1', null, { company: 'テスト電機', site: null }],
    ['no company', 'nope', 's1', { missing: 'company', message: '企業が見つかりません。' }],
    ['no site', 'c1', 'nope', { missing: 'site', message: '事業場が見つかりません。' }],
    ['company damaged (null)', 'c2', 's9', { missing: 'company', message: '企業が見つかりません。' }],
    ['company damaged (list), asked alone', 'c3', null, { missing: 'company', message: '企業が見つかりません。' }],
    ['site damaged (null)', 'c1', 's2', { missing: 'site', message: '事業場が見つかりません。' }],
    ['site damaged (text)', 'c1', 's3', { missing: 'site', message: '事業場が見つかりません。' }],
  ];
  const opened = await withPage(t, openWithData(harness, DATA, { scripts: SCRIPTS }));
  await putDamagedRows(opened.page, DAMAGED);
  const results = await opened.page.evaluate(
    (lookups) =>
      Promise.all(
        lookups.map(([companyId, siteId]) =>
          FormUtils.loadSiteContext(firebase.firestore(), 'local-user', companyId, siteId).then(
            ({ company, site }) => ({ company: company.name, site: site && site.name }),
            (error) => ({ missing: error.missing, message: error.message }),
          ),
        ),
      ),
    cases.map(([, companyId, siteId]) => [companyId, siteId]),
  );
  cases.forEach(([name, , , expected], index) => assert.deepEqual(results[index], expected, name));
  const handled = await opened.page.evaluate(async () => {
    const told = [];
    const db = firebase.firestore();
    const missing = await FormUtils.loadSiteContext(db, 'local-user', 'nope', null).catch(
      FormUtils.onMissingRecord((message) => told.push(message)),
    );
    const failure = await Promise.reject(new Error('disk full'))
      .catch(FormUtils.onMissingRecord((message) => told.push(message)))
      .then(
        () => 'swallowed',
        (error) => error.message,
      );
    return { missing, failure, told };
  });
  assert.deepEqual(handled, { missing: null, failure: 'disk full', told: ['企業が見つかりません。'] });
});

test("loadEquipmentContext adds the equipment of its type and refuses with the form's own texts", async (t) => {
  const texts = { noSite: 'no site', missing: 'no equipment', otherType: 'other type' };
  const cases = [
    ['the equipment', { equipmentId: 'e1' }, { company: 'テスト電機', site: '本社', equipment: 'TR' }],
    ['no equipment asked for', {}, { company: 'テスト電機', site: '本社', equipment: null }],
    ['no site id', { siteId: '' }, { missing: 'site', message: 'no site' }],
    ['no company id', { companyId: null, equipmentId: 'e1' }, { missing: 'site', message: 'no site' }],
    ['the site missing', { siteId: 'nope', equipmentId: 'e1' }, { missing: 'site', message: '事業場が見つかりません。' }],
    ['the equipment missing', { equipmentId: 'nope' }, { missing: 'equipment', message: 'no equipment' }],
    ['the equipment damaged', { equipmentId: 'e9' }, { missing: 'equipment', message: 'no equipment' }],
    ['equipment of another type', { equipmentId: 'p1' }, { missing: 'equipment', message: 'other type' }],
  ];
  const equipment = `${C}/c1/sites/s1/equipments`;
  const opened = await withPage(
    t,
    openWithData(
      harness,
      {
        ...DATA,
        [`${equipment}/e1`]: { equipmentType: 'transformer', name: 'TR', sortOrder: 0, spec: {} },
        [`${equipment}/p1`]: { equipmentType: 'receiving_panel', name: 'RP', sortOrder: 0, spec: {} },
      },
      { scripts: SCRIPTS },
    ),
  );
  await putDamagedRows(opened.page, { [`${equipment}/e9`]: null });
  const results = await opened.page.evaluate(
    ({ lookups, texts }) =>
      Promise.all(
        lookups.map((ids) =>
          FormUtils.loadEquipmentContext(
            firebase.firestore(),
            'local-user',
            { companyId: 'c1', siteId: 's1', type: 'transformer', ...ids },
            texts,
          ).then(
            ({ company, site, equipment }) => ({ company: company.name, site: site.name, equipment: equipment && equipment.name }),
            (error) => ({ missing: error.missing, message: error.message }),
          ),
        ),
      ),
    { lookups: cases.map(([, ids]) => ids), texts },
  );
  cases.forEach(([name, , expected], index) => assert.deepEqual(results[index], expected, name));
});

test('a damaged company or site is reported as missing by every page that opens one, and nothing is written', async (t) => {
  const cases = [
    ['company-form.html?id=c2', '企業が見つかりません。'],
    ['site-form.html?companyId=c3', '企業が見つかりません。'],
    ['site-form.html?companyId=c1&siteId=s2', '事業場が見つかりません。'],
    ['equipment-ledger.html?companyId=c1&siteId=s3', '事業場が見つかりません。'],
    ['equipment-form.html?companyId=c2&siteId=s9&type=receiving_panel', '企業が見つかりません。'],
    ['transformer-form.html?companyId=c1&siteId=s2', '事業場が見つかりません。'],
    ['energy-meter-form.html?companyId=c1&siteId=s3', '事業場が見つかりません。'],
    ['monthly-inspection-menu.html?companyId=c2&siteId=s9&month=2026-07', '企業が見つかりません。'],
    // The section editor names the site for a missing company as well.
    ['inspection-section.html?section=notes&companyId=c2&siteId=s9&month=2026-07', '事業場が見つかりません。'],
    ['monthly-report-print.html?companyId=c1&siteId=s2&month=2026-07', 'データが見つかりません。'],
  ];
  for (const [address, message] of cases) {
    const opened = await withPage(t, openWithData(harness, DATA));
    await putDamagedRows(opened.page, DAMAGED);
    const before = await readAllDocs(opened.page);
    const dialogs = await recordDialogs(opened.page);
    // The page the user is sent back to is a plain stand-in, so that it adds no
    // dialogs of its own and the store is read from a page at rest.
    let arrived = false;
    await opened.context.route(
      (url) => url.pathname.endsWith('.html'),
      (route) => {
        if (!route.request().isNavigationRequest()) return route.continue();
        if (arrived) return route.fulfill({ contentType: 'text/html', body: '<!DOCTYPE html><title>left</title>' });
        arrived = true;
        return route.continue();
      },
    );
    await opened.goto(address);
    if (address.startsWith('monthly-report-print.html')) {
      await opened.page.waitForFunction((text) => document.getElementById('report-container').textContent === text, message);
    } else {
      await opened.page.waitForFunction(() => document.title === 'left');
    }
    assert.deepEqual(dialogs, address.startsWith('monthly-report-print.html') ? [] : [['alert', message]], address);
    assert.deepEqual(opened.errors, [], address);
    assert.deepEqual(await readAllDocs(opened.page), before, address);
  }
});
