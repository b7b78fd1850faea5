// Reports saved as PDF files in the real window, with BELMORA_SAVE_PDF_TO standing in for
// the save dialog and the folder chooser: one report as one A4 portrait page named after
// its month, company and site; the month's sheets each into a file of its own; files of
// those names already there; names that would reach outside the folder or coincide; and
// a folder that takes no file or fills up, leaving no half-written file under a final name.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { finishedPdf, run, temporaryHome, waitFor } from '../support/desktop.js';
import { completedOffice } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';
import { windowUser } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const MONTH = '2026-07';
const BATCH = `monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`;
const reportPage = (company, site) => `monthly-report-print.html?companyId=${company}&siteId=${site}&month=${MONTH}&v=${APP_VERSION}`;
const fileName = (company, site, number) => `2026年07月_${company}_${site}_月次点検報告書${number ? ` (${number})` : ''}.pdf`;
const comparable = (text) => text.replace(/\s+/g, '');
const isRoot = process.getuid?.() === 0;

const office = (sites) => completedOffice(sites, MONTH);

const THREE_SITES = [
  ['c1', '甲社', 's1', '本社工場'],
  ['c1', '甲社', 's2', '倉庫'],
  ['c2', '乙社', 's3', '第二工場'],
];

// The window with `env` and the office written, on the batch page.
async function openWindow(t, sites, env) {
  const home = await temporaryHome(t);
  const folder = env.folder ?? path.join(home.root, 'pdf');
  if (!env.folder) await fs.mkdir(folder);
  await env.prepare?.(folder, home);
  const session = await startSession({ env: { ...home.env, BELMORA_SAVE_PDF_TO: folder, ...env.extra } });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.open(BATCH);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await user.writeDocs(office(sites));
  return { home, folder, session, user };
}

async function openBatch(user, count) {
  await user.open(BATCH);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await user.click('input[name="batch-scope"][value="all"]');
  await user.waitFor(`document.getElementById('batch-count').textContent === '${count}件の報告書'`);
}

// The status line once it no longer says that it is saving.
async function finalStatus(user, css) {
  return user.waitFor(`(() => { const node = document.querySelector('${css}');
    return node && !node.hidden && !/保存しています|^\\d+ \\/ \\d+ 件を保存しました$/.test(node.textContent) ? node.textContent : null; })()`);
}

const savedStatus = (user) => finalStatus(user, '#pdf-status');
const batchStatus = (user) => finalStatus(user, '#pdf-progress-text');
const listFolder = async (folder) => (await fs.readdir(folder)).sort();

async function pdfFacts(file) {
  const { stdout: info } = await run('pdfinfo', [file]);
  const [, width, height] = info.match(/^Page size:\s+([\d.]+) x ([\d.]+) pts/m) ?? [];
  const { stdout: text } = await run('pdftotext', ['-raw', file, '-']);
  return { pages: Number(info.match(/^Pages:\s+(\d+)/m)?.[1]), size: [Math.round(Number(width)), Math.round(Number(height))], text };
}

// Every word's box on the first page, in points from the top left.
async function wordBoxes(file) {
  const { stdout } = await run('pdftotext', ['-bbox', '-f', '1', '-l', '1', file, '-']);
  return [...stdout.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)"/g)].map((match) =>
    match.slice(1).map(Number),
  );
}

// How far from each edge of the first page the first dark pixel is, in millimetres
// (the page drawn in grey at 100 dpi).
async function inkMargins(file) {
  const { stdout } = await run('pdftoppm', ['-r', '100', '-gray', '-f', '1', '-l', '1', file], { encoding: 'buffer', maxBuffer: 16 << 20 });
  const header = stdout
    .subarray(0, 64)
    .toString('latin1')
    .match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = stdout.subarray(header[0].length);
  const dark = (x, y) => pixels[y * width + x] < 128;
  const rows = Array.from({ length: height }, (_, y) => Array.from({ length: width }, (__, x) => dark(x, y)).some(Boolean));
  const columns = Array.from({ length: width }, (_, x) => Array.from({ length: height }, (__, y) => dark(x, y)).some(Boolean));
  const mm = (pixelsFromEdge) => Math.round((pixelsFromEdge / 100) * 25.4 * 10) / 10;
  return {
    top: mm(rows.indexOf(true)),
    bottom: mm(rows.slice().reverse().indexOf(true)),
    left: mm(columns.indexOf(true)),
    right: mm(columns.slice().reverse().indexOf(true)),
  };
}

