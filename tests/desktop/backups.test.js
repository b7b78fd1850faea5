// The program's backups in the real window: the daily backup (once a day, after the
// first page has shown), the backup before an import, going back to a backup from the
// data page's list, the folder opened for the user, and what the user reads when the
// backups folder cannot be used. The files are looked at in the profile folder itself.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, isRunning, makeTemporaryHome, programPid, run, waitFor } from '../support/desktop.js';
import { USER, dataFile } from '../support/fixtures.js';
import { sendCloseRequestBinary } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';

const DAILY = /^belmora-backup-\d{8}-\d{6}\.json$/;
const BEFORE_IMPORT = /^belmora-backup-\d{8}-\d{6}-import\.json$/;
const IMPORTED = dataFile([
  { path: USER, data: { inspectorInfo: { companyName: '移行元電気' } } },
  { path: `${USER}/companies/moved`, data: { name: '移行株式会社', sortOrder: 0 } },
]);

const twoDigits = (number) => String(number).padStart(2, '0');
const yesterday = () => new Date(Date.now() - 24 * 60 * 60 * 1000);
// The name of a backup of `date`'s day at `clock` (HHMMSS).
const backupName = (date, clock, suffix = '') =>
  `belmora-backup-${date.getFullYear()}${twoDigits(date.getMonth() + 1)}${twoDigits(date.getDate())}-${clock}${suffix}.json`;
const shownDay = (date) => `${date.getFullYear()}年${date.getMonth() + 1}月${date.getDate()}日`;

const backupsOf = (home) => path.join(home.profileFolder, 'backups');
const modeOf = async (file) => (await fs.lstat(file)).mode & 0o777;

async function backupNames(home) {
  const names = await fs.readdir(backupsOf(home)).catch((error) => (error.code === 'ENOENT' ? [] : Promise.reject(error)));
  return names.sort();
}

// A home for the test's programs, whose sessions end with it; the programs keep their
// temporary files in a folder of the test's own (`env`).
async function programHome(t) {
  const home = await makeTemporaryHome();
  const sessions = [];
  t.after(async () => {
    for (const session of sessions) await session.stop();
    await home.remove();
  });
  const temporary = path.join(home.root, 'tmp');
  await fs.mkdir(temporary);
  return { home, sessions, temporary, env: { TMPDIR: temporary } };
}

async function startWindow(home, sessions, env = {}) {
  const session = await startSession({ env: { ...home.env, ...env } });
  sessions.push(session);
  const user = windowUser(session);
  await user.ready();
  return user;
}

// The page's own daily backup, once it has ended: '' or why backups fail.
function dailyRunOf(user) {
  return user.session.executeAsyncScript(`const done = arguments[arguments.length - 1];
    Promise.resolve(Backups.daily).then((failure) => done(failure), (error) => done('error: ' + error));`);
}

async function openDataPage(user) {
  await user.click('a[href^="data-transfer.html"]');
  await user.waitForUrl(/data-transfer\.html/);
  await user.waitFor(
    "!document.getElementById('export-btn').disabled && document.querySelectorAll('#backup-list-body tr').length + (document.getElementById('backup-empty').hidden ? 0 : 1) > 0",
  );
}

const listed = (user) =>
  user.session.executeScript(`return Array.from(document.querySelectorAll('#backup-list-body tr'),
  (row) => Array.from(row.children, (cell) => cell.textContent))`);

async function importFile(user, file) {
  await user.type('#import-file', file);
  await user.waitFor("!document.getElementById('import-preview').hidden || !document.getElementById('import-error').hidden");
  assert.equal(await user.text('#import-error'), '');
  await user.click('#import-replace-btn');
  await user.waitFor(
    "document.getElementById('import-status').textContent.startsWith('読み込みました') || !document.getElementById('import-error').hidden",
  );
}

