// The section editor frame: start-up, section bar, autosave, leaving and its failures.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs, waitForDialogs } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { breakDatabase, storeSettled, watchStoreTransactions } from '../support/store.js';
import { quietFor } from '../support/quiet.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/2026-07`;
const BASE = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社', sortOrder: 0, multiplier: 1 },
};
const sectionPath = (section, extra = '') => `inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=${section}${extra}`;
const visibleForm = 'form:not([hidden])';

// Counts every put of the month's record, in every document of the context.
function countRecordPuts() {
  window.__recordPuts = 0;
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (value, ...rest) {
    if (value && typeof value.path === 'string' && value.path.endsWith('/monthlyInspections/2026-07')) window.__recordPuts += 1;
    return put.call(this, value, ...rest);
  };
}

// With `pausedClock` the page's clock stops once the form is ready: its timers then fire
// only as the test moves the clock on (page.clock.runFor).
async function openSection(t, section, { docs = {}, extra = '', answer, pausedClock = false } = {}) {
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...docs }));
  await opened.context.addInitScript(countRecordPuts);
  await watchStoreTransactions(opened.context);
  if (pausedClock) await opened.page.clock.install();
  const dialogs = await recordDialogs(opened.page, answer);
  await opened.goto(sectionPath(section, extra));
  if (section === 'history') await opened.page.waitForSelector('#past-records[data-state="ready"]');
  else await opened.page.waitForSelector(visibleForm);
  // The form takes input once it shows the stored data, which it has once the page has read the store.
  await storeSettled(opened.page);
  if (pausedClock) await opened.page.clock.pauseAt(await opened.page.evaluate(() => Date.now() + 1000));
  return { ...opened, dialogs, puts: () => opened.page.evaluate(() => window.__recordPuts) };
}

test('opening a section creates the record in progress before showing it; history saves nothing', async (t) => {
  const opened = await openSection(t, 'history');
  const { page } = opened;
  assert.equal(await page.textContent('#page-title'), '過去の記録');
  assert.equal(await page.isHidden('#section-placeholder'), true);
  assert.equal(await page.locator('#past-records-table tbody tr').count(), 13, 'the past records show in its place');
  assert.equal(await page.isHidden('#inspection-section-nav'), true);
  assert.equal(await page.title(), '過去の記録 - 電気保安管理業務　報告書作成ツール');
  const record = await readDoc(page, RECORD);
  assert.deepEqual([record.status, record.month, 'sections' in record], ['in_progress', '2026-07', false]);
  assert.equal(await opened.puts(), 1, 'only the start-up wrote the record');
  await page.click('#back-link');
  await page.waitForURL(/monthly-inspection-menu\.html/);
  assert.equal('sections' in (await readDoc(page, RECORD)), false, 'leaving the history page saves nothing');
});

test('leaving an untouched section at once saves it, so the menu and the bar show it saved', async (t) => {
  const opened = await openSection(t, 'datetime');
  const { page } = opened;
  const bar = await page.$$eval('.inspection-section-nav-item', (links) =>
    links.map((link) => [
      link.firstChild.textContent,
      link.classList.contains('active'),
      link.getAttribute('aria-current'),
      link.getAttribute('href'),
    ]),
  );
  assert.deepEqual(
    bar.map(([label]) => label),
    ['日時', '検針', '高圧', '変圧器', '点検', '記事'],
  );
  assert.deepEqual(bar[0].slice(1, 3), [true, 'page']);
  assert.equal(bar[1][3], `inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=meter-reading&v=${APP_VERSION}`);
  assert.equal(await page.textContent(`${visibleForm} [data-save-navigate="next"]`), '次へ（検針）');
  await page.click('#cancel-btn');
  await page.waitForURL(/monthly-inspection-menu\.html/);
  await page.waitForSelector('.menu-btn-status');
  const record = await readDoc(page, RECORD);
  assert.deepEqual(record.sections.datetime, {
    useMeterCurrentTimestamp: false,
    inspectionDate: '',
    inspectionHour: null,
    inspectionMinute: null,
    weather: '',
    outdoorTemp: null,
    roomTemp: null,
    humidity: null,
    referenceNumber: '',
    attendee: '',
  });
  assert.equal(await page.locator('.menu-btn').first().locator('.menu-btn-status').textContent(), '済');
  await page.locator('.menu-btn').nth(1).click();
  await page.waitForSelector(visibleForm);
  assert.equal(
    await page
      .locator('.inspection-section-nav-item')
      .first()
      .evaluate((link) => link.classList.contains('saved')),
    true,
  );
});

