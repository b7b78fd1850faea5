// The start and home pages in the real window: from the start page to the home menu
// and back, and the sample written in one run of the program found in the next.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { makeTemporaryHome } from '../support/desktop.js';
import { outputFolder } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';

const READ_SAMPLE = `
  const done = arguments[arguments.length - 1];
  const request = indexedDB.open('sorel-tessel-pavo-beta');
  request.onerror = () => done({ error: String(request.error) });
  request.onsuccess = () => {
    const db = request.result;
    const all = db.transaction('docs').objectStore('docs').getAll();
    all.onsuccess = () => {
      const meta = db.transaction('meta').objectStore('meta').get('demoSeeded');
      meta.onsuccess = () => done({
        companies: all.result.filter((row) => row.collectionPath === 'users/local-user/companies').map((row) => row.data.name),
        documents: all.result.length,
        seeded: meta.result ? meta.result.value : null,
      });
    };
  };`;

// A screenshot once the page has painted its latest changes.
async function paintedScreenshot(session) {
  await session.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  return session.screenshot();
}

async function waitForUrl(session, pattern) {
  return session.waitFor(async () => pattern.test(await session.currentUrl()), { description: `an address like ${pattern}` });
}

test('the start button leads to the home menu and back, and the sample outlives the program', async () => {
  const home = await makeTemporaryHome();
  await fs.mkdir(outputFolder, { recursive: true });
  try {
    const first = await startSession({ env: home.env });
    try {
      await first.waitFor(() => first.executeScript('return document.readyState === "complete"'));
      await fs.writeFile(path.join(outputFolder, 'window-start-page.png'), await paintedScreenshot(first));
      await first.click(await first.findElement('#start-btn'));
      await waitForUrl(first, /\/home\.html\?v=0\.1\.0$/);
      await first.waitFor(() => first.executeScript('return !document.getElementById("onboarding-panel").hidden'));
      assert.equal(await first.elementText(await first.findElement('#user-email')), 'モード: 体験版ユーザー（ローカル）');
      await fs.writeFile(path.join(outputFolder, 'window-home-page.png'), await paintedScreenshot(first));
      const sample = await first.executeAsyncScript(READ_SAMPLE);
      assert.deepEqual(sample, { companies: ['サンプル株式会社'], documents: 6, seeded: true });
      await first.click(await first.findElement('#logout-btn'));
      await waitForUrl(first, /\/index\.html\?v=0\.1\.0$/);
      await first.deleteSession();
    } finally {
      await first.stop();
    }

    const second = await startSession({ env: home.env });
    try {
      await second.waitFor(() => second.executeScript('return document.readyState === "complete"'));
      assert.deepEqual(await second.executeAsyncScript(READ_SAMPLE), { companies: ['サンプル株式会社'], documents: 6, seeded: true });
      await second.click(await second.findElement('#start-btn'));
      await waitForUrl(second, /\/home\.html\?v=0\.1\.0$/);
      await second.waitFor(() => second.executeScript('return !document.getElementById("onboarding-panel").hidden'));
      assert.deepEqual(await second.executeAsyncScript(READ_SAMPLE), { companies: ['サンプル株式会社'], documents: 6, seeded: true },
        'the second start does not seed again');
      await second.deleteSession();
    } finally {
      await second.stop();
    }
  } finally {
    await home.remove();
  }
});
