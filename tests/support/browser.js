// Debian's Chromium through playwright-core, one fresh context (empty IndexedDB and
// storage) per page, with policy violations and uncaught errors collected.
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { startServer } from './server.js';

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

// Starts the loopback server and Chromium for the test file; call at module level.
export function useBrowser() {
  const harness = {
    server: null,
    browser: null,
    url(path = '') {
      return new URL(path, harness.server.url).href;
    },
    // A page in a fresh context; `problems` gathers what a user must never meet.
    async open(path, { viewport = { width: 1100, height: 760 } } = {}) {
      const context = await harness.browser.newContext({ viewport, locale: 'ja-JP', timezoneId: 'Asia/Tokyo' });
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
  };
  before(async () => {
    harness.server = await startServer();
    harness.browser = await launchBrowser();
  });
  after(async () => {
    await harness.browser?.close();
    await harness.server?.stop();
  });
  return harness;
}
