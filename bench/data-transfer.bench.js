// Export and import of a whole office on the data page: the office of
// bench/office-fixture.js (300 companies, 1,000 sites, 4,000 pieces of equipment,
// 60,000 monthly records with every section filled) is written through the store, then
// exported and imported through the page's own controls, in Chromium and, with
// --window, also in the program's own window (WebKitGTK, through WebKitWebDriver; run
// under xvfb-run). An import is timed into a fresh profile, as when an office moves to
// another PC, and over the same office, which also clears 65,000 documents. Prints the
// medians of the export (button to the file handed over), of the import's check (file
// chosen to the comparison shown) and of its replacement (button to "読み込みました"),
// the file's size and the machine's load. In the window it also times a backup of the
// office (the file built from the store and written by the program into the profile's
// backups folder), and it times the exports and backups in a window started again on the
// imported office, as a user exports on a later day; it reports the longest pause of the
// page's main thread during each (a zero-delay timer loop: the longest gap between its turns),
// also during the imports' checks (in the page's worker) and replacements, which it
// compares with the floor of the replacement (the same rows put into a fresh store of the
// same shape in one transaction, in the same window, between the rounds), and it restores
// the newest backup from the page's list, as "この時点に戻す" does.
// Run: node bench/data-transfer.bench.js [rounds] [--window] [--file FILE] [--keep FILE]   (after building; not part of the tests)
// --keep: the file Chromium exported is also copied to FILE, for later --file runs.
// --file: the window part only, on a file an earlier run exported (much quicker: the
// office is then imported into the window instead of written through its store).
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { makeTemporaryHome } from '../tests/support/desktop.js';
import { startServer } from '../tests/support/server.js';
import { startSession } from '../tests/support/webdriver.js';
import { windowUser } from '../tests/support/window.js';
import { load, median, seconds } from './figures.js';
import { OFFICE_SIZES, buildOffice, openOffice } from './office-fixture.js';
import { APP_VERSION } from '../tests/support/version.js';

const args = process.argv.slice(2);
const ROUNDS = Number(args.find((arg) => /^\d+$/.test(arg)) ?? 3);
const IN_WINDOW = args.includes('--window');
const optionValue = (name) => (args.includes(name) ? args[args.indexOf(name) + 1] : null);
const GIVEN_FILE = optionValue('--file');
const KEPT_FILE = optionValue('--keep');
const PAGE = `data-transfer.html?v=${APP_VERSION}`;
const NO_LIMIT = { timeout: 0 };

function line(where, what, values) {
  console.log(`${where} ${what}: median ${seconds(median(values))} of ${values.map(seconds).join(', ')}`);
}

function reportImports(where, what, imports) {
  line(
    where,
    `import ${what}, check (file chosen to comparison shown)`,
    imports.map((times) => times.check),
  );
  line(
    where,
    `import ${what}, replacement (button to done)`,
    imports.map((times) => times.replacement),
  );
  line(
    where,
    `import ${what} in all`,
    imports.map((times) => times.check + times.replacement),
  );
}

async function timed(work) {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

// ---- Chromium ----------------------------------------------------------------------------

async function importInChromium(page, file) {
  const check = await timed(async () => {
    await page.setInputFiles('#import-file', file);
    await page.waitForSelector('#import-preview:not([hidden]), #import-error:not([hidden])', NO_LIMIT);
  });
  if (await page.isVisible('#import-error')) throw new Error(await page.textContent('#import-error'));
  const replacement = await timed(async () => {
    await page.click('#import-replace-btn');
    await page.waitForSelector('#import-status:has-text("読み込みました"), #import-error:not([hidden])', NO_LIMIT);
  });
  if (await page.isVisible('#import-error')) throw new Error(await page.textContent('#import-error'));
  return { check, replacement };
}

// Answers the exported file's path.
async function inChromium(folder) {
  const server = await startServer();
  const browser = await launchBrowser();
  try {
    const harness = createHarness(
      () => server,
      () => browser,
    );
    const { page, counts, ms } = await openOffice(harness, OFFICE_SIZES.full);
    console.log(`Chromium: office written through the store in ${seconds(ms)}: ${JSON.stringify(counts)}`);
    await page.goto(harness.url(PAGE));
    await page.waitForSelector('#export-btn:not([disabled])', NO_LIMIT);

    const file = path.join(folder, 'office.json');
    const exports = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      await page.evaluate(() => {
        document.getElementById('export-status').hidden = true;
      });
      let download;
      exports.push(
        await timed(async () => {
          [download] = await Promise.all([page.waitForEvent('download', NO_LIMIT), page.click('#export-btn')]);
          await page.waitForSelector('#export-status:not([hidden]):has-text("書き出しました")', NO_LIMIT);
        }),
      );
      await download.saveAs(file);
    }
    const { size } = await fs.stat(file);
    console.log(`file: ${(size / 1e6).toFixed(1)} MB (${size} bytes), ${counts.documents} documents`);
    line('Chromium', 'export (button to file handed over)', exports);

    const fresh = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const opened = await harness.open(PAGE);
      await opened.page.waitForSelector('#export-btn:not([disabled])', NO_LIMIT);
      fresh.push(await importInChromium(opened.page, file));
      const stored = await opened.page.evaluate(() => LocalDb.documentPaths().then((paths) => paths.length));
      if (stored !== counts.documents) throw new Error(`${stored} documents stored after the import`);
      await opened.close();
    }
    reportImports('Chromium', 'into a fresh profile', fresh);
    const over = [];
    for (let round = 0; round < ROUNDS; round += 1) over.push(await importInChromium(page, file));
    reportImports('Chromium', 'over the same office', over);
    return file;
  } finally {
    await browser.close();
    await server.stop();
  }
}

