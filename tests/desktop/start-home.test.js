// The start and home pages in the real window: from the start page to the home menu
// and back, and the sample written in one run of the program found in the next.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { outputFolder } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';

// The sample as stored: the companies' names, the number of documents and the seeded flag.
async function readSample(session) {
  const user = windowUser(session);
  const docs = await user.readStore();
  return {
    companies: Object.entries(docs)
      .filter(([path]) => /^users\/local-user\/companies\/[^/]+$/.test(path))
      .map(([, data]) => data.name),
    documents: Object.keys(docs).length,
    seeded: await user.readMeta('demoSeeded'),
  };
}

// A screenshot once the page has painted its latest changes.
async function paintedScreenshot(session) {
  await session.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  return session.screenshot();
}

async function waitForUrl(session, pattern) {
  return session.waitFor(async () => pattern.test(await session.currentUrl()), { description: `an address like ${pattern}` });
}

test('the start button leads to the home menu and back, and the sample outlives the program', async (t) => {
  const home = await temporaryHome(t);
  await fs.mkdir(outputFolder, { recursive: true });
  const first = await startSession({ env: home.env });
  home.atEnd(() => first.stop());
  await first.waitFor(() => first.executeScript('return document.readyState === "complete"'));
  await fs.writeFile(path.join(outputFolder, 'window-start-page.png'), await paintedScreenshot(first));
  await windowUser(first).backupDone();
  await first.click(await first.findElement('#start-btn'));
  await waitForUrl(first, /\/home\.html\?v=0\.1\.0$/);
  await first.waitFor(() => first.executeScript('return !document.getElementById("onboarding-panel").hidden'));
  assert.equal(await first.elementText(await first.findElement('#user-email')), 'モード: 体験版ユーザー（ローカル）');
  await fs.writeFile(path.join(outputFolder, 'window-home-page.png'), await paintedScreenshot(first));
  const sample = await readSample(first);
  assert.deepEqual(sample, { companies: ['サンプル株式会社'], documents: 7, seeded: true });
  await first.click(await first.findElement('#logout-btn'));
  await waitForUrl(first, /\/index\.html\?v=0\.1\.0$/);
  await first.deleteSession();
  await first.stop();

  const second = await startSession({ env: home.env });
  home.atEnd(() => second.stop());
  await second.waitFor(() => second.executeScript('return document.readyState === "complete"'));
  assert.deepEqual(await readSample(second), { companies: ['サンプル株式会社'], documents: 7, seeded: true });
  await windowUser(second).backupDone();
  await second.click(await second.findElement('#start-btn'));
  await waitForUrl(second, /\/home\.html\?v=0\.1\.0$/);
  await second.waitFor(() => second.executeScript('return !document.getElementById("onboarding-panel").hidden'));
  assert.deepEqual(
    await readSample(second),
    { companies: ['サンプル株式会社'], documents: 7, seeded: true },
    'the second start does not seed again',
  );
  await second.deleteSession();
});
