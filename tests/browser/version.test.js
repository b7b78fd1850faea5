// The version check, the version footer and the versioned links, on the real pages.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { quietFor } from '../support/quiet.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const VERSION_KEY = 'sorel_app_version_pavo_beta';

// Waits for the page to load, then proves that no reload follows: nothing on the page
// tells that none will come.
async function loadedWithoutReload(page) {
  await page.waitForLoadState('load');
  await quietFor('reload');
}

// Opens a page and records every main-frame navigation it makes.
async function openCounting(t, path, { before } = {}) {
  const opened = await withPage(t, harness.open(null));
  if (before) await before(opened);
  const navigations = [];
  opened.page.on('framenavigated', (frame) => {
    if (frame === opened.page.mainFrame()) navigations.push(frame.url());
  });
  await opened.page.goto(harness.url(path));
  await loadedWithoutReload(opened.page);
  return { ...opened, navigations };
}

test('a fresh profile starts without reload and remembers the version', async (t) => {
  const opened = await openCounting(t, `home.html?v=${APP_VERSION}`);
  assert.equal(opened.navigations.length, 1);
  assert.equal(await opened.page.evaluate(() => window.APP_VERSION), APP_VERSION);
  assert.equal(await opened.page.evaluate((key) => localStorage.getItem(key), VERSION_KEY), APP_VERSION);
  assert.deepEqual(await opened.violations(), []);
  assert.deepEqual(opened.errors, []);
});

test('an older stored version reloads once with _v, and _v alone prevents a reload', async (t) => {
  const setOld = async ({ page }) => {
    await page.goto(harness.url('index.html'));
    await page.evaluate((key) => localStorage.setItem(key, '0.0.9'), VERSION_KEY);
  };
  const opened = await openCounting(t, `home.html?v=${APP_VERSION}`, { before: setOld });
  assert.equal(opened.navigations.length, 2, opened.navigations.join('\n'));
  const reloaded = new URL(opened.navigations[1]);
  assert.equal(reloaded.pathname, '/home.html');
  assert.equal(reloaded.searchParams.get('_v'), APP_VERSION);
  assert.equal(reloaded.searchParams.get('v'), APP_VERSION);
  assert.equal(await opened.page.evaluate((key) => localStorage.getItem(key), VERSION_KEY), APP_VERSION);
  // The next page finds the version equal and does not reload.
  await opened.page.goto(harness.url(`index.html?v=${APP_VERSION}`));
  await loadedWithoutReload(opened.page);
  assert.equal(opened.navigations.length, 3);
  const withV = await openCounting(t, `index.html?_v=${APP_VERSION}`, { before: setOld });
  assert.equal(withV.navigations.length, 1);
});

test('storage that cannot be read or written never causes more than one reload', async (t) => {
  const opened = await openCounting(t, `home.html?v=${APP_VERSION}`, {
    before: ({ context }) =>
      context.addInitScript(() => {
        Storage.prototype.getItem = () => '0.0.9';
        Storage.prototype.setItem = () => {
          throw new DOMException('full', 'QuotaExceededError');
        };
      }),
  });
  assert.equal(opened.navigations.length, 2);
  assert.match(opened.page.url(), /_v=0\.1\.0/);
  await opened.page.waitForSelector('#onboarding-panel:not([hidden])');
  const unreadable = await openCounting(t, `home.html?v=${APP_VERSION}`, {
    before: ({ context }) =>
      context.addInitScript(() => {
        Storage.prototype.getItem = () => {
          throw new DOMException('denied', 'SecurityError');
        };
      }),
  });
  assert.equal(unreadable.navigations.length, 1);
  await unreadable.page.waitForSelector('#onboarding-panel:not([hidden])');
  assert.deepEqual(unreadable.errors, []);
});

// The version is written into the check by the build: a page asks for nothing before it
// draws, and a version file that cannot be read changes nothing.
test('the version check asks for no file: the version is the one the build wrote in', async (t) => {
  const requested = [];
  const opened = await openCounting(t, `home.html?v=${APP_VERSION}`, {
    before: ({ context }) =>
      context.route(/\/version\.js/, (route) => {
        requested.push(route.request().url());
        return route.abort();
      }),
  });
  assert.deepEqual(requested, []);
  assert.equal(opened.navigations.length, 1);
  assert.equal(await opened.page.evaluate(() => window.APP_VERSION), APP_VERSION);
  assert.equal(await opened.page.textContent('.app-version-footer'), `v${APP_VERSION}`);
  await opened.page.waitForSelector('#onboarding-panel:not([hidden])');
  assert.deepEqual(opened.errors, []);
});

test('the footer shows the version once, also when its script runs twice', async (t) => {
  for (const path of [`home.html?v=${APP_VERSION}`, `index.html?v=${APP_VERSION}`]) {
    const opened = await openCounting(t, path);
    await opened.page.addScriptTag({ url: `version-display.js?v=${APP_VERSION}&again` });
    const footers = await opened.page.$$eval('.app-version-footer', (nodes) =>
      nodes.map((node) => ({
        tag: node.tagName,
        text: node.textContent,
        label: node.getAttribute('aria-label'),
        position: getComputedStyle(node).position,
        size: getComputedStyle(node).fontSize,
        events: getComputedStyle(node).pointerEvents,
      })),
    );
    assert.deepEqual(
      footers,
      [{ tag: 'FOOTER', text: `v${APP_VERSION}`, label: 'アプリバージョン', position: 'fixed', size: '11px', events: 'none' }],
      path,
    );
    assert.deepEqual(await opened.violations(), [], path);
  }
});

test(`every script, style sheet and link of the start pages carries v=${APP_VERSION}`, async (t) => {
  // The old sites page forwards to the customers list; the others forward nowhere.
  const forwarding = {
    'index.html': undefined,
    'home.html': undefined,
    'sites.html': `0; url=customers.html?v=${APP_VERSION}`,
  };
  for (const [path, expected] of Object.entries(forwarding)) {
    const html = await (await fetch(harness.url(path))).text();
    const urls = [...html.matchAll(/\b(?:src|href)="([^"]+)"/g)].map((match) => match[1]);
    assert.ok(urls.length > 0, path);
    for (const url of urls) assert.match(url, /[?&](amp;)?v=0\.1\.0(&|$)/, `${path}: ${url}`);
    assert.equal(html.match(/http-equiv="refresh" content="([^"]+)"/)?.[1], expected, path);
  }
});
