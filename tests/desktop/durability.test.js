// Nothing typed is lost: the program is killed (SIGKILL) one second after the last key,
// or ended normally at once (its close button, SIGTERM), and the next start finds the
// input stored.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, programPid, run, temporaryHome, waitFor } from '../support/desktop.js';
import { sendCloseRequestBinary } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';
import { startAtHome, windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

// How the program ends after the last key: each gets the program's process id and the
// id of its window.
const ENDINGS = {
  'a kill one second after the last key': async (pid) => {
    // The second is the ending itself: the input must be stored within it.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    process.kill(pid, 'SIGKILL');
  },
  'the close button pressed at once': async (pid, windowId) => {
    await run(sendCloseRequestBinary, [windowId]);
    await programEnded(pid);
  },
  'SIGTERM at once': async (pid) => {
    process.kill(pid, 'SIGTERM');
    await programEnded(pid);
  },
};

// A normal end: the program leaves by itself, well before the driver's stop would end it.
function programEnded(pid) {
  return waitFor(
    `program ${pid} to end by itself`,
    async () => {
      try {
        process.kill(pid, 0);
        return false;
      } catch {
        return true;
      }
    },
    { timeoutMs: 8000, intervalMs: 50 },
  );
}

async function sampleIds(user) {
  const store = await user.readStore();
  const sitePath = Object.keys(store).find((key) => /\/sites\/[^/]+$/.test(key));
  const [, companyId, siteId] = sitePath.match(/companies\/([^/]+)\/sites\/([^/]+)$/);
  return { companyId, siteId, sitePath };
}

async function typeThenEnd(home, open, type, end) {
  const { session, user } = await startAtHome(home);
  const ids = await sampleIds(user);
  await open(user, ids);
  const pid = await programPid(home.env.XDG_DATA_HOME);
  const { id: windowId } = await findWindow(WINDOW_TITLE);
  await type(user);
  await end(pid, windowId);
  // The next start needs the driver and what is left of the program gone.
  await session.stop();
  return ids;
}

async function storedAfterRestart(home) {
  const session = await startSession({ env: home.env });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.ready();
  const store = await user.readStore();
  await session.deleteSession();
  await session.stop();
  return store;
}

for (const [ending, end] of Object.entries(ENDINGS)) {
  test(`a note typed into a section survives ${ending}`, async (t) => {
    const home = await temporaryHome(t);
    let month;
    const ids = await typeThenEnd(
      home,
      async (user, { companyId, siteId }) => {
        month = await user.session.executeScript(
          "const now = new Date(); return now.getFullYear() + '-' + String(now.getMonth() + 1).padStart(2, '0')",
        );
        await user.open(`inspection-section.html?companyId=${companyId}&siteId=${siteId}&month=${month}&section=notes&v=${APP_VERSION}`);
        await user.waitFor("!!document.querySelector('#notes-form:not([hidden])')");
        // The section saves on input once it shows the stored data; leaving the page proves it.
        await user.type('#notes-body', '下書き');
        await user.waitFor("document.getElementById('autosave-status').textContent === '保存済み'");
        await user.set('#notes-body', '');
      },
      (user) => user.type('#notes-body', '停電作業あり、復電確認済み'),
      end,
    );
    const store = await storedAfterRestart(home);
    assert.equal(store[`${ids.sitePath}/monthlyInspections/${month}`].sections.notes.body, '停電作業あり、復電確認済み');
  });

  test(`a telephone number typed into the site form survives ${ending}`, async (t) => {
    const home = await temporaryHome(t);
    const ids = await typeThenEnd(
      home,
      async (user, { companyId, siteId }) => {
        await user.open(`site-form.html?companyId=${companyId}&siteId=${siteId}&v=${APP_VERSION}`);
        // The ledger's total is the last thing the form shows before it starts saving input.
        await user.waitFor(
          "document.getElementById('site-name').value === '本社ビル'" +
            " && document.getElementById('site-equipment-capacity-kva-display').textContent.endsWith('kVA')",
        );
        await user.set('#site-phone', '');
        await user.waitFor("document.getElementById('autosave-status').textContent === '保存済み'");
      },
      (user) => user.type('#site-phone', '03-9876-5432'),
      end,
    );
    const store = await storedAfterRestart(home);
    assert.equal(store[ids.sitePath].phone, '03-9876-5432');
  });
}
