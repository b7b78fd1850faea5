// The start page, the sample data it writes, the home page with its onboarding panel,
// and the forwarding page, as a user meets them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DOCUMENT_STORE_SCRIPTS } from '../support/fixtures.js';
import { breakDatabase, readAllDocs } from '../support/store.js';
import { outputFolder } from '../support/paths.js';
import fs from 'node:fs/promises';
import path from 'node:path';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const ONBOARDING_KEY = 'sorel.trialGuidesVisible.local-user';

function monthKeyNow() {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
}

async function startFromIndex(opened) {
  await opened.page.click('#start-btn');
  await opened.page.waitForURL(/\/home\.html\?v=0\.1\.0$/);
  await opened.page.waitForSelector('#onboarding-panel:not([hidden])');
}

test('the start page shows its card under its nonce style', async (t) => {
  const opened = await withPage(t, harness.open(`index.html?v=${APP_VERSION}`));
  const look = await opened.page.evaluate(() => {
    const style = (selector) => getComputedStyle(document.querySelector(selector));
    return {
      title: document.title,
      bodyBackground: style('body').backgroundColor,
      bodyDisplay: style('body').display,
      cardWidth: document.querySelector('.message').getBoundingClientRect().width,
      cardBackground: style('.message').backgroundColor,
      badge: [document.querySelector('.badge').textContent, style('.badge').color, style('.badge').fontWeight],
      button: [document.getElementById('start-btn').textContent, style('#start-btn').backgroundColor, style('#start-btn').color],
      appName: [document.querySelector('.app-name').textContent, style('.app-name').fontSize],
      subtitle: document.querySelector('.app-subtitle').textContent,
      description: document.querySelector('meta[name="description"]').content,
      styleNonce: document.querySelector('style').nonce.length > 0,
    };
  });
  assert.deepEqual(look, {
    title: 'ベルモラ電気管理 体験版',
    bodyBackground: 'rgb(236, 239, 241)',
    bodyDisplay: 'flex',
    cardWidth: 420,
    cardBackground: 'rgb(255, 255, 255)',
    badge: ['オフライン体験版', 'rgb(197, 70, 0)', '700'],
    button: ['体験をはじめる', 'rgb(2, 115, 170)', 'rgb(255, 255, 255)'],
    appName: ['ベルモラ電気管理', '26px'],
    subtitle: '電気保安管理業務　報告書作成ツール',
    description: '電気保安管理業務の報告書作成ツール体験版。オフラインで動作します。',
    styleNonce: true,
  });
  await fs.mkdir(outputFolder, { recursive: true });
  await opened.page.screenshot({ path: path.join(outputFolder, 'chromium-start-page.png') });
  await opened.page.setViewportSize({ width: 360, height: 700 });
  assert.equal(await opened.page.evaluate(() => document.querySelector('.message').getBoundingClientRect().width), 328);
  assert.deepEqual(await opened.violations(), []);
  assert.deepEqual(opened.errors, []);
});

