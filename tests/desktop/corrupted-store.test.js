// A damaged store in the profile: the program says so and keeps the damaged file as it is.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

async function findFile(folder, name) {
  for (const entry of await fs.readdir(folder, { withFileTypes: true, recursive: true })) {
    if (entry.isFile() && entry.name === name) return path.join(entry.parentPath ?? entry.path, entry.name);
  }
  return null;
}

const digest = async (file) =>
  createHash('sha256')
    .update(await fs.readFile(file))
    .digest('hex');

test('a corrupted IndexedDB gives clear messages, the pages still work and the file is left alone', async (t) => {
  const home = await temporaryHome(t);
  const first = await startSession({ env: home.env });
  home.atEnd(() => first.stop());
  const firstUser = windowUser(first);
  await firstUser.ready();
  await firstUser.start();
  await first.deleteSession();
  await first.stop();
  const file = await findFile(home.profileFolder, 'IndexedDB.sqlite3');
  assert.ok(file, 'the store lives in the profile folder');
  // The latest pages may still sit in the write-ahead log beside the file, from which
  // the database would read them: both are damaged.
  for (const damagedFile of [file, `${file}-wal`]) {
    const bytes = await fs.readFile(damagedFile).catch(() => null);
    if (!bytes) continue;
    for (let i = 100; i < bytes.length; i += 7) bytes[i] = 0x5a;
    await fs.writeFile(damagedFile, bytes);
  }
  const damaged = await digest(file);

  const second = await startSession({ env: home.env });
  home.atEnd(() => second.stop());
  const user = windowUser(second);
  await user.ready();
  await user.click('#start-btn');
  await user.waitFor("!document.getElementById('start-error').hidden", [], 'the start page to tell the failure');
  assert.match(await user.text('#start-error'), /^初期化に失敗しました: .+/);
  await user.noEngineDialog();
  assert.equal(await user.text('#start-btn'), '体験をはじめる');
  await user.open(`customers.html?v=${APP_VERSION}`);
  await user.waitFor("document.getElementById('status-msg').textContent === '顧客データの読み込みに失敗しました。'");
  await user.open(`home.html?v=${APP_VERSION}`);
  await user.click('a[href^="monthly-inspection.html"]');
  await user.waitForUrl(/monthly-inspection\.html/);
  await user.waitFor("document.getElementById('status-msg').textContent === '事業場一覧の読み込みに失敗しました。'");
  await second.deleteSession();
  await second.stop();
  assert.equal(await digest(file), damaged, 'the damaged store is neither deleted nor overwritten');
});