test('continuous typing keeps the status at 保存中… and saves once, after the last key', async (t) => {
  const opened = await openSection(t, 'notes', { pausedClock: true });
  const { page } = opened;
  const before = await opened.puts();
  for (const key of '点検異常なし') {
    await page.type('#notes-body', key);
    await page.clock.runFor(250);
    assert.equal(await page.textContent('#autosave-status'), '保存中…');
  }
  assert.equal(await opened.puts(), before, 'no save while typing');
  await page.clock.runFor(1000);
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.equal(await opened.puts(), before + 1);
  assert.equal((await readDoc(page, RECORD)).sections.notes.body, '点検異常なし');
});

test('with returnTo print the bar keeps the flag and both buttons lead to the report', async (t) => {
  for (const button of ['menu', 'next']) {
    const opened = await openSection(t, 'points', { extra: '&returnTo=print' });
    const { page } = opened;
    const hrefs = await page.$$eval('.inspection-section-nav-item', (links) => links.map((link) => link.getAttribute('href')));
    for (const href of hrefs) assert.match(href, /&v=0\.1\.0&returnTo=print$/);
    assert.equal(await page.textContent(`${visibleForm} [data-save-navigate="next"]`), '次へ（記事）');
    const report = page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-report-print.html');
    await page.click(`${visibleForm} [data-save-navigate="${button}"]`);
    assert.match((await report).url(), /monthly-report-print\.html\?companyId=c1&siteId=s1&month=2026-07&v=0\.1\.0$/);
    // The report has loaded before the page is closed: a context closed in the middle of
    // the navigation could leave the browser waiting.
    await page.waitForURL(/monthly-report-print\.html/);
  }
});

test('the notes form ends the chain; next leads along the sections; the bar leaves through a save', async (t) => {
  const opened = await openSection(t, 'notes');
  const { page } = opened;
  assert.deepEqual(
    await page.$$eval(`${visibleForm} [data-save-navigate]`, (buttons) => buttons.map((b) => [b.textContent, b.className])),
    [['メニューへ', 'btn']],
  );
  await page.fill('#notes-body', '記事の本文');
  await page.locator('.inspection-section-nav-item.active').click();
  // Proves that nothing happens: no navigation follows within the pause.
  await quietFor('navigation');
  assert.match(page.url(), /section=notes/, 'the current section does nothing');
  await page.locator('.inspection-section-nav-item', { hasText: '日時' }).click();
  await page.waitForURL(/section=datetime/);
  assert.equal((await readDoc(page, RECORD)).sections.notes.body, '記事の本文');
  await page.waitForSelector(visibleForm);
  await page.click(`${visibleForm} [data-save-navigate="next"]`);
  await page.waitForURL(/section=meter-reading/);
});

test('a completed month keeps its status when a section is saved', async (t) => {
  const opened = await openSection(t, 'hv-panel', {
    docs: { [RECORD]: { month: '2026-07', status: 'completed', sections: { notes: { body: 'x' } } } },
    answer: () => null,
  });
  const { page } = opened;
  await page.fill('#hv-voltage-rs', '6.6');
  // A change of a completed month is a correction, saved once its reason is given.
  await page.fill('#correction-reason', '測り直し');
  await page.click('dialog[open] [data-choice="ok"]');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  const record = await readDoc(page, RECORD);
  assert.deepEqual([record.status, record.sections.hvPanel.voltage.rS, record.sections.notes.body], ['completed', '6.6', 'x']);
});

test('when the store refuses writes, leaving asks first and submitting shows the error; input stays', async (t) => {
  let leave = false;
  const opened = await openSection(t, 'datetime', { answer: (type) => type !== 'confirm' || leave });
  const { page } = opened;
  await breakDatabase(page);
  await page.fill('#reference-number', 'A-001');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存に失敗しました');
  assert.equal(await page.evaluate(() => document.getElementById('autosave-status').classList.contains('is-error')), true);
  const asked = opened.dialogs.length + 1;
  await page.click('#cancel-btn');
  await waitForDialogs(page, opened.dialogs, asked);
  assert.deepEqual(opened.dialogs.at(-1), ['confirm', '保存に失敗した可能性があります。このまま移動しますか？']);
  assert.match(page.url(), /section=datetime/);
  assert.equal(await page.inputValue('#reference-number'), 'A-001');
  await page.click(`${visibleForm} [data-save-navigate="next"]`);
  await page.waitForFunction(() => !document.getElementById('form-error').hidden);
  assert.equal(await page.textContent('#form-error'), '保存に失敗しました。しばらくしてから再度お試しください。');
  assert.equal(await page.isEnabled(`${visibleForm} [data-save-navigate="next"]`), true);
  leave = true;
  await page.click('#cancel-btn');
  await page.waitForURL(/monthly-inspection-menu\.html/);
});

