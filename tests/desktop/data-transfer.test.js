// Reading a data file in the real window: the file is picked in the data page's file
// input (WebDriver hands the input a path, as the file dialog would), replaces the
// sample, survives a restart, and the home page adds no sample to it.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { makeTemporaryHome } from '../support/desktop.js';
import { USER, dataFile } from '../support/fixtures.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';

const SITE = `${USER}/companies/moved/sites/s1`;
const FILE = dataFile([
  { path: USER, data: { inspectorInfo: { companyName: '移行元電気', inspectorName: '移行 太郎' } } },
  {
    path: `${USER}/companies/moved`,
    data: { name: '移行株式会社', sortOrder: 0, createdAt: { $type: 'timestamp', value: '2024-04-01T00:00:00.000Z' } },
  },
  {
    path: SITE,
    data: {
      name: '移行工場',
      sortOrder: 0,
      contacts: [{ name: '窓口', isPrimary: true }],
      flags: { $type: 'map', value: { $type: 'note' } },
    },
  },
  {
    path: `${SITE}/monthlyInspections/2026-06`,
    data: { month: '2026-06', status: 'completed', sections: { notes: { body: '異常なし' } } },
  },
]);

// The stored form of the file's documents, as the window's store reader answers them
// (dates as ISO texts).
const EXPECTED = {
  [USER]: FILE.documents[0].data,
  [`${USER}/companies/moved`]: { ...FILE.documents[1].data, createdAt: '2024-04-01T00:00:00.000Z' },
  [SITE]: { ...FILE.documents[2].data, flags: { $type: 'note' } },
  [`${SITE}/monthlyInspections/2026-06`]: FILE.documents[3].data,
};

test('a data file picked in the window replaces the sample, keeps its types and survives a restart', async (t) => {
  const home = await makeTemporaryHome();
  const sessions = [];
  t.after(async () => {
    for (const session of sessions) await session.stop();
    await home.remove();
  });
  const file = path.join(home.root, 'belmora-data-20260701-0900.json');
  await fs.writeFile(file, JSON.stringify(FILE));

  const user = await openDataPage(home.env, sessions);
  const { session } = user;
  await user.type('#import-file', file);
  await user.waitFor("!document.getElementById('import-preview').hidden || !document.getElementById('import-error').hidden");
  assert.equal(await user.text('#import-error'), '');
  assert.deepEqual(
    await session.executeScript(`return Array.from(document.querySelectorAll('#import-compare-body tr'),
    (row) => Array.from(row.children, (cell) => cell.textContent)).slice(2)`),
    [
      ['設置者（企業）', '1 件', '1 件'],
      ['事業場', '1 件', '1 件'],
      ['設備', '0 件', '2 件'],
      ['点検記録', '1 件', '2 件'],
      ['文書の合計', '4 件', '7 件'],
    ],
  );
  await user.click('#import-replace-btn');
  await user.waitFor("document.getElementById('import-status').textContent.startsWith('読み込みました')");
  assert.deepEqual(await user.readStore(), EXPECTED);

  await user.click('#back-link');
  await user.waitForUrl(/home\.html/);
  await user.waitFor("!document.getElementById('onboarding-panel').hidden");
  await session.deleteSession();
  await session.stop();

  const again = await startSession({ env: home.env });
  sessions.push(again);
  const next = windowUser(again);
  await next.ready();
  assert.deepEqual(await next.readStore(), EXPECTED, 'the import was written to the profile, and the home page added no sample');
  const createdAtIsDate = await again.executeAsyncScript(`const done = arguments[arguments.length - 1];
    firebase.firestore().doc('users/local-user/companies/moved').get().then((snapshot) => done(snapshot.data().createdAt instanceof Date), (error) => done(String(error)));`);
  assert.equal(createdAtIsDate, true);
});

// Opens the data page of a fresh profile on the sample (or on what the profile holds).
async function openDataPage(env, sessions) {
  const session = await startSession({ env });
  sessions.push(session);
  const user = windowUser(session);
  await user.ready();
  await user.start();
  await user.click('a[href^="data-transfer.html"]');
  await user.waitForUrl(/data-transfer\.html/);
  await user.waitFor("!document.getElementById('export-btn').disabled");
  return user;
}

test('the export is saved through the window and read back in a fresh profile with everything in it', async (t) => {
  const from = await makeTemporaryHome();
  const to = await makeTemporaryHome();
  const sessions = [];
  t.after(async () => {
    for (const session of sessions) await session.stop();
    await from.remove();
    await to.remove();
  });
  const file = path.join(from.root, 'exported.json');
  const user = await openDataPage({ ...from.env, BELMORA_EXPORT_TO_FILE: file }, sessions);
  const original = await user.readStore();
  await user.click('#export-btn');
  // The page hears from the program that the file was saved, and where.
  await user.waitFor("document.getElementById('export-status').textContent.includes('保存先: ')");
  assert.match(await user.text('#export-status'), /^書き出しました: belmora-data-\d{8}-\d{4}\.json/);
  assert.ok((await user.text('#export-status')).endsWith(file));
  const written = JSON.parse(await fs.readFile(file, 'utf8'));
  assert.equal(written.format, 'belmora-data');
  assert.equal(written.documents.length, Object.keys(original).length);

  const reader = await openDataPage(to.env, sessions);
  await reader.type('#import-file', file);
  await reader.waitFor("!document.getElementById('import-preview').hidden");
  await reader.click('#import-replace-btn');
  await reader.waitFor("document.getElementById('import-status').textContent.startsWith('読み込みました')");
  assert.deepEqual(await reader.readStore(), original);
});