test('a daily backup is written once a day after the first page shows, into a folder of the user alone', async (t) => {
  const { home, sessions } = await programHome(t);
  // First start: the store is empty on the start page, so nothing is written there; the
  // home page then holds the sample.
  const first = await startWindow(home, sessions);
  assert.equal(await dailyRunOf(first), '');
  assert.deepEqual(await backupNames(home), [], 'an empty store writes no backup');
  await first.start();
  assert.equal(await dailyRunOf(first), '');
  const [written, ...others] = await backupNames(home);
  assert.match(written, DAILY);
  assert.deepEqual(others, []);
  assert.equal(await modeOf(backupsOf(home)), 0o700);
  assert.equal(await modeOf(path.join(backupsOf(home), written)), 0o600);
  const file = JSON.parse(await fs.readFile(path.join(backupsOf(home), written), 'utf8'));
  assert.equal(file.format, 'belmora-data');
  assert.equal(file.documentCount, file.documents.length);
  assert.deepEqual(
    Object.fromEntries(file.documents.map((entry) => [entry.path, true])),
    Object.fromEntries(Object.keys(await first.readStore()).map((key) => [key, true])),
  );
  await first.session.stop();

  // Second start of the day: no second daily backup. A day's backup from yesterday
  // (renamed) shows that a new day gets one.
  const second = await startWindow(home, sessions);
  assert.equal(await dailyRunOf(second), '');
  assert.deepEqual(await backupNames(home), [written], 'not again on the same day');
  await second.session.stop();
  const yesterdays = backupName(yesterday(), '120000');
  await fs.rename(path.join(backupsOf(home), written), path.join(backupsOf(home), yesterdays));
  const third = await startWindow(home, sessions);
  assert.equal(await dailyRunOf(third), '');
  const names = await backupNames(home);
  assert.equal(names.length, 2);
  assert.ok(names.includes(yesterdays) && names.some((name) => name !== yesterdays && DAILY.test(name)), names.join(', '));
});