async function keepForLooking(file, name) {
  await fs.mkdir(outputFolder, { recursive: true });
  await fs.copyFile(file, path.join(outputFolder, name));
}

test("PDFで保存 writes the report as printed: one A4 portrait page in the sheet's margins, named after month, company and site", async (t) => {
  const { home, folder, session, user } = await openWindow(t, THREE_SITES, { extra: {} });
  const printed = path.join(home.root, 'printed.pdf');
  await user.open(reportPage('c1', 's1'));
  await user.waitFor("!document.getElementById('pdf-save-btn').disabled");
  await user.click('#pdf-save-btn');
  const name = fileName('甲社', '本社工場');
  assert.equal(await savedStatus(user), `保存しました: ${path.join(folder, name)}`);
  assert.deepEqual(await listFolder(folder), [name]);
  await keepForLooking(path.join(folder, name), 'window-pdf-save-report.pdf');

  const saved = await pdfFacts(path.join(folder, name));
  assert.equal(saved.pages, 1);
  assert.deepEqual(saved.size, [595, 842], 'A4 portrait');
  for (const expected of ['電気設備月次点検報告書', '甲社', '本社工場', '本社工場の記事', '検査 太郎']) {
    assert.ok(comparable(saved.text).includes(comparable(expected)), `the PDF holds ${expected}`);
  }
  assert.ok(!saved.text.includes('PDFで保存') && !saved.text.includes('保存しました'), 'nothing of the screen around the sheet');
  // The sheet's margins: 10 mm at the sides, 8 mm at top and bottom, nothing drawn there.
  const ink = await inkMargins(path.join(folder, name));
  assert.ok(ink.left >= 10 && ink.right >= 10 && ink.top >= 8 && ink.bottom >= 8, `drawn inside the margins: ${JSON.stringify(ink)}`);
  assert.ok(ink.top < 16 && ink.left < 20, `the sheet starts near the margins' corner: ${JSON.stringify(ink)}`);

  // Printing the same page to a file (the tests' print route) lays out the same page.
  await session.stop();
  const printing = await startSession({ env: { ...home.env, BELMORA_PRINT_TO_FILE: printed } });
  home.atEnd(() => printing.stop());
  const printer = windowUser(printing);
  await printer.open(reportPage('c1', 's1'));
  await printer.waitFor("!document.getElementById('pdf-save-btn').disabled");
  await printing.executeScript('setTimeout(() => window.print(), 0)');
  await finishedPdf(printed, printing);
  const layout = async (file) => (await run('pdftotext', ['-layout', file, '-'])).stdout;
  assert.equal(await layout(path.join(folder, name)), await layout(printed));
  assert.deepEqual(await wordBoxes(path.join(folder, name)), await wordBoxes(printed));
});

// GTK names its file printer in the user's language; a Japanese desktop must find it too.
test('in a Japanese session the report is saved all the same', async (t) => {
  const { folder, user } = await openWindow(t, THREE_SITES, { extra: { LANG: 'C.UTF-8', LANGUAGE: 'ja' } });
  await user.open(reportPage('c1', 's2'));
  await user.waitFor("!document.getElementById('pdf-save-btn').disabled");
  await user.click('#pdf-save-btn');
  assert.equal(await savedStatus(user), `保存しました: ${path.join(folder, fileName('甲社', '倉庫'))}`);
  assert.equal((await pdfFacts(path.join(folder, fileName('甲社', '倉庫')))).pages, 1);
});

