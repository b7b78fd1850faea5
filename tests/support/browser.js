// Debian's Chromium through playwright-core, one fresh context (empty IndexedDB and
// storage) per page, with policy violations and uncaught errors collected.
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { startServer } from './server.js';
import { APP_VERSION } from './version.js';

export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumFlags });
}

const BLANK_PAGE = '<!DOCTYPE html><html lang="ja"><head><meta charset="utf-8"><title>test</title></head><body></body></html>';

// Runs in every document before its own scripts; init scripts are not subject to the
// page's content security policy, so the listener sees every violation.
function recordViolations() {
  window.__policyViolations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.__policyViolations.push({
      directive: event.effectiveDirective,
      blockedURI: event.blockedURI,
      sample: event.sample,
    });
  });
}

// Pages of one running server in one browser.
export function createHarness(getServer, getBrowser) {
  const harness = {
    url(path = '') {
      return new URL(path, getServer().url).href;
    },
    // A page in a fresh context; `errors` and `violations` gather what a user must never meet.
    async open(path, { viewport = { width: 1100, height: 760 } } = {}) {
      const context = await getBrowser().newContext({ viewport, locale: 'ja-JP', timezoneId: 'Asia/Tokyo' });
      await context.addInitScript(recordViolations);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      if (path !== null) await page.goto(harness.url(path));
      return {
        page,
        context,
        errors,
        violations: () => page.evaluate(() => window.__policyViolations ?? []),
        close: () => context.close(),
      };
    },
    // A blank document at the server's origin under the policy the server gives its
    // pages, into which the named scripts are loaded from the server and run in their
    // order, as a page's script elements are: for testing shared scripts without a page's
    // own logic. Added together (elements added by script that are not async run in the
    // order added), they are fetched side by side.
    async openBlank(scripts = [], { query = '', setup } = {}) {
      const opened = await harness.open(null);
      const blank = (url) => url.pathname === '/test-blank.html';
      await opened.context.route(blank, async (route) => {
        const served = await route.fetch({ url: harness.url('index.html') });
        await route.fulfill({ response: served, body: BLANK_PAGE });
      });
      await opened.page.goto(harness.url(`test-blank.html${query}`));
      await opened.context.unroute(blank);
      if (setup) await opened.page.evaluate(setup);
      await opened.page.evaluate(
        (urls) =>
          Promise.all(
            urls.map(
              (url) =>
                new Promise((resolve, reject) => {
                  const script = document.createElement('script');
                  script.async = false;
                  script.src = url;
                  script.addEventListener('load', resolve);
                  script.addEventListener('error', () => reject(new Error(`${url} could not be loaded`)));
                  document.head.append(script);
                }),
            ),
          ),
        scripts.map((script) => `${script}?v=${APP_VERSION}`),
      );
      return opened;
    },
  };
  return harness;
}

// The page being opened (an `opened` from the harness or a fixture, or its promise),
// closed through the test context's `after` hook once the test ends, passed or failed:
//   const opened = await withPage(t, harness.open('index.html'));
export async function withPage(t, opening) {
  const opened = await opening;
  t.after(() => opened.close());
  return opened;
}

// Starts the loopback server and Chromium for the test file; call at module level.
export function useBrowser() {
  let server = null;
  let browser = null;
  const harness = createHarness(
    () => server,
    () => browser,
  );
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });
  return harness;
}
