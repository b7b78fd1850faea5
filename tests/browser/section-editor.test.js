// The section editor frame: start-up, section bar, autosave, leaving and its failures.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser } from '../support/browser.js';
import { USER, openWithData, readDoc, recordDialogs } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { breakDatabase } from '../support/store.js';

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

async function openSection(section, { docs = {}, extra = '', answer } = {}) {
  const opened = await openWithData(harness, { ...BASE, ...docs });
  await opened.context.addInitScript(countRecordPuts);
  const dialogs = recordDialogs(opened.page, answer);
  await opened.goto(sectionPath(section, extra));
  if (section === 'history') await opened.page.waitForSelector('#section-placeholder:not([hidden])');
  else await opened.page.waitForSelector(visibleForm);
  // The builder is registered once the form shows the stored data.
  await opened.page.waitForTimeout(150);
  return { ...opened, dialogs, puts: () => opened.page.evaluate(() => window.__recordPuts) };
}

test('opening a section creates the record in progress before showing it; history saves nothing', async () => {
  const opened = await openSection('history');
  try {
    const { page } = opened;
    assert.equal(await page.textContent('#page-title'), '過去の記録');
    assert.equal((await page.textContent('#section-placeholder')).trim(), 'この項目は準備中です。');
    assert.equal(await page.isHidden('#inspection-section-nav'), true);
    assert.equal(await page.title(), '過去の記録 - 電気保安管理業務　報告書作成ツール');
    const record = await readDoc(page, RECORD);
    assert.deepEqual([record.status, record.month, 'sections' in record], ['in_progress', '2026-07', false]);
    assert.equal(await opened.puts(), 1, 'only the start-up wrote the record');
    await page.click('#back-link');
    await page.waitForURL(/monthly-inspection-menu\.html/);
    assert.equal('sections' in await readDoc(page, RECORD), false, 'leaving the history page saves nothing');
  } finally {
    await opened.close();
  }
});

test('leaving an untouched section at once saves it, so the menu and the bar show it saved', async () => {
  const opened = await openSection('datetime');
  try {
    const { page } = opened;
    const bar = await page.$$eval('.inspection-section-nav-item', (links) => links.map((link) => [
      link.firstChild.textContent, link.classList.contains('active'), link.getAttribute('aria-current'), link.getAttribute('href'),
    ]));
    assert.deepEqual(bar.map(([label]) => label), ['日時', '検針', '高圧', '変圧器', '点検', '記事']);
    assert.deepEqual(bar[0].slice(1, 3), [true, 'page']);
    assert.equal(bar[1][3], 'inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=meter-reading&v=0.1.0');
    assert.equal(await page.textContent(`${visibleForm} [data-save-navigate="next"]`), '次へ（検針）');
    await page.click('#cancel-btn');
    await page.waitForURL(/monthly-inspection-menu\.html/);
    await page.waitForSelector('.menu-btn-status');
    const record = await readDoc(page, RECORD);
    assert.deepEqual(record.sections.datetime, {
      useMeterCurrentTimestamp: false, inspectionDate: '', inspectionHour: null, inspectionMinute: null, weather: '',
      outdoorTemp: null, roomTemp: null, humidity: null, referenceNumber: '',
    });
    assert.equal(await page.locator('.menu-btn').first().locator('.menu-btn-status').textContent(), '済');
    await page.locator('.menu-btn').nth(1).click();
    await page.waitForSelector(visibleForm);
    assert.equal(await page.locator('.inspection-section-nav-item').first().evaluate((link) => link.classList.contains('saved')), true);
  } finally {
    await opened.close();
  }
});

test('continuous typing keeps the status at 保存中… and saves once, after the last key', async () => {
  const opened = await openSection('notes');
  try {
    const { page } = opened;
    const before = await opened.puts();
    for (const key of '点検異常なし') {
      await page.type('#notes-body', key);
      await page.waitForTimeout(250);
      assert.equal(await page.textContent('#autosave-status'), '保存中…');
    }
    assert.equal(await opened.puts(), before, 'no save while typing');
    await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
    assert.equal(await opened.puts(), before + 1);
    assert.equal((await readDoc(page, RECORD)).sections.notes.body, '点検異常なし');
  } finally {
    await opened.close();
  }
});

test('with returnTo print the bar keeps the flag and both buttons lead to the report', async () => {
  for (const button of ['menu', 'next']) {
    const opened = await openSection('points', { extra: '&returnTo=print' });
    try {
      const { page } = opened;
      const hrefs = await page.$$eval('.inspection-section-nav-item', (links) => links.map((link) => link.getAttribute('href')));
      for (const href of hrefs) assert.match(href, /&v=0\.1\.0&returnTo=print$/);
      assert.equal(await page.textContent(`${visibleForm} [data-save-navigate="next"]`), '次へ（記事）');
      const report = page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-report-print.html');
      await page.click(`${visibleForm} [data-save-navigate="${button}"]`);
      assert.match((await report).url(), /monthly-report-print\.html\?companyId=c1&siteId=s1&month=2026-07&v=0\.1\.0$/);
    } finally {
      await opened.close();
    }
  }
});

test('the notes form ends the chain; next leads along the sections; the bar leaves through a save', async () => {
  const opened = await openSection('notes');
  try {
    const { page } = opened;
    assert.deepEqual(await page.$$eval(`${visibleForm} [data-save-navigate]`, (buttons) => buttons.map((b) => [b.textContent, b.className])),
      [['メニューへ', 'btn']]);
    await page.fill('#notes-body', '記事の本文');
    await page.locator('.inspection-section-nav-item.active').click();
    await page.waitForTimeout(200);
    assert.match(page.url(), /section=notes/, 'the current section does nothing');
    await page.locator('.inspection-section-nav-item', { hasText: '日時' }).click();
    await page.waitForURL(/section=datetime/);
    assert.equal((await readDoc(page, RECORD)).sections.notes.body, '記事の本文');
    await page.waitForSelector(visibleForm);
    await page.click(`${visibleForm} [data-save-navigate="next"]`);
    await page.waitForURL(/section=meter-reading/);
  } finally {
    await opened.close();
  }
});