test('the start button writes the sample once, in order, and leads to the home menu', async (t) => {
  const opened = await withPage(t, harness.open(`index.html?v=${APP_VERSION}`));
  const writes = [];
  await opened.page.exposeFunction('recordWrite', (path) => writes.push(path));
  const recordPuts = () => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value, ...rest) {
      // The store's change mark goes with every write of documents.
      if (this.name !== 'meta' || value.key !== 'changedSinceBackup')
        window.recordWrite(this.name === 'meta' ? `meta:${value.key}` : value.path);
      return put.call(this, value, ...rest);
    };
  };
  await opened.context.addInitScript(recordPuts);
  await opened.page.evaluate(recordPuts);
  await startFromIndex(opened);
  const docs = await readAllDocs(opened.page);
  const paths = Object.keys(docs);
  assert.equal(paths.length, 7);
  const company = paths.find((path) => /^users\/local-user\/companies\/[a-z0-9]{20}$/.test(path));
  const site = paths.find((path) => /\/sites\/[a-z0-9]{20}$/.test(path));
  const equipment = paths.filter((path) => /\/equipments\/[a-z0-9]{20}$/.test(path));
  const record = `${site}/monthlyInspections/${monthKeyNow()}`;
  const lastYear = `${site}/annualInspections/${Number(monthKeyNow().slice(0, 4)) - 1}`;
  assert.ok(site.startsWith(`${company}/sites/`));
  assert.deepEqual(writes.slice(0, 2), ['users/local-user', company]);
  assert.deepEqual(writes.slice(2), [site, ...writes.slice(3, 5), record, lastYear, 'meta:demoSeeded']);
  assert.equal(docs[lastYear].status, 'completed');
  assert.deepEqual(new Set(writes.slice(3, 5)), new Set(equipment));

  const { updatedAt, ...office } = docs['users/local-user'].inspectorInfo;
  assert.ok(updatedAt instanceof Date || typeof updatedAt === 'object');
  assert.deepEqual(office, {
    companyName: 'サンプル電気管理事務所',
    postalCode: '1000001',
    addressPrefectureCity: '東京都千代田区',
    addressStreet: '千代田1-1',
    addressBuilding: '',
    invoiceNumber: 'T1234567890123',
    inspectorName: '山田 太郎',
    contact: '03-0000-0000',
  });
  assert.equal(docs[company].name, 'サンプル株式会社');
  assert.equal(docs[company].sortOrder, 0);
  const siteData = docs[site];
  assert.deepEqual(siteData.monthlyInspectionMonths, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  assert.deepEqual(siteData.contacts, [{ name: '佐藤', title: '施設担当', phone: '03-1111-2222', isPrimary: true }]);
  assert.deepEqual(
    [
      siteData.powerCompanyConfirmedDay,
      siteData.multiplier,
      siteData.contractPower,
      siteData.equipmentCapacityKva,
      siteData.contractEquipmentPowerKw,
    ],
    [15, 1, 50, 100, null],
  );
  assert.equal(siteData.address, '東京都千代田区丸の内1-1-1');
  const [transformer, meter] = [writes[3], writes[4]].map((path) => docs[path]);
  assert.equal(transformer.equipmentType, 'transformer');
  assert.deepEqual(
    [transformer.spec.capacity, transformer.spec.voltage1, transformer.spec.voltage2, transformer.spec.remarks],
    ['100', '6600', '210', '体験版サンプル'],
  );
  assert.equal(meter.equipmentType, 'energy_meter');
  assert.deepEqual(meter.spec, {});
  assert.equal(docs[record].month, monthKeyNow());
  assert.equal(docs[record].status, 'not_started');
  for (const path of [company, site, ...equipment, record]) {
    assert.ok(docs[path].createdAt instanceof Object && docs[path].updatedAt instanceof Object, path);
  }

  // The home page seeds on every load: a second run writes nothing.
  const before = writes.length;
  await opened.page.reload();
  await opened.page.waitForSelector('#onboarding-panel:not([hidden])');
  assert.equal(writes.length, before);
  assert.equal(Object.keys(await readAllDocs(opened.page)).length, 7);
  assert.equal(await opened.page.textContent('#user-email'), 'モード: 体験版ユーザー（ローカル）');
  assert.equal(await opened.page.isHidden('#guide-restore'), true);
  await fs.mkdir(outputFolder, { recursive: true });
  await opened.page.screenshot({ path: path.join(outputFolder, 'chromium-home-page.png') });
  assert.deepEqual(await opened.violations(), []);
  assert.deepEqual(opened.errors, []);
});

test('seeding keeps other fields of the user document and dates the record by the local month', async (t) => {
  for (const [now, month] of [
    ['2026-12-31T23:30:00+09:00', '2026-12'],
    ['2027-01-01T00:10:00+09:00', '2027-01'],
  ]) {
    const opened = await withPage(t, harness.openBlank([...DOCUMENT_STORE_SCRIPTS, 'demo-seed.js']));
    await opened.page.clock.setFixedTime(new Date(now));
    const result = await opened.page.evaluate(async () => {
      const db = firebase.firestore();
      await db.doc('users/local-user').set({ note: 'keep', inspectorInfo: { companyName: 'old', extra: 'x' } });
      await DemoSeed.seedIfNeeded();
      const user = (await db.doc('users/local-user').get()).data();
      const companies = await db.collection('users/local-user/companies').get();
      const sites = await companies.docs[0].ref.collection('sites').get();
      const records = await sites.docs[0].ref.collection('monthlyInspections').get();
      return {
        note: user.note,
        info: [user.inspectorInfo.companyName, user.inspectorInfo.extra],
        records: records.docs.map((doc) => [doc.id, doc.data().month]),
      };
    });
    assert.deepEqual(result, { note: 'keep', info: ['サンプル電気管理事務所', 'x'], records: [[month, month]] });
  }
});