// ---- The program's window ------------------------------------------------------------------

// Runs in the window: from the moment the page sets window.__startAt until the
// predicate holds, measured in the page by a mutation observer and read by polling, so
// that no WebDriver command waits longer than its own time limit. (The page's policy
// forbids building functions from text, so the predicate is part of the script text.)
const arm = (predicate) => `const holds = () => (${predicate});
  window.__startAt = null;
  window.__doneAt = null;
  window.__longestPause = 0;
  let lastTurn = performance.now();
  const turn = () => {
    const now = performance.now();
    window.__longestPause = Math.max(window.__longestPause, now - lastTurn);
    lastTurn = now;
    if (window.__doneAt === null) setTimeout(turn, 0);
  };
  setTimeout(turn, 0);
  const observer = new MutationObserver(() => {
    if (window.__startAt !== null && holds()) {
      window.__doneAt = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });`;

// The longest main-thread pause of each measurement, by what was measured.
const pauses = new Map();

async function measureInWindow(session, predicate, start, label = null) {
  await session.executeScript(arm(predicate));
  await start();
  const ms = await session.waitFor(
    () => session.executeScript('return window.__doneAt === null ? null : window.__doneAt - window.__startAt'),
    { description: predicate, timeoutMs: 600000, intervalMs: 100 },
  );
  if (label) pauses.set(label, [...(pauses.get(label) ?? []), await session.executeScript('return window.__longestPause')]);
  return ms;
}

function reportPauses(label) {
  const values = pauses.get(label) ?? [];
  console.log(`window ${label}: longest main-thread pause ${values.map((ms) => `${Math.round(ms)} ms`).join(', ')}`);
}

// A backup of the store written through the program, as before an import; answers its time.
async function backupInWindow(session) {
  await session.executeScript(`${arm('window.__backup !== null')}
    window.__backup = null;
    window.__startAt = performance.now();
    Backups.write('import').then((answer) => { window.__backup = answer; document.body.dataset.backup = answer.outcome; },
      (error) => { window.__backup = { outcome: 'error', message: String(error) }; document.body.dataset.backup = 'error'; });`);
  const ms = await session.waitFor(
    () => session.executeScript('return window.__doneAt === null ? null : window.__doneAt - window.__startAt'),
    { description: 'the backup', timeoutMs: 600000, intervalMs: 100 },
  );
  const answer = await session.executeScript('return window.__backup');
  if (answer.outcome !== 'saved') throw new Error(`the backup was not written: ${JSON.stringify(answer)}`);
  pauses.set('backup', [...(pauses.get('backup') ?? []), await session.executeScript('return window.__longestPause')]);
  return ms;
}

const SAVED =
  "document.getElementById('export-status').textContent.includes('保存先: ') || !document.getElementById('export-error').hidden";
const CHECKED = "!document.getElementById('import-preview').hidden || !document.getElementById('import-error').hidden";
const REPLACED =
  "document.getElementById('import-status').textContent.startsWith('読み込みました') || !document.getElementById('import-error').hidden";
const startingWith = (session, script) => () => session.executeScript(`window.__startAt = performance.now(); ${script}`);

// Counts the progress bar's distinct counts ("12,000 / 65,301 件") from now on.
const watchProgress = `window.__progress = [];
  new MutationObserver(() => {
    const count = document.getElementById('import-progress-count').textContent;
    if (count && window.__progress[window.__progress.length - 1] !== count) window.__progress.push(count);
  }).observe(document.getElementById('import-progress'), { subtree: true, childList: true, characterData: true });`;

async function reportProgress(session, what) {
  const seen = await session.executeScript('return window.__progress');
  console.log(`window ${what}: the bar showed ${seen.length} counts, ${seen.slice(0, 2).concat(seen.slice(-1)).join(' … ')}`);
}