test('a completed month keeps its status when a section is saved', async () => {
  const opened = await openSection('hv-panel', { docs: { [RECORD]: { month: '2026-07', status: 'completed', sections: { notes: { body: 'x' } } } } });
  try {
    const { page } = opened;
    await page.fill('#hv-voltage-rs', '6.6');
    await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
    const record = await readDoc(page, RECORD);
    assert.deepEqual([record.status, record.sections.hvPanel.voltage.rS, record.sections.notes.body], ['completed', '6.6', 'x']);
  } finally {
    await opened.close();
  }
});

test('when the store refuses writes, leaving asks first and submitting shows the error; input stays', async () => {
  let leave = false;
  const opened = await openSection('datetime', { answer: (type) => type !== 'confirm' || leave });
  try {
    const { page } = opened;
    await breakDatabase(page);
    await page.fill('#reference-number', 'A-001');
    await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存に失敗しました');
    assert.equal(await page.evaluate(() => document.getElementById('autosave-status').classList.contains('is-error')), true);
    await page.click('#cancel-btn');
    await page.waitForTimeout(300);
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
  } finally {
    await opened.close();
  }
});

test('saves never overlap: each starts after the one before it, and the latest input wins', async () => {
  const opened = await openSection('notes');
  try {
    const { page } = opened;
    const saves = await page.evaluate(async () => {
      const saves = [];
      const original = InspectionUtils.saveSectionData;
      InspectionUtils.saveSectionData = (...args) => {
        const entry = { start: performance.now(), body: args[6].body };
        saves.push(entry);
        return new Promise((resolve) => setTimeout(resolve, 400)).then(() => original(...args)).finally(() => { entry.end = performance.now(); });
      };
      const area = document.getElementById('notes-body');
      const type = (text) => { area.value = text; area.dispatchEvent(new Event('input', { bubbles: true })); };
      type('a');
      await new Promise((resolve) => setTimeout(resolve, 650));
      type('ab');
      await new Promise((resolve) => setTimeout(resolve, 650));
      type('abc');
      await new Promise((resolve) => setTimeout(resolve, 2500));
      return saves;
    });
    assert.deepEqual(saves.map((save) => save.body), ['a', 'ab', 'abc']);
    for (let i = 1; i < saves.length; i += 1) assert.ok(saves[i].start >= saves[i - 1].end, `save ${i} started before save ${i - 1} ended`);
    assert.equal((await readDoc(page, RECORD)).sections.notes.body, 'abc');
  } finally {
    await opened.close();
  }
});

test('an unknown section goes to the list; a missing site is reported and leads back', async () => {
  const unknown = await openWithData(harness, BASE);
  try {
    const list = unknown.page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-inspection.html');
    await unknown.goto(sectionPath('nonsense'));
    assert.match((await list).url(), /monthly-inspection\.html\?month=2026-07&v=0\.1\.0$/);
  } finally {
    await unknown.close();
  }
  const missing = await openWithData(harness, { [`${USER}/companies/c1`]: BASE[`${USER}/companies/c1`] });
  try {
    const dialogs = recordDialogs(missing.page);
    const menu = missing.page.waitForRequest((request) => new URL(request.url()).pathname === '/monthly-inspection-menu.html');
    await missing.goto(sectionPath('points'));
    await menu;
    assert.deepEqual(dialogs, [['alert', '事業場が見つかりません。']]);
  } finally {
    await missing.close();
  }
});

test('a narrow window keeps the current section in sight in the bar and the 以下 boxes beside their label', async () => {
  const saved = { datetime: {}, meterReading: {}, hvPanel: {}, transformer: { entries: {} }, points: { items: {} } };
  const opened = await openWithData(harness, {
    ...BASE,
    [`${SITE}/equipments/t1`]: { equipmentType: 'transformer', name: 'TR-1', sortOrder: 0, spec: { ratedAmps: 100 } },
    [RECORD]: { month: '2026-07', status: 'in_progress', sections: saved },
  });
  try {
    const { page } = opened;
    await page.setViewportSize({ width: 360, height: 700 });
    for (const section of ['notes', 'points']) {
      await opened.goto(sectionPath(section));
      await page.waitForSelector(visibleForm);
      const [bar, item] = await page.evaluate(() => [document.getElementById('inspection-section-nav-inner'),
        document.querySelector('.inspection-section-nav-item.active')].map((node) => node.getBoundingClientRect().toJSON()));
      assert.ok(item.left >= bar.left && item.right <= bar.right, `${section}: ${JSON.stringify({ bar, item })}`);
    }
    for (const section of ['hv-panel', 'transformer']) {
      await opened.goto(sectionPath(section));
      await page.waitForSelector(`${visibleForm} .current-field-row .checkbox-label`);
      const gaps = await page.$$eval(`${visibleForm} .current-field-row .checkbox-label`, (labels) => labels.map((label) => {
        const box = label.querySelector('input').getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(label);
        range.setStartAfter(label.querySelector('input'));
        return range.getBoundingClientRect().left - box.right;
      }));
      assert.equal(gaps.length, 3);
      for (const gap of gaps) assert.ok(gap >= 0 && gap <= 12, `${section}: the box is ${gap}px from 以下`);
    }
    await page.screenshot({ path: `${outputFolder}/section-bar-narrow.png` });
  } finally {
    await opened.close();
  }
});