test('saves never overlap: each starts after the one before it, and the latest input wins', async (t) => {
  const opened = await openSection(t, 'notes', { pausedClock: true });
  const { page } = opened;
  // Each save is held before the store until the test lets it go, so that the next input
  // asks for its save while the one before still runs.
  await page.evaluate(() => {
    window.__saves = [];
    let tick = 0;
    const original = InspectionUtils.saveSectionData;
    InspectionUtils.saveSectionData = (...args) => {
      const entry = { start: (tick += 1), body: args[6].body };
      const held = new Promise((resolve) => {
        entry.release = resolve;
      });
      window.__saves.push(entry);
      return held
        .then(() => original(...args))
        .finally(() => {
          entry.end = tick += 1;
        });
    };
  });
  // Types the text, then lets a second pass without keys, after which the page saves.
  const type = async (text) => {
    await page.evaluate((value) => {
      const area = document.getElementById('notes-body');
      area.value = value;
      area.dispatchEvent(new Event('input', { bubbles: true }));
    }, text);
    await page.clock.runFor(1000);
  };
  const started = (count) => page.waitForFunction((n) => window.__saves.length === n, count);
  const release = (index) => page.evaluate((i) => window.__saves[i].release(), index);
  await type('a');
  await started(1);
  await type('ab');
  await release(0);
  await started(2);
  await type('abc');
  await release(1);
  await started(3);
  await release(2);
  await page.waitForFunction(() => window.__saves[2].end !== undefined);
  const saves = await page.evaluate(() => window.__saves.map(({ start, end, body }) => ({ start, end, body })));
  assert.deepEqual(
    saves.map((save) => save.body),
    ['a', 'ab', 'abc'],
  );
  for (let i = 1; i < saves.length; i += 1) assert.ok(saves[i].start >= saves[i - 1].end, `save ${i} started before save ${i - 1} ended`);
  assert.equal((await readDoc(page, RECORD)).sections.notes.body, 'abc');
});

test('an unknown section goes to the list; a missing site is reported and leads back', async (t) => {
  const unknown = await withPage(t, openWithData(harness, BASE));
  const list = unknown.page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-inspection.html');
  await unknown.goto(sectionPath('nonsense'));
  assert.match((await list).url(), /monthly-inspection\.html\?month=2026-07&v=0\.1\.0$/);
  const missing = await withPage(t, openWithData(harness, { [`${USER}/companies/c1`]: BASE[`${USER}/companies/c1`] }));
  const dialogs = await recordDialogs(missing.page);
  const menu = missing.page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-inspection-menu.html');
  await missing.goto(sectionPath('points'));
  await menu;
  assert.deepEqual(dialogs, [['alert', '事業場が見つかりません。']]);
});

test('a narrow window keeps the current section in sight in the bar and the 以下 boxes beside their label', async (t) => {
  const saved = { datetime: {}, meterReading: {}, hvPanel: {}, transformer: { entries: {} }, points: { items: {} } };
  const opened = await withPage(
    t,
    openWithData(harness, {
      ...BASE,
      [`${SITE}/equipments/t1`]: { equipmentType: 'transformer', name: 'TR-1', sortOrder: 0, spec: { ratedAmps: 100 } },
      [RECORD]: { month: '2026-07', status: 'in_progress', sections: saved },
    }),
  );
  const { page } = opened;
  await page.setViewportSize({ width: 360, height: 700 });
  for (const section of ['notes', 'points']) {
    await opened.goto(sectionPath(section));
    await page.waitForSelector(visibleForm);
    const [bar, item] = await page.evaluate(() =>
      [document.getElementById('inspection-section-nav-inner'), document.querySelector('.inspection-section-nav-item.active')].map((node) =>
        node.getBoundingClientRect().toJSON(),
      ),
    );
    assert.ok(item.left >= bar.left && item.right <= bar.right, `${section}: ${JSON.stringify({ bar, item })}`);
  }
  for (const section of ['hv-panel', 'transformer']) {
    await opened.goto(sectionPath(section));
    await page.waitForSelector(`${visibleForm} .current-field-row .checkbox-label`);
    const gaps = await page.$$eval(`${visibleForm} .current-field-row .checkbox-label`, (labels) =>
      labels.map((label) => {
        const box = label.querySelector('input').getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(label);
        range.setStartAfter(label.querySelector('input'));
        return range.getBoundingClientRect().left - box.right;
      }),
    );
    assert.equal(gaps.length, 3);
    for (const gap of gaps) assert.ok(gap >= 0 && gap <= 12, `${section}: the box is ${gap}px from 以下`);
  }
  await page.screenshot({ path: `${outputFolder}/section-bar-narrow.png` });
});