// The floor of the replacement, in the same window: the rows of the file chosen (as the
// store makes them) put into a fresh database of the store's shape in one transaction,
// timed from the first put to its commit. The page reads and checks the file first, on its
// own thread: that part is not timed.
const RAW_FLOOR = `window.__floor = null;
  (async () => {
    const contents = await DataFile.readFile(document.getElementById('import-file').files[0]);
    // The rows as the store makes them: the document's path, id, collection and group.
    const rows = contents.documents.map(({ path, data }) => {
      const segments = path.split('/');
      const collectionPath = segments.slice(0, -1).join('/');
      return { path, collectionPath, id: segments[segments.length - 1], group: segments[segments.length - 2], data };
    });
    const name = 'floor-' + Date.now();
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open(name, 1);
      request.onupgradeneeded = () => {
        const docs = request.result.createObjectStore('docs', { keyPath: 'path' });
        docs.createIndex('collectionPath', 'collectionPath', { unique: false });
        docs.createIndex('group', 'group', { unique: false });
        docs.createIndex('groupId', ['group', 'id'], { unique: false });
        request.result.createObjectStore('meta', { keyPath: 'key' });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const start = performance.now();
    await new Promise((resolve, reject) => {
      const transaction = db.transaction(['docs', 'meta'], 'readwrite');
      const docs = transaction.objectStore('docs');
      for (const row of rows) docs.put(row);
      transaction.oncomplete = resolve;
      transaction.onabort = () => reject(transaction.error);
    });
    const ms = performance.now() - start;
    db.close();
    await new Promise((resolve) => { const request = indexedDB.deleteDatabase(name); request.onsuccess = request.onerror = resolve; });
    return ms;
  })().then((ms) => { window.__floor = ms; }, (error) => { window.__floor = 'error: ' + error; });`;

// The check starts when the page hears of the file: handing it over is the driver's part.
// With `floors`, the replacement's floor is timed between the check and the replacement.
async function importInWindow(session, file, floors = null) {
  const user = windowUser(session);
  const input = await session.findElement('#import-file');
  await session.executeScript(watchProgress);
  const check = await measureInWindow(
    session,
    CHECKED,
    async () => {
      await session.executeScript(`document.getElementById('import-file').addEventListener('change',
      () => { window.__startAt = performance.now(); }, { once: true, capture: true });`);
      await session.sendKeys(input, file);
    },
    'import check',
  );
  const error = await user.text('#import-error');
  if (error) throw new Error(error);
  await reportProgress(session, 'import check');
  if (floors) {
    await session.executeScript(RAW_FLOOR);
    const floor = await session.waitFor(() => session.executeScript('return window.__floor'), {
      description: 'the floor',
      timeoutMs: 600000,
      intervalMs: 250,
    });
    if (typeof floor !== 'number') throw new Error(`the floor could not be timed: ${floor}`);
    floors.push(floor);
  }
  return { check, replacement: await replaceInWindow(session, 'import replacement') };
}

// "すべて置き換える" pressed, to the replacement done; answers its time.
async function replaceInWindow(session, label) {
  const user = windowUser(session);
  await session.executeScript(watchProgress);
  const replacement = await measureInWindow(
    session,
    REPLACED,
    startingWith(session, "document.getElementById('import-replace-btn').click()"),
    label,
  );
  const done = await user.text('#import-status');
  if (!done.startsWith('読み込みました')) throw new Error(`${done} ${await user.text('#import-error')}`);
  await reportProgress(session, label);
  return replacement;
}

// A restore of the newest backup from the data page's list: button to comparison shown,
// then button to done.
async function restoreInWindow(session) {
  const user = windowUser(session);
  await user.waitFor("document.querySelector('#backup-list-body tr button') !== null");
  await session.executeScript(watchProgress);
  const check = await measureInWindow(
    session,
    CHECKED,
    startingWith(session, "document.querySelector('#backup-list-body tr button').click()"),
    'restore check',
  );
  const error = await user.text('#import-error');
  if (error) throw new Error(error);
  return { check, replacement: await replaceInWindow(session, 'restore replacement') };
}

// `work(session, user, restart)` in a window on a fresh profile; `restart()` ends the
// window and answers { session, user } of a new one on the same profile.
async function withWindow(work) {
  const home = await makeTemporaryHome();
  // The export is saved to a named file instead of through the save dialog.
  const start = async () => {
    const session = await startSession({ env: { ...home.env, BELMORA_EXPORT_TO_FILE: path.join(home.root, 'exported.json') } });
    const user = windowUser(session);
    await user.ready();
    return { session, user };
  };
  let opened = null;
  try {
    opened = await start();
    const restart = async () => {
      await opened.session.stop();
      opened = null;
      opened = await start();
      return opened;
    };
    return await work(opened.session, opened.user, restart);
  } finally {
    await opened?.session.stop();
    await home.remove();
  }
}