test('an import is backed up first and can be undone from the list; damaged files are listed but never restored', async (t) => {
  const { home, sessions } = await programHome(t);
  const opened = path.join(home.root, 'opened-folder.txt');
  const user = await startWindow(home, sessions, { BELMORA_RECORD_OPENED_FOLDER: opened });
  await user.start();
  await dailyRunOf(user);
  const sample = await user.readStore();
  const cutShort = backupName(yesterday(), '000001');
  await fs.writeFile(path.join(backupsOf(home), cutShort), '{"format":"belmora-data","formatVersion":1,"documents":[');
  const foreign = backupName(yesterday(), '000000', '-import');
  await fs.writeFile(path.join(backupsOf(home), foreign), 'not a backup at all');
  await openDataPage(user);

  const file = path.join(home.root, 'moved.json');
  await fs.writeFile(file, JSON.stringify(IMPORTED));
  await importFile(user, file);
  assert.equal(await user.text('#import-error'), '');
  assert.equal(Object.keys(await user.readStore()).length, 2);
  const [beforeImport] = (await backupNames(home)).filter((name) => BEFORE_IMPORT.test(name) && name !== foreign);
  assert.ok(beforeImport, 'a backup of the replaced data');
  assert.equal(await modeOf(path.join(backupsOf(home), beforeImport)), 0o600);
  assert.equal(
    JSON.parse(await fs.readFile(path.join(backupsOf(home), beforeImport), 'utf8')).documents.length,
    Object.keys(sample).length,
  );

  const rows = await listed(user);
  assert.equal(rows.length, 4);
  assert.deepEqual(rows[0].slice(1, 2).concat(rows[0][3], rows[0][4]), [
    '読み込み前',
    `${Object.keys(sample).length} 件`,
    'この時点に戻す',
  ]);
  assert.match(rows[0][0], /^\d{4}年\d{1,2}月\d{1,2}日 \d{2}:\d{2}:\d{2}$/);
  assert.match(rows[0][2], /^\d+ KB$/);
  assert.deepEqual(rows[1].slice(1), ['毎日', rows[1][2], `${Object.keys(sample).length} 件`, 'この時点に戻す']);
  assert.deepEqual(
    rows.slice(2).map((row) => [row[0], row[1], row[3], row[4]]),
    [
      [`${shownDay(yesterday())} 00:00:01`, '毎日', '読み取れません', ''],
      [`${shownDay(yesterday())} 00:00:00`, '読み込み前', '読み取れません', ''],
    ],
  );
  // Asked by name, the program still refuses them, and any name it does not list.
  for (const name of [cutShort, '../../moved.json', file]) {
    const refused = await user.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
      Backups.read(arguments[0]).then(() => done('read'), (error) => done(error.message));`,
      [name],
    );
    assert.match(refused, /戻せません|見つかりません/, name);
    // The file's address, as the data page's worker reads a backup, refuses it alike.
    const served = await user.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
      fetch('backup-files/' + encodeURIComponent(arguments[0])).then(async (answer) => done([answer.status, await answer.text()]),
        (error) => done([0, String(error)]));`,
      [name],
    );
    assert.deepEqual(served, [404, refused], name);
  }
  // The program takes a backup's file only as the download it named at the beginning.
  const namesBefore = await backupNames(home);
  for (const name of ['../../planted.json', 'belmora-backup-other.json', '']) {
    const answer = await user.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
      const ask = (request) => window.webkit.messageHandlers.belmoraBackup.postMessage(request);
      ask({ request: 'begin', kind: 'import' }).then(() => ask({ request: 'finish', name: arguments[0] }))
        .then(done, (error) => done({ outcome: String(error) }));`,
      [name],
    );
    assert.deepEqual([answer.outcome, answer.message], ['failed', 'バックアップの内容が正しく渡されていません。'], name);
  }
  await user.session.executeAsyncScript(`const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.belmoraBackup.postMessage({ request: 'abandon' }).then(done);`);
  assert.deepEqual(await backupNames(home), namesBefore, 'nothing written');

  // Going back: the same check and confirmation, after a backup of the imported data.
  await user.click('#backup-list-body tr:first-child button');
  await user.waitFor("!document.getElementById('import-preview').hidden || !document.getElementById('import-error').hidden");
  assert.equal(await user.text('#import-error'), '');
  assert.match(await user.text('#import-file-name'), /^バックアップ: \d{4}年.*・読み込み前$/);
  assert.equal(Object.keys(await user.readStore()).length, 2, 'nothing changes before the user confirms');
  await user.click('#import-replace-btn');
  await user.waitFor(
    "document.getElementById('import-status').textContent.startsWith('読み込みました') || !document.getElementById('import-error').hidden",
  );
  assert.equal(await user.text('#import-error'), '');
  assert.deepEqual(await user.readStore(), sample);
  const imports = (await backupNames(home)).filter((name) => BEFORE_IMPORT.test(name) && name !== foreign);
  assert.equal(imports.length, 2, 'the imported data was backed up before going back');

  await user.click('#backup-folder-btn');
  await user.session.waitFor(() => fs.readFile(opened, 'utf8').catch(() => null), { description: 'the folder opened' });
  assert.equal(await fs.readFile(opened, 'utf8'), `file://${backupsOf(home)}`);
  assert.equal(await user.text('#backup-error'), '');
});