test('overlapping seeding calls of one page write one sample', async (t) => {
  const opened = await withPage(t, harness.openBlank([...DOCUMENT_STORE_SCRIPTS, 'demo-seed.js']));
  const companies = await opened.page.evaluate(async () => {
    await Promise.all([DemoSeed.seedIfNeeded(), DemoSeed.seedIfNeeded(), DemoSeed.seedIfNeeded()]);
    return (await firebase.firestore().collection('users/local-user/companies').get()).size;
  });
  assert.equal(companies, 1);
});

test('a failing seed is reported on the start page, writes nothing and the button works again', async (t) => {
  const opened = await withPage(t, harness.open(`index.html?v=${APP_VERSION}`));
  const { page } = opened;
  await breakDatabase(page);
  const engineDialogs = [];
  page.on('dialog', async (dialog) => {
    engineDialogs.push(dialog.message());
    await dialog.dismiss();
  });
  // Each failure shows the line again: the page counts how often it was shown.
  await page.evaluate(() => {
    window.__failuresShown = 0;
    const line = document.getElementById('start-error');
    new MutationObserver(() => {
      if (!line.hidden) window.__failuresShown += 1;
    }).observe(line, { attributes: true, attributeFilter: ['hidden'] });
  });
  const told = (count) =>
    page
      .waitForFunction((n) => window.__failuresShown === n && !document.getElementById('start-btn').disabled, count)
      .then(() => page.textContent('#start-error'));
  await page.click('#start-btn');
  assert.match(await told(1), /^初期化に失敗しました: .+/);
  assert.equal(await page.textContent('#start-btn'), '体験をはじめる');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'start-btn', 'Enter tries again');
  assert.match(page.url(), /index\.html/);
  await page.keyboard.press('Enter');
  assert.match(await told(2), /^初期化に失敗しました: .+/, 'the button can be pressed again');
  assert.deepEqual(engineDialogs, []);
});

test('the start button has the focus, and the start page says the data are backed up', async (t) => {
  const opened = await withPage(t, harness.open(`index.html?v=${APP_VERSION}`));
  const { page } = opened;
  assert.equal(await page.evaluate(() => document.activeElement.id), 'start-btn');
  const text = await page.textContent('.message');
  assert.match(text, /バックアップは毎日自動で保存されます/);
  assert.doesNotMatch(text, /データバックアップが必要な場合は/);
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/home\.html\?v=0\.1\.0$/);
});