// The office of the fixture written through the store of the window's page.
async function writeOfficeInWindow(session, user) {
  await user.open(`monthly-inspection.html?v=${APP_VERSION}`);
  const writing = performance.now();
  await session.executeScript(
    `window.__office = null; (${buildOffice})(arguments[0])
    .then(() => LocalDb.setMeta('demoSeeded', true)).then(() => { window.__office = 'written'; }, (error) => { window.__office = String(error); });`,
    [OFFICE_SIZES.full],
  );
  const written = await session.waitFor(() => session.executeScript('return window.__office'), {
    description: 'the office',
    timeoutMs: 1800000,
    intervalMs: 1000,
  });
  if (written !== 'written') throw new Error(`the office could not be written: ${written}`);
  console.log(`window: office written through the store in ${seconds(performance.now() - writing)}`);
}

// The imports read the file Chromium wrote. The export is timed until the program
// reports the file saved.
async function inWindow(file) {
  const fresh = [];
  const freshFloors = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    fresh.push(
      await withWindow(async (session, user) => {
        await user.open(PAGE);
        await user.waitFor("!document.getElementById('export-btn').disabled");
        return importInWindow(session, file, freshFloors);
      }),
    );
  }
  reportImports('window', 'into a fresh profile', fresh);
  line('window', 'replacement floor (the same rows into a fresh store of its shape, one transaction)', freshFloors);
  console.log(
    `window replacement into a fresh profile / floor: ${(median(fresh.map((times) => times.replacement)) / median(freshFloors)).toFixed(2)}× (medians of rounds interleaved; load ${load()})`,
  );
  reportPauses('import check');
  reportPauses('import replacement');
  pauses.clear();
  await withWindow(async (session, user, restart) => {
    if (GIVEN_FILE) {
      await user.open(PAGE);
      await user.waitFor("!document.getElementById('export-btn').disabled");
      await importInWindow(session, file);
      pauses.clear();
    } else {
      await writeOfficeInWindow(session, user);
    }
    await user.open(PAGE);
    await user.waitFor("!document.getElementById('export-btn').disabled");
    const over = [];
    const floors = [];
    for (let round = 0; round < ROUNDS; round += 1) over.push(await importInWindow(session, file, floors));
    reportImports('window', 'over the same office', over);
    line('window', 'replacement floor (the same rows into a fresh store of its shape, one transaction)', floors);
    console.log(
      `window replacement over the same office (which clears it first) / floor: ${(median(over.map((times) => times.replacement)) / median(floors)).toFixed(2)}× (medians of rounds interleaved; load ${load()})`,
    );
    reportPauses('import check');
    reportPauses('import replacement');
    // The export and the backup as on a later day: in a window started on the office,
    // not in the one whose heap and store the imports have just filled.
    ({ session, user } = await restart());
    // Its first page writes the day's backup: that ends first.
    await session.executeAsyncScript('const done = arguments[arguments.length - 1]; Promise.resolve(Backups.daily).then(done, done);');
    await user.open(PAGE);
    const exports = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      // A click on the button while it is still disabled would be lost, and the wait endless.
      await user.waitFor("!document.getElementById('export-btn').disabled");
      await session.executeScript("document.getElementById('export-status').textContent = ''");
      exports.push(await measureInWindow(session, SAVED, startingWith(session, "document.getElementById('export-btn').click()"), 'export'));
      const error = await user.text('#export-error');
      if (error) throw new Error(error);
    }
    line('window', 'export (button to file saved)', exports);
    reportPauses('export');
    const backups = [];
    for (let round = 0; round < ROUNDS; round += 1) backups.push(await backupInWindow(session));
    line('window', 'backup (store read to file written in the backups folder)', backups);
    reportPauses('backup');
    const restores = [];
    await user.open(PAGE);
    for (let round = 0; round < ROUNDS; round += 1) restores.push(await restoreInWindow(session));
    reportImports('window', 'of the newest backup (restore)', restores);
    reportPauses('restore check');
    reportPauses('restore replacement');
  });
}

const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'belmora-transfer-bench-'));
try {
  console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
  const file = GIVEN_FILE ? path.resolve(GIVEN_FILE) : await inChromium(folder);
  if (!GIVEN_FILE) console.log(`load average (1/5/15 min) ${load()} after Chromium`);
  if (KEPT_FILE && !GIVEN_FILE) await fs.copyFile(file, KEPT_FILE);
  if (IN_WINDOW || GIVEN_FILE) {
    await inWindow(file);
    console.log(`load average (1/5/15 min) ${load()} after the window`);
  }
} finally {
  await fs.rm(folder, { recursive: true, force: true });
}