test('a backups folder replaced by a link or a file is refused with a message, the import stops, and the home page says so', async (t) => {
  const { home, sessions } = await programHome(t);
  const user = await startWindow(home, sessions);
  await user.start();
  assert.equal(await dailyRunOf(user), '');
  const sample = await user.readStore();
  const elsewhere = path.join(home.root, 'elsewhere');
  await fs.rename(backupsOf(home), elsewhere);
  await fs.symlink(elsewhere, backupsOf(home));
  const before = await fs.readdir(elsewhere);

  await openDataPage(user);
  assert.match(
    await user.text('#backup-failure'),
    /^バックアップを保存できませんでした: バックアップのフォルダがリンクに置き換えられているため、使いません: /,
  );
  const file = path.join(home.root, 'moved.json');
  await fs.writeFile(file, JSON.stringify(IMPORTED));
  await importFile(user, file);
  assert.match(
    await user.text('#import-error'),
    /^読み込みをやめました。今のデータのバックアップを保存できませんでした: バックアップのフォルダがリンク.* データは変更していません。$/,
  );
  assert.deepEqual(await user.readStore(), sample);
  assert.deepEqual(await fs.readdir(elsewhere), before, 'nothing is written through the link');

  await fs.rm(backupsOf(home));
  await fs.writeFile(backupsOf(home), 'a file where the folder was');
  await user.click('#back-link');
  await user.waitForHome();
  assert.match(await dailyRunOf(user), /フォルダでないもの/);
  await user.waitFor("!document.getElementById('backup-notice').hidden");
  assert.equal(
    await user.text('#backup-notice'),
    'バックアップを保存できませんでした。理由は「データの書き出し・読み込み」の画面に出ています。',
  );

  // Once the folder is usable again and a backup is written, the notice is gone.
  await fs.rm(backupsOf(home));
  await openDataPage(user);
  await importFile(user, file);
  assert.equal(await user.text('#import-error'), '');
  await user.waitFor("document.getElementById('backup-failure').hidden");
  await user.click('#back-link');
  await user.waitForUrl(/home\.html/);
  assert.equal(await dailyRunOf(user), '');
  assert.equal(await user.session.executeScript("return document.getElementById('backup-notice').hidden"), true);
});

const CLOSING = /^belmora-backup-\d{8}-\d{6}-close\.json$/;
const ended = (pid) => waitFor('the program to end', () => !isRunning(pid), { timeoutMs: 15000, intervalMs: 20 });

// The program started on the home page, with its pid and its window's close button.
async function openAtHome(home, sessions, env = {}) {
  const user = await startWindow(home, sessions, env);
  await user.start();
  assert.equal(await dailyRunOf(user), '');
  const pid = await programPid(home.env.XDG_DATA_HOME);
  const { id } = await findWindow(WINDOW_TITLE);
  return { user, pid, closeButton: () => run(sendCloseRequestBinary, [id]) };
}

// The stored company names of a backup file.
async function companyNamesIn(home, name) {
  const file = JSON.parse(await fs.readFile(path.join(backupsOf(home), name), 'utf8'));
  return file.documents
    .filter((entry) => /\/companies\/[^/]+$/.test(entry.path))
    .map((entry) => entry.data.name)
    .sort();
}

test("the day's typing is backed up when the window closes, or at the next start when the close could not", async (t) => {
  const { home, sessions } = await programHome(t);
  const first = await openAtHome(home, sessions);
  const [daily] = await backupNames(home);
  // Closing without changes writes nothing more.
  await first.closeButton();
  await ended(first.pid);
  assert.deepEqual(await backupNames(home), [daily]);

  // A company renamed through its form, then the window closed: a closing backup holds it.
  const second = await openAtHome(home, sessions);
  assert.deepEqual(await backupNames(home), [daily], 'no backup at a start without changes');
  await second.user.click('a[href^="customers.html"]');
  await second.user.waitForUrl(/customers\.html/);
  await second.user.click('[data-action="edit-company"]');
  await second.user.waitForUrl(/company-form\.html/);
  await second.user.waitFor("document.getElementById('company-name').value !== ''");
  await second.user.type('#company-name', '（改称）');
  await second.user.click('#save-btn');
  await second.user.waitForUrl(/customers\.html/);
  await second.closeButton();
  await ended(second.pid);
  // Of the day's backups the newest is kept: the closing one holds all the daily one did.
  const [closing, ...others] = await backupNames(home);
  assert.match(closing, CLOSING);
  assert.deepEqual(others, []);
  assert.ok((await companyNamesIn(home, closing)).some((name) => name.endsWith('（改称）')));

  // The program killed after a change: the next start backs the change up.
  const third = await openAtHome(home, sessions);
  assert.deepEqual(await backupNames(home), [closing], 'the day has its backup, and the close wrote the changes');
  await third.user.writeDocs({ [`${USER}/companies/typed-late`]: { name: '閉じる前の入力', sortOrder: 9 } });
  process.kill(third.pid, 'SIGKILL');
  await ended(third.pid);
  const fourth = await startWindow(home, sessions);
  assert.equal(await dailyRunOf(fourth), '');
  const [atStart, ...rest] = await backupNames(home);
  assert.deepEqual([CLOSING.test(atStart), atStart !== closing, rest], [true, true, []], [atStart, ...rest].join(', '));
  const names = await companyNamesIn(home, atStart);
  assert.ok(names.includes('閉じる前の入力') && names.some((name) => name.endsWith('（改称）')), names.join(', '));
  await fourth.start();
  await openDataPage(fourth);
  assert.deepEqual(
    (await listed(fourth)).map((row) => [row[1], row[4]]),
    [['終了時', 'この時点に戻す']],
  );
});