test('a report saved again asks first: 番号を付けて保存 adds a number, 上書き replaces, 中止 writes nothing', async (t) => {
  const { folder, user } = await openWindow(t, THREE_SITES, { extra: {} });
  await user.open(reportPage('c2', 's3'));
  await user.waitFor("!document.getElementById('pdf-save-btn').disabled");
  const name = fileName('乙社', '第二工場');
  const earlier = Buffer.from('%PDF-1.4 an earlier file\n%%EOF\n');
  await fs.writeFile(path.join(folder, name), earlier);

  const saveAndAnswer = async (choice) => {
    await user.click('#pdf-save-btn');
    await user.waitFor("document.querySelector('.pdf-existing-modal') !== null");
    assert.deepEqual(
      await user.session.executeScript(
        `return Array.from(document.querySelectorAll('.pdf-existing-modal button'), (button) => button.textContent)`,
      ),
      ['上書き', '番号を付けて保存', '中止'],
    );
    assert.equal(await user.text('.pdf-existing-files'), name);
    await user.click(`.pdf-existing-modal [data-choice="${choice}"]`);
    return savedStatus(user);
  };

  assert.equal(await saveAndAnswer('stop'), 'PDFの保存を中止しました。');
  assert.deepEqual(await listFolder(folder), [name]);
  assert.deepEqual(await fs.readFile(path.join(folder, name)), earlier);

  assert.equal(await saveAndAnswer('number'), `保存しました: ${path.join(folder, fileName('乙社', '第二工場', 2))}`);
  assert.deepEqual(await listFolder(folder), [name, fileName('乙社', '第二工場', 2)].sort());
  assert.deepEqual(await fs.readFile(path.join(folder, name)), earlier, 'the earlier file is kept');

  assert.equal(await saveAndAnswer('overwrite'), `保存しました: ${path.join(folder, name)}`);
  assert.deepEqual(await listFolder(folder), [name, fileName('乙社', '第二工場', 2)].sort());
  const replaced = await pdfFacts(path.join(folder, name));
  assert.equal(replaced.pages, 1);
  assert.ok(comparable(replaced.text).includes(comparable('第二工場の記事')));
});

test('PDFで一括保存 writes every sheet shown into a file of its own, holding that sheet only', async (t) => {
  const { folder, user } = await openWindow(t, THREE_SITES, { extra: {} });
  await openBatch(user, 3);
  await user.click('#pdf-save-btn');
  assert.equal(await batchStatus(user), `3 / 3 件を保存しました（保存先: ${folder}）`);
  assert.equal(await user.session.executeScript("return document.getElementById('pdf-stop-btn').hidden"), true);
  const expected = THREE_SITES.map(([, company, , site]) => [fileName(company, site), site]);
  assert.deepEqual(await listFolder(folder), expected.map(([name]) => name).sort());
  for (const [name, site] of expected) {
    await keepForLooking(path.join(folder, name), `window-pdf-batch-${site}.pdf`);
    const facts = await pdfFacts(path.join(folder, name));
    assert.equal(facts.pages, 1, name);
    assert.deepEqual(facts.size, [595, 842], `${name}: A4 portrait`);
    assert.ok(comparable(facts.text).includes(comparable(`${site}の記事`)), `${name} holds its own sheet`);
    for (const [, other] of expected.filter(([, each]) => each !== site)) {
      assert.ok(!comparable(facts.text).includes(comparable(`${other}の記事`)), `${name} holds no other sheet (${other})`);
    }
    assert.ok(!facts.text.includes('件の報告書') && !facts.text.includes('PDFで一括保存'), `${name}: nothing but the sheet`);
  }
  // The page prints all sheets again afterwards.
  assert.equal(
    await user.session.executeScript(
      "return document.querySelectorAll('.pdf-current').length + document.querySelectorAll('body.pdf-printing').length",
    ),
    0,
  );
});

test("names from the user's data stay inside the folder, are cut to 255 bytes and never overwrite each other", async (t) => {
  const long = '会'.repeat(300);
  const sites = [
    ['c1', '/', 's1', '本社'],
    ['c2', '..', 's2', '本社'],
    ['c3', long, 's3', '本社'],
    ['c4', '甲:社', 's4', '本社'],
    ['c5', '甲?社', 's5', '本社'],
  ];
  const { home, folder, user } = await openWindow(t, sites, { extra: {} });
  const around = await listFolder(home.root);
  await openBatch(user, 5);
  await user.click('#pdf-save-btn');
  const numbered = fileName('甲_社', '本社', 2);
  assert.equal(await batchStatus(user), `5 / 5 件を保存しました（保存先: ${folder}）。番号を付けて保存したファイル: ${numbered}`);
  const expected = [fileName('_', '本社'), fileName('..', '本社'), fileName('会'.repeat(69), '本社'), fileName('甲_社', '本社'), numbered];
  assert.deepEqual(await listFolder(folder), [...expected].sort());
  assert.deepEqual(await listFolder(home.root), around, 'nothing written beside the folder');
  for (const name of expected) {
    assert.ok(Buffer.byteLength(name) <= 255, `${name} fits a file system`);
    assert.equal((await pdfFacts(path.join(folder, name))).pages, 1, name);
  }
});

