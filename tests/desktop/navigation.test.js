// The window never leaves the application: navigations to other addresses (by script, by
// a link) and new windows are refused, and the application's own navigation still works.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import http from 'node:http';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindows, temporaryHome } from '../support/desktop.js';
import { STORE_DATABASE } from '../support/store.js';
import { startAtHome } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

test('navigations away from the application and new windows are refused', async (t) => {
  // An outside address that counts the requests it gets: a refused navigation sends none.
  const requests = [];
  const outside = http
    .createServer((request, response) => {
      requests.push(request.url);
      response.end('<title>outside</title>outside');
    })
    .listen(0, '127.0.0.1');
  await once(outside, 'listening');
  const outsideUrl = `http://127.0.0.1:${outside.address().port}`;
  const home = await temporaryHome(t);
  home.atEnd(() => outside.close());
  const { session, user } = await startAtHome(home);

  await session.executeScript('location.href = arguments[0];', [`${outsideUrl}/by-script`]);
  await session.executeScript(
    `const link = document.createElement('a'); link.id = 'outside-link';
    link.href = arguments[0]; link.textContent = 'outside'; document.body.prepend(link);`,
    [`${outsideUrl}/by-link`],
  );
  await user.click('#outside-link');
  const opened = await session.executeScript(
    'return [window.open(arguments[0]), window.open("input-guide.html")].map((w) => w === null);',
    [`${outsideUrl}/new-window`],
  );
  assert.deepEqual(opened, [true, true]);
  // The application's own navigation goes on; it comes after the refused ones.
  await session.executeScript('location.href = "input-guide.html";');
  await user.waitForUrl(/input-guide\.html/);
  assert.deepEqual(requests, []);
  assert.equal((await findWindows(WINDOW_TITLE)).length, 1);
  assert.match(session.programOutput(), /refused to leave the application for http:\/\/127\.0\.0\.1:\d+\/by-script/);
  await session.deleteSession();
});

test('a page left while it still reads the store holds up none of the writes of the pages after it', async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home);
  const sitePath = Object.keys(await user.readStore()).find((key) => /\/sites\/[^/]+$/.test(key));
  const [, companyId, siteId] = sitePath.match(/companies\/([^/]+)\/sites\/([^/]+)$/);
  const month = await session.executeScript(
    "const now = new Date(); return now.getFullYear() + '-' + String(now.getMonth() + 1).padStart(2, '0')",
  );
  // The home page reads the store on and on, as the export or the backup of a large office
  // does, when the user leaves it.
  await session.executeScript(
    `const opening = indexedDB.open(arguments[0]);
    opening.onsuccess = () => {
      const docs = opening.result.transaction('docs', 'readonly').objectStore('docs');
      const readOn = () => { docs.count().onsuccess = readOn; };
      readOn();
      window.__reading = true;
    };`,
    [STORE_DATABASE],
  );
  await user.waitFor('window.__reading === true');

  await user.open(`inspection-section.html?companyId=${companyId}&siteId=${siteId}&month=${month}&section=notes&v=${APP_VERSION}`);
  await user.waitFor(
    "!!document.querySelector('#notes-form:not([hidden])')",
    [],
    'the notes form, shown once the month is marked as begun',
  );
  await user.type('#notes-body', '停電作業あり');
  await user.waitFor("document.getElementById('autosave-status').textContent === '保存済み'");
  const record = (await user.readStore())[`${sitePath}/monthlyInspections/${month}`];
  assert.deepEqual([record.status, record.sections.notes.body], ['in_progress', '停電作業あり']);
  await session.deleteSession();
});