// A large office: documents of 4 MB each, written by the page itself.
async function writeLargeOffice(user, count) {
  const outcome = await user.session.executeAsyncScript(
    `const [count, done] = arguments;
    const db = firebase.firestore();
    const text = '点検'.repeat(2 * 1024 * 1024);
    Promise.all(Array.from({ length: count }, (unused, index) => db.doc('users/local-user/companies/large-' + index)
      .set({ name: '大口' + index, sortOrder: 10 + index, notes: text }))).then(() => done('written'), (error) => done(String(error)));`,
    [count],
  );
  assert.equal(outcome, 'written');
}

// What the folders hold once the program has ended: the temporary folder's files, and the
// backups folder's files that are not whole backups.
async function leftBehind(home, temporary) {
  const inTemporary = await fs.readdir(temporary, { recursive: true });
  const partial = [];
  for (const name of await fs.readdir(backupsOf(home))) {
    const text =
      DAILY.test(name) || CLOSING.test(name) || BEFORE_IMPORT.test(name)
        ? await fs.readFile(path.join(backupsOf(home), name), 'utf8')
        : null;
    try {
      if (text === null || JSON.parse(text).format !== 'belmora-data') partial.push(name);
    } catch {
      partial.push(name);
    }
  }
  return { inTemporary, partial };
}

// The close waits for the closing backup only within its bound of a few seconds: on a
// machine too busy to write the office in that time the backup is abandoned, leaving
// nothing, and the next start writes it. Either way it ends whole, holding the office.
test('the close button waits for the closing backup of a large office, written whole, nothing outside the profile', async (t) => {
  const { home, sessions, temporary, env } = await programHome(t);
  const program = await openAtHome(home, sessions, env);
  await writeLargeOffice(program.user, 6);
  await program.closeButton();
  await ended(program.pid);
  assert.deepEqual(await leftBehind(home, temporary), { inTemporary: [], partial: [] });
  let [closing] = (await backupNames(home)).filter((name) => CLOSING.test(name));
  if (!closing) {
    const next = await startWindow(home, sessions, env);
    assert.equal(await dailyRunOf(next), '');
    [closing] = (await backupNames(home)).filter((name) => CLOSING.test(name));
  }
  assert.ok(closing, (await backupNames(home)).join(', '));
  assert.equal((await companyNamesIn(home, closing)).filter((name) => name.startsWith('大口')).length, 6);
});