test('the onboarding panel can be hidden and shown again, and the choice survives a reload', async (t) => {
  const opened = await withPage(t, harness.open(`index.html?v=${APP_VERSION}`));
  const { page } = opened;
  await startFromIndex(opened);
  await page.click('#hide-onboarding-btn');
  assert.deepEqual([await page.isHidden('#onboarding-panel'), await page.isVisible('#guide-restore')], [true, true]);
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), ONBOARDING_KEY), '0');
  await page.reload();
  await page.waitForSelector('#guide-restore:not([hidden])');
  assert.equal(await page.isHidden('#onboarding-panel'), true);
  await page.click('#show-onboarding-btn');
  assert.deepEqual([await page.isVisible('#onboarding-panel'), await page.isHidden('#guide-restore')], [true, true]);
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), ONBOARDING_KEY), '1');
  await page.evaluate((key) => localStorage.setItem(key, 'false'), ONBOARDING_KEY);
  await page.reload();
  await page.waitForSelector('#onboarding-panel:not([hidden])');
  const links = await page.$$eval('.onboarding-actions a, .menu-grid a', (nodes) =>
    nodes.map((node) => [node.textContent.trim(), node.getAttribute('href')]),
  );
  assert.deepEqual(links, [
    ['サンプルを印刷してみる', `monthly-report-print.html?demo=1&v=${APP_VERSION}`],
    ['入力方法のガイド', `input-guide.html?v=${APP_VERSION}`],
    ['顧客管理', `customers.html?v=${APP_VERSION}`],
    ['月次点検', `monthly-inspection.html?v=${APP_VERSION}`],
    ['年次点検', `annual-inspections.html?v=${APP_VERSION}`],
    ['点検者情報', `inspector-info.html?v=${APP_VERSION}`],
    ['データの書き出し・読み込み', `data-transfer.html?v=${APP_VERSION}`],
  ]);
  assert.equal(await page.locator('.home-link, .back-link').count(), 0);
  await page.click('#logout-btn');
  await page.waitForURL(/\/index\.html\?v=0\.1\.0$/);
  assert.equal(Object.keys(await readAllDocs(page)).length, 7, 'going back to the start changes no data');
  assert.deepEqual(opened.errors, []);
});

test('OnboardingPrefs keeps one choice per user, "anon" without one, and shows when storage fails', async (t) => {
  const opened = await withPage(t, harness.openBlank(['onboarding-prefs.js']));
  const result = await opened.page.evaluate(() => {
    const out = {};
    out.fresh = OnboardingPrefs.isVisible('u1');
    OnboardingPrefs.hide('u1');
    OnboardingPrefs.hide(null);
    out.stored = [localStorage.getItem('sorel.trialGuidesVisible.u1'), localStorage.getItem('sorel.trialGuidesVisible.anon')];
    out.afterHide = [OnboardingPrefs.isVisible('u1'), OnboardingPrefs.isVisible('u2'), OnboardingPrefs.isVisible(undefined)];
    OnboardingPrefs.show('u1');
    out.afterShow = OnboardingPrefs.isVisible('u1');
    out.values = ['', 'false', '0', 'no'].map((value) => {
      localStorage.setItem('sorel.trialGuidesVisible.u3', value);
      return OnboardingPrefs.isVisible('u3');
    });
    Storage.prototype.getItem = () => {
      throw new Error('denied');
    };
    Storage.prototype.setItem = () => {
      throw new Error('full');
    };
    OnboardingPrefs.hide('u1');
    out.broken = OnboardingPrefs.isVisible('u1');
    return out;
  });
  assert.deepEqual(result, {
    fresh: true,
    stored: ['0', '0'],
    afterHide: [false, true, false],
    afterShow: true,
    values: [true, true, false, true],
    broken: true,
  });
});

test('the home menu still works when seeding fails, with neither panel nor restore line', async (t) => {
  const opened = await withPage(t, harness.open(`index.html?v=${APP_VERSION}`));
  await breakDatabase(opened.page);
  const failed = opened.page.waitForEvent('console', (message) => message.text().startsWith('サンプルデータの準備に失敗しました'));
  await opened.page.goto(harness.url(`home.html?v=${APP_VERSION}`));
  // The page reports the failed seeding, after which it shows nothing more.
  await failed;
  assert.equal(await opened.page.textContent('#user-email'), '');
  assert.deepEqual([await opened.page.isHidden('#onboarding-panel'), await opened.page.isHidden('#guide-restore')], [true, true]);
  await opened.page.click('text=顧客管理');
  await opened.page.waitForURL(/\/customers\.html\?v=0\.1\.0$/);
});

test('the forwarding page ends on the customers list', async (t) => {
  const opened = await withPage(t, harness.open(null));
  await opened.page.goto(harness.url('sites.html'));
  await opened.page.waitForURL(/\/customers\.html\?v=0\.1\.0$/);
  const html = await (await fetch(harness.url('sites.html'))).text();
  assert.match(html, /<title>リダイレクト中…<\/title>/);
  assert.match(html, /<a href="customers\.html\?v=0\.1\.0">顧客管理へ移動<\/a>/);
});