// A folder the program cannot write into: read-only for the user, or (for the superuser,
// whom permissions do not stop) a read-only file system mounted there.
async function readOnlyFolder(folder, home) {
  if (isRoot) {
    await run('mount', ['-t', 'tmpfs', '-o', 'ro,size=1m', 'tmpfs', folder]);
    home.atEnd(() => run('umount', [folder]));
  } else {
    await fs.chmod(folder, 0o555);
  }
}

test('a folder that takes no file: a clear message, and nothing is written', async (t) => {
  const cases = [
    ['read-only', { prepare: readOnlyFolder }, (folder) => `保存先のフォルダに書き込めません: ${folder}`],
    ['missing', { folder: '/nonexistent-belmora-folder/pdf' }, (folder) => `保存先のフォルダが見つかりません: ${folder}`],
  ];
  for (const [what, env, message] of cases) {
    await t.test(what, async (t2) => {
      const { folder, user } = await openWindow(t2, THREE_SITES, { ...env, extra: {} });
      await user.open(reportPage('c1', 's1'));
      await user.waitFor("!document.getElementById('pdf-save-btn').disabled");
      await user.click('#pdf-save-btn');
      assert.equal(await savedStatus(user), `PDFを保存できませんでした: ${message(folder)}`);
      assert.equal(await user.session.executeScript("return document.getElementById('pdf-status').classList.contains('is-error')"), true);
      await openBatch(user, 3);
      await user.click('#pdf-save-btn');
      assert.equal(await batchStatus(user), `PDFを保存できませんでした: ${message(folder)}`);
      if (what === 'read-only') assert.deepEqual(await listFolder(folder), []);
    });
  }
});

test(
  'a disk that fills up: the sheets that fit are kept whole, the others are named with the reason, no partial file stays',
  { skip: !isRoot && 'mounting a small file system needs the superuser' },
  async (t) => {
    // Room for one report's file (about 3 MB, its TrueType font embedded whole) and not for two.
    const small = async (folder, home) => {
      await run('mount', ['-t', 'tmpfs', '-o', 'size=4500k', 'tmpfs', folder]);
      home.atEnd(() => run('umount', [folder]));
    };
    const { folder, user } = await openWindow(t, THREE_SITES, { prepare: small, extra: {} });
    await openBatch(user, 3);
    await user.click('#pdf-save-btn');
    const status = await batchStatus(user);
    const files = await listFolder(folder);
    assert.ok(files.length >= 1 && files.length < 3, `some files fit, not all: ${files.join(', ')}`);
    for (const file of files) {
      assert.ok(file.endsWith('_月次点検報告書.pdf'), `only final names stay: ${file}`);
      assert.equal((await pdfFacts(path.join(folder, file))).pages, 1, `${file} is whole`);
    }
    const failedSites = THREE_SITES.filter(([, company, , site]) => !files.includes(fileName(company, site)));
    assert.ok(status.startsWith(`${files.length} / 3 件を保存しました（保存先: ${folder}）。保存できなかった報告書: `), status);
    for (const [, company, , site] of failedSites) {
      assert.ok(
        status.includes(`${company} ${site}（ディスクの空き容量が足りません: ${folder}）`),
        `${site} is named with the reason: ${status}`,
      );
    }
    assert.equal(await user.session.executeScript("return document.getElementById('pdf-progress').classList.contains('is-error')"), true);
  },
);

// ---- The system's dialogs (no BELMORA_SAVE_PDF_TO), answered with the keyboard ----------

// The shown dialog window of the program named `title`, or (title null) its unnamed
// window of the question whether to replace a file.
async function programDialog(title) {
  return waitFor(
    `the dialog ${title ?? 'asking to replace'}`,
    async () => {
      const { stdout } = await run('xwininfo', ['-root', '-tree']);
      const named = title ? `"${title}": ("jp.belmora.denki-kanri.trial"` : '(has no name): ("jp.belmora.denki-kanri.trial"';
      for (const line of stdout.split('\n').filter((each) => each.includes(named) && !/\s\d{1,2}x\d{1,2}\+/.test(each))) {
        const id = line.trim().split(/\s/)[0];
        const { stdout: state } = await run('xwininfo', ['-id', id]).catch(() => ({ stdout: '' }));
        if (/Map State: IsViewable/.test(state)) return { id };
      }
      return null;
    },
    { timeoutMs: 20000 },
  );
}