test('closed at once while a backup of a large office is taken in: nothing of it outside the profile, nothing partial after the next start', async (t) => {
  const { home, sessions, temporary, env } = await programHome(t);
  const program = await openAtHome(home, sessions, env);
  await writeLargeOffice(program.user, 20);
  const before = await backupNames(home);
  program.user.session.executeAsyncScript('const done = arguments[0]; Backups.write("import").then(done, done);').catch(() => {});
  // The backup's file appears (here, or in the temporary folder) once the page hands it over.
  await waitFor(
    'the backup to be handed over',
    async () =>
      (await fs.readdir(backupsOf(home))).some((name) => name.startsWith('.belmora-')) || (await fs.readdir(temporary)).length > 0,
    { timeoutMs: 20000, intervalMs: 5 },
  );
  // A second SIGTERM closes at once.
  process.kill(program.pid, 'SIGTERM');
  process.kill(program.pid, 'SIGTERM');
  await ended(program.pid);
  const after = await leftBehind(home, temporary);
  assert.deepEqual(after.inTemporary, [], 'nothing of the office in the temporary folder');
  assert.deepEqual(
    after.partial.filter((name) => !name.startsWith('.belmora-incoming-')),
    [],
    'only the file being taken in may stay',
  );
  // The next start removes whatever the end left; the backups are those of before, with
  // at most the one that was being written, whole. When the end came before that backup
  // was whole, the office's changes are in no backup, so the start backs them up as the
  // close would have, and that backup takes the day's place.
  const next = await startWindow(home, sessions, env);
  assert.equal(await dailyRunOf(next), '');
  assert.deepEqual(await leftBehind(home, temporary), { inTemporary: [], partial: [] });
  const kept = (await backupNames(home)).filter((name) => !BEFORE_IMPORT.test(name));
  if (kept.length === 1 && CLOSING.test(kept[0])) {
    assert.equal((await companyNamesIn(home, kept[0])).filter((name) => name.startsWith('大口')).length, 20);
  } else {
    assert.deepEqual(kept, before);
  }
});

test('the list says what a restore would say: a file that is not UTF-8 is unreadable, and a name is read whole', async (t) => {
  const { home, sessions } = await programHome(t);
  const { user } = await openAtHome(home, sessions);
  const [daily] = await backupNames(home);
  const whole = await fs.readFile(path.join(backupsOf(home), daily));
  const broken = Buffer.from(whole);
  broken[whole.indexOf('"documents"') + 2] = 0xff;
  const notText = backupName(yesterday(), '120000');
  await fs.writeFile(path.join(backupsOf(home), notText), broken);
  await openDataPage(user);
  const rows = await listed(user);
  assert.deepEqual(
    rows.map((row) => [row[1], row[3], row[4]]),
    [
      ['毎日', rows[0][3], 'この時点に戻す'],
      ['毎日', '読み取れません', ''],
    ],
  );
  const read = (name) =>
    user.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
    Backups.read(arguments[0]).then((text) => done('read ' + text.length), (error) => done(error.message));`,
      [name],
    );
  assert.match(await read(notText), /戻せません/);
  // A name holding a NUL would name the daily backup if it were cut there.
  assert.equal(await read(`${daily}\u0000.txt`), 'バックアップの名前が正しくありません。');
  assert.equal(await read(daily), `read ${whole.toString('utf8').length}`);
});

// The page's daily backup run again, with the user's click landing at the moment the
// backup hands its file over (as the backup's file gets its address): the page's own run
// is over before a test could aim a click at it.
function backUpWhileClicking(user, css) {
  return user.session.executeScript(
    `const css = arguments[0];
    const original = URL.createObjectURL;
    URL.createObjectURL = function (blob) {
      URL.createObjectURL = original;
      document.querySelector(css).click();
      return original.call(URL, blob);
    };
    Backups.runDaily();`,
    [css],
  );
}

test('pressing the start button or a menu entry while the daily backup hands its file over still opens the next page', async (t) => {
  const { home, sessions } = await programHome(t);
  const user = await startWindow(home, sessions);
  await user.start();
  for (const [page, css, next] of [
    ['index.html', '#start-btn', /home\.html/],
    ['home.html', 'a[href^="customers.html"]', /customers\.html/],
  ]) {
    await user.session.navigate(`belmora://app/${page}`);
    await user.ready();
    await dailyRunOf(user);
    for (const name of await backupNames(home)) await fs.rm(path.join(backupsOf(home), name));
    await backUpWhileClicking(user, css);
    await user.waitForUrl(next);
    // The day's backup is written by the page left, or, when the page went before it could
    // hand its file over, by the next home page.
    if (!/home/.test(next)) await user.open('home.html');
    await waitFor(`the daily backup after leaving ${page}`, async () => (await backupNames(home)).some((name) => DAILY.test(name)));
  }
});
