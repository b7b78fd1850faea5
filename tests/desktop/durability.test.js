// Nothing typed is lost: the program is killed (SIGKILL) one second after the last key,
// and the next start finds the input stored.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { test } from 'node:test';
import { makeTemporaryHome } from '../support/desktop.js';
import { trialBinary } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';

const KILL_DELAY_MS = 1000;

// The running program of this profile, found by its executable and its data folder.
async function programPid(dataHome) {
  const target = await fs.realpath(trialBinary);
  for (const entry of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const exe = await fs.readlink(`/proc/${entry}/exe`).catch(() => null);
    if (exe !== target) continue;
    const environ = await fs.readFile(`/proc/${entry}/environ`, 'utf8').catch(() => '');
    if (environ.split('\0').includes(`XDG_DATA_HOME=${dataHome}`)) return Number(entry);
  }
  return null;
}

async function sampleIds(user) {
  const store = await user.readStore();
  const sitePath = Object.keys(store).find((key) => /\/sites\/[^/]+$/.test(key));
  const [, companyId, siteId] = sitePath.match(/companies\/([^/]+)\/sites\/([^/]+)$/);
  return { companyId, siteId, sitePath };
}

async function typeThenKill(home, open, type) {
  const session = await startSession({ env: home.env });
  try {
    const user = windowUser(session);
    await user.ready();
    await user.click('#start-btn');
    await user.waitForUrl(/home\.html/);
    const ids = await sampleIds(user);
    await open(user, ids);
    await type(user);
    await new Promise((resolve) => setTimeout(resolve, KILL_DELAY_MS));
    process.kill(await programPid(home.env.XDG_DATA_HOME), 'SIGKILL');
    return ids;
  } finally {
    await session.stop();
  }
}

async function storedAfterRestart(home) {
  const session = await startSession({ env: home.env });
  try {
    const user = windowUser(session);
    await user.ready();
    const store = await user.readStore();
    await session.deleteSession();
    return store;
  } finally {
    await session.stop();
  }
}

test('a note typed into a section survives a kill one second after the last key', async () => {
  const home = await makeTemporaryHome();
  try {
    let month;
    const ids = await typeThenKill(home, async (user, { companyId, siteId }) => {
      month = await user.session.executeScript("const now = new Date(); return now.getFullYear() + '-' + String(now.getMonth() + 1).padStart(2, '0')");
      await user.open(`inspection-section.html?companyId=${companyId}&siteId=${siteId}&month=${month}&section=notes&v=0.1.0`);
      await user.waitFor("!!document.querySelector('#notes-form:not([hidden])')");
      // The section saves on input once it shows the stored data; leaving the page proves it.
      await user.type('#notes-body', '下書き');
      await user.waitFor("document.getElementById('autosave-status').textContent === '保存済み'");
      await user.set('#notes-body', '');
    }, (user) => user.type('#notes-body', '停電作業あり、復電確認済み'));
    const store = await storedAfterRestart(home);
    assert.equal(store[`${ids.sitePath}/monthlyInspections/${month}`].sections.notes.body, '停電作業あり、復電確認済み');
  } finally {
    await home.remove();
  }
});

test('a telephone number typed into the site form survives a kill one second after the last key', async () => {
  const home = await makeTemporaryHome();
  try {
    const ids = await typeThenKill(home, async (user, { companyId, siteId }) => {
      await user.open(`site-form.html?companyId=${companyId}&siteId=${siteId}&v=0.1.0`);
      await user.waitFor("document.getElementById('site-name').value === '本社ビル'");
      await user.set('#site-phone', '');
      await user.waitFor("document.getElementById('autosave-status').textContent === '保存済み'");
    }, (user) => user.type('#site-phone', '03-9876-5432'));
    const store = await storedAfterRestart(home);
    assert.equal(store[ids.sitePath].phone, '03-9876-5432');
  } finally {
    await home.remove();
  }
});