// Resolves once the window is no longer shown.
function closed(window) {
  return waitFor(
    'the dialog to close',
    async () => {
      const { stdout } = await run('xwininfo', ['-id', window.id]).catch(() => ({ stdout: '' }));
      return !/Map State: IsViewable/.test(stdout);
    },
    { timeoutMs: 20000 },
  );
}

// Keys pressed in the window, as a person would (the tests' X server has no window manager).
async function press(window, ...keys) {
  await run('xdotool', ['windowfocus', '--sync', String(Number.parseInt(window.id, 16)), 'key', '--delay', '60', ...keys]);
}

async function typeInto(window, text) {
  await run('xdotool', ['windowfocus', '--sync', String(Number.parseInt(window.id, 16)), 'type', '--delay', '20', text]);
}

test("the system's dialogs: the documents folder first, then the last folder used; replacing asks; the folder chooser takes the month", async (t) => {
  const home = await temporaryHome(t);
  const documents = path.join(home.env.HOME, '文書');
  const other = path.join(home.root, 'other');
  await fs.mkdir(documents, { recursive: true });
  await fs.mkdir(other);
  await fs.mkdir(home.env.XDG_CONFIG_HOME, { recursive: true });
  await fs.writeFile(path.join(home.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/文書"\n');
  const session = await startSession({ env: home.env });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.open(BATCH);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await user.writeDocs(office(THREE_SITES));
  const saveReport = async (company, site) => {
    await user.open(reportPage(company, site));
    await user.waitFor("!document.getElementById('pdf-save-btn').disabled");
    await session.executeScript("setTimeout(() => document.getElementById('pdf-save-btn').click(), 0)");
    return programDialog('PDFで保存');
  };
  const first = fileName('甲社', '本社工場');

  await press(await saveReport('c1', 's1'), 'Return');
  assert.equal(await savedStatus(user), `保存しました: ${path.join(documents, first)}`, 'the suggested name in the documents folder');

  const elsewhere = await saveReport('c2', 's3');
  await press(elsewhere, 'ctrl+a');
  await typeInto(elsewhere, `${other}/chosen.pdf`);
  await press(elsewhere, 'Return');
  assert.equal(await savedStatus(user), `保存しました: ${path.join(other, 'chosen.pdf')}`, 'the name and folder the user chose');

  await press(await saveReport('c1', 's1'), 'Return');
  assert.equal(await savedStatus(user), `保存しました: ${path.join(other, first)}`, 'the last folder used');
  const before = await fs.stat(path.join(other, first));

  await press(await saveReport('c1', 's1'), 'Return');
  const question = await programDialog(null);
  await press(question, 'alt+c');
  await closed(question);
  await press(await programDialog('PDFで保存'), 'Escape');
  assert.equal(await savedStatus(user), 'PDFの保存を中止しました。');
  assert.equal((await fs.stat(path.join(other, first))).ino, before.ino, 'kept when not replaced');

  await press(await saveReport('c1', 's1'), 'Return');
  await press(await programDialog(null), 'alt+r');
  assert.equal(await savedStatus(user), `保存しました: ${path.join(other, first)}`);
  assert.notEqual((await fs.stat(path.join(other, first))).ino, before.ino, 'replaced by a file renamed into place');
  assert.deepEqual(await listFolder(documents), [first]);

  await openBatch(user, 3);
  await session.executeScript("setTimeout(() => document.getElementById('pdf-save-btn').click(), 0)");
  await press(await programDialog('PDFの保存先フォルダ'), 'Return');
  await user.waitFor("document.querySelector('.pdf-existing-modal') !== null");
  assert.deepEqual(
    await user.session.executeScript("return Array.from(document.querySelectorAll('.pdf-existing-files li'), (item) => item.textContent)"),
    [first],
  );
  await user.click('.pdf-existing-modal [data-choice="number"]');
  assert.equal(
    await batchStatus(user),
    `3 / 3 件を保存しました（保存先: ${other}）。番号を付けて保存したファイル: ${fileName('甲社', '本社工場', 2)}`,
  );
  assert.deepEqual(
    await listFolder(other),
    ['chosen.pdf', ...THREE_SITES.map(([, company, , site]) => fileName(company, site)), fileName('甲社', '本社工場', 2)].sort(),
  );
});
