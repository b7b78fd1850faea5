// The data page: the export file, the round trip into a fresh profile, every refused
// file, a replacement that fails half-way, the desktop program's download report, and
// the page's look at the window's width and a narrow one.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { OFFICE_SCRIPTS, OFFICE_SIZES, writeOffice } from '../../bench/office-fixture.js';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, dataFile, openWithData } from '../support/fixtures.js';
import { outputFolder } from '../support/paths.js';
import { putDamagedRows, readAllDocs } from '../support/store.js';
import { APP_VERSION } from '../support/version.js';

const harness = useBrowser();
const NOW = new Date('2026-07-15T10:05:00+09:00');
const PAGE = `data-transfer.html?v=${APP_VERSION}`;
const FILE_NAME = /^belmora-data-\d{8}-\d{4}\.json$/;

let folder;
before(async () => {
  folder = await fs.mkdtemp(path.join(os.tmpdir(), 'belmora-data-transfer-'));
});
after(() => fs.rm(folder, { recursive: true, force: true }));

// Values JSON cannot carry as they are, and maps that look like the file's own forms.
const AWKWARD = {
  [USER]: { inspectorInfo: { companyName: '東西電気', updatedAt: new Date('2026-07-01T01:02:03.004Z') } },
  [`${USER}/companies/awkward`]: {
    name: '<b>型</b>',
    sortOrder: 1,
    lookalike: { $type: 'timestamp', value: '2026-01-01T00:00:00.000Z' },
    nestedLookalike: { $type: 'map', value: { $type: 'undefined' } },
    typeOnly: { $type: 'number' },
    dates: [new Date('2001-02-03T04:05:06.007Z'), { at: new Date('1969-12-31T23:59:59.999Z') }],
    numbers: {
      integer: 3,
      fraction: 0.1,
      negativeZero: -0,
      nan: Number.NaN,
      infinity: Infinity,
      below: -Infinity,
      huge: 1e300,
      text: '12.50',
    },
    holes: [1, undefined, null, [], {}],
    missing: undefined,
    empty: {},
  },
  [`${USER}/companies/typed`]: { $type: 'timestamp', value: '2026-01-01T00:00:00.000Z', name: '型だけの会社', sortOrder: 2 },
  [`${USER}/companies/awkward/sites/yearly`]: { name: '年次の事業場', sortOrder: 0 },
  [`${USER}/companies/awkward/sites/yearly/annualInspections/2026`]: {
    year: '2026',
    status: 'completed',
    inspectionDate: { year: 2026, month: 3, day: 12, hour: 9, minute: 0 },
    lowVoltageInsulation: [{ id: 'lv1', panel: '動力盤', circuit: 'P-1', voltageClass: 'le300', megohm: '0.05', judgement: 'bad' }],
    relays: [{ id: 'r1', kind: 'DGR', setCurrentA: '0.2', timeAt130S: '0.25' }, 'damaged row'],
    completedAt: new Date('2026-03-12T05:00:00.000Z'),
  },
};

// Every stored document ({ path: data }) and meta row ({ key: value }) of the page; the
// store's change mark, which every write sets anew, is not data of the office.
async function storeContents(page) {
  const meta = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open('sorel-tessel-pavo-beta');
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const all = request.result.transaction('meta').objectStore('meta').getAll();
          all.onsuccess = () => {
            request.result.close();
            resolve(Object.fromEntries(all.result.filter((row) => row.key !== 'changedSinceBackup').map((row) => [row.key, row.value])));
          };
          all.onerror = () => reject(all.error);
        };
      }),
  );
  return { docs: await readAllDocs(page), meta };
}

async function openTransfer(t, docs, { office = null } = {}) {
  const opened = await withPage(t, openWithData(harness, docs, { now: NOW, scripts: office ? OFFICE_SCRIPTS : undefined }));
  if (office) await writeOffice(opened.page, office);
  await opened.goto(PAGE);
  await opened.page.waitForSelector('#export-btn:not([disabled])');
  return opened;
}

// Presses the export button and keeps the downloaded file: { file, name, text }.
async function exportFile(page, name = 'export.json') {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-btn')]);
  const file = path.join(folder, name);
  await download.saveAs(file);
  await page.waitForSelector('#export-status:has-text("書き出しました")');
  return { file, name: download.suggestedFilename(), text: await fs.readFile(file, 'utf8') };
}

// Picks a file in the page's file input and waits for the page's answer.
async function chooseFile(page, file) {
  await page.setInputFiles('#import-file', file);
  await page.waitForSelector('#import-preview:not([hidden]), #import-error:not([hidden])');
}

const comparison = (page) =>
  page.$$eval('#import-compare-body tr', (rows) => rows.map((row) => Array.from(row.children, (cell) => cell.textContent)));

async function reportSlots(page, query) {
  await page.goto(harness.url(`monthly-report-print.html?${query}&v=${APP_VERSION}`));
  await page.waitForFunction(() => document.getElementById('report-container').textContent !== '読み込み中…');
  return page.$$eval('[data-field]', (cells) => cells.map((cell) => [cell.dataset.field, cell.textContent]));
}

// The reports of every month of the first site of two companies.
function reportQueries(docs) {
  const sites = Object.keys(docs).filter((key) => /\/sites\/[^/]+$/.test(key));
  const chosen = [sites[0], sites.find((site) => !site.startsWith(sites[0].split('/sites/')[0]))];
  return chosen.flatMap((site) => {
    const [, companyId, siteId] = /companies\/([^/]+)\/sites\/([^/]+)$/.exec(site);
    return Object.keys(docs)
      .filter((key) => key.startsWith(`${site}/monthlyInspections/`))
      .map((record) => `companyId=${companyId}&siteId=${siteId}&month=${record.split('/').pop()}`);
  });
}

test('an office exported and imported into a fresh profile reads back equal, prints the same reports and is not seeded over', async (t) => {
  const origin = await openTransfer(t, AWKWARD, { office: OFFICE_SIZES.small });
  await origin.page.evaluate(() =>
    firebase
      .firestore()
      .doc('users/local-user/companies/awkward')
      .set(
        {
          invalidDate: new Date(Number.NaN),
          written: firebase.firestore.FieldValue.serverTimestamp(),
        },
        { merge: true },
      ),
  );
  await origin.page.reload();
  await origin.page.waitForSelector('#export-btn:not([disabled])');
  const stored = await storeContents(origin.page);
  const paths = Object.keys(stored.docs);
  const kinds = (pattern) => paths.filter((key) => pattern.test(key)).length;
  const counts = [
    kinds(/^users\/local-user\/companies\/[^/]+$/),
    kinds(/\/sites\/[^/]+$/),
    kinds(/\/equipments\/[^/]+$/),
    kinds(/\/(monthly|annual)Inspections\/[^/]+$/),
  ];
  const countLine = `設置者 ${counts[0]} 件・事業場 ${counts[1]} 件・設備 ${counts[2]} 件・点検記録 ${counts[3]} 件`;
  assert.equal(await origin.page.textContent('#current-counts'), countLine);

  const exported = await exportFile(origin.page);
  assert.equal(exported.name, 'belmora-data-20260715-1005.json');
  assert.equal(await origin.page.textContent('#export-status'), `書き出しました: ${exported.name}（${countLine}）`);
  const file = JSON.parse(exported.text);
  assert.deepEqual(
    [file.format, file.formatVersion, file.programVersion, file.exportedAt, file.meta],
    ['belmora-data', 1, APP_VERSION, NOW.toISOString(), [{ key: 'demoSeeded', value: true }]],
  );
  assert.deepEqual(
    file.documents.map((entry) => entry.path),
    [...paths].sort(),
  );
  // The count is on the first line, where the program's list of backups reads it.
  assert.match(exported.text.split('\n')[0], new RegExp(`"documentCount":${paths.length},$`));
  const awkward = file.documents.find((entry) => entry.path.endsWith('/awkward')).data;
  assert.deepEqual(awkward.lookalike, { $type: 'map', value: { $type: 'timestamp', value: '2026-01-01T00:00:00.000Z' } });
  assert.deepEqual(awkward.dates[0], { $type: 'timestamp', value: '2001-02-03T04:05:06.007Z' });
  assert.equal(file.documents.find((entry) => entry.path.endsWith('/typed')).data.$type, 'map');
  const reports = reportQueries(stored.docs);
  const printed = [];
  for (const query of reports) printed.push(await reportSlots(origin.page, query));

  const fresh = await withPage(t, harness.open(null));
  await fresh.page.clock.setFixedTime(NOW);
  await fresh.page.goto(harness.url(`index.html?v=${APP_VERSION}`));
  await fresh.page.click('#start-btn');
  await fresh.page.waitForSelector('#onboarding-panel:not([hidden])');
  await fresh.page.click(`a[href="data-transfer.html?v=${APP_VERSION}"]`);
  await fresh.page.waitForSelector('#export-btn:not([disabled])');
  await chooseFile(fresh.page, exported.file);
  assert.deepEqual(await comparison(fresh.page), [
    ['書き出した日時', '2026年7月15日 10:05', '—'],
    ['書き出した版', `v${APP_VERSION}`, `v${APP_VERSION}`],
    ['設置者（企業）', `${counts[0]} 件`, '1 件'],
    ['事業場', `${counts[1]} 件`, '1 件'],
    ['設備', `${counts[2]} 件`, '2 件'],
    ['点検記録', `${counts[3]} 件`, '2 件'],
    ['文書の合計', `${paths.length} 件`, '7 件'],
  ]);
  assert.equal(Object.keys((await storeContents(fresh.page)).docs).length, 7, 'choosing a file changes nothing');
  // The moment the page says "読み込みました", its next step is open: the export button
  // and the new count line (a click on a button still disabled is lost).
  const pageAtDone = fresh.page.evaluate(
    () =>
      new Promise((resolve) => {
        const status = document.getElementById('import-status');
        new MutationObserver((records, observer) => {
          if (!status.textContent.startsWith('読み込みました')) return;
          observer.disconnect();
          resolve({
            exportEnabled: !document.getElementById('export-btn').disabled,
            counts: document.getElementById('current-counts').textContent,
          });
        }).observe(status, { childList: true, characterData: true, subtree: true });
      }),
  );
  await fresh.page.click('#import-replace-btn');
  assert.deepEqual(await pageAtDone, { exportEnabled: true, counts: countLine });
  assert.equal(await fresh.page.textContent('#import-status'), `読み込みました（${countLine}）。`);
  assert.equal(await fresh.page.isHidden('#import-preview'), true);
  assert.equal(await fresh.page.textContent('#current-counts'), countLine);
  assert.deepEqual(await storeContents(fresh.page), stored);
  assert.deepEqual(
    await fresh.page.evaluate(async () => {
      const data = (await firebase.firestore().doc('users/local-user/companies/awkward').get()).data();
      return [Number.isNaN(data.invalidDate.getTime()), 'missing' in data, Object.is(data.numbers.negativeZero, -0)];
    }),
    [true, true, true],
  );

  await fresh.page.goto(harness.url(`home.html?v=${APP_VERSION}`));
  await fresh.page.waitForSelector('#onboarding-panel:not([hidden])');
  assert.deepEqual(await storeContents(fresh.page), stored, 'the home page adds no sample to an imported office');
  for (const [index, query] of reports.entries()) assert.deepEqual(await reportSlots(fresh.page, query), printed[index], query);
  assert.deepEqual([origin.errors, fresh.errors, await origin.violations(), await fresh.violations()], [[], [], [], []]);
});

// A file of this format holding one company, changed by `change(file)`.
function fileText(change = () => {}) {
  const file = dataFile([
    { path: USER, data: { inspectorInfo: { companyName: '移行元' } } },
    { path: `${USER}/companies/moved`, data: { name: '移行株式会社', sortOrder: 0 } },
    ...Array.from({ length: 50 }, (_, i) => ({ path: `${USER}/companies/moved/sites/s${i}`, data: { name: `事業場${i}`, sortOrder: i } })),
  ]);
  change(file);
  return JSON.stringify(file);
}

// Puts `value` as the last document: the check reaches the end of the file.
const lastDocument = (value) =>
  fileText((file) => {
    file.documents.push(value);
  });

const REFUSED = [
  ['not JSON', 'メモ: 点検は来週', /JSON 形式ではありません/],
  ['an empty file', '', /ファイルが空です/],
  ['a file of blanks only', ' \n\t', /ファイルが空です/],
  ['a truncated file', fileText().slice(0, 900), /途中で切れているか、壊れています/],
  [
    "another program's JSON",
    JSON.stringify({ name: 'other-tool', version: '1.0.0', documents: [] }),
    /このプログラムで書き出したデータのファイルではありません/,
  ],
  ['a JSON list', '[1, 2, 3]', /このプログラムで書き出したデータのファイルではありません/],
  [
    'a newer format version',
    fileText((file) => {
      file.formatVersion = 2;
    }),
    /新しい版のプログラムで書き出されています（形式の版 2）/,
  ],
  [
    'an unreadable format version',
    fileText((file) => {
      file.formatVersion = '1';
    }),
    /形式の版（formatVersion）が読み取れません/,
  ],
  [
    'an unreadable export date',
    fileText((file) => {
      file.exportedAt = 'yesterday';
    }),
    /書き出した日時が読み取れません/,
  ],
  [
    'no document list',
    fileText((file) => {
      delete file.documents;
    }),
    /文書の一覧（documents）が壊れています/,
  ],
  [
    'a document count that disagrees',
    fileText((file) => {
      file.documentCount = file.documents.length + 1;
    }),
    /文書の数が、書き出したときの数（53 件）と合いません/,
  ],
  [
    'a path of another user',
    lastDocument({ path: 'users/someone/companies/c1', data: {} }),
    /利用者（local-user）以外の場所の文書があります: users\/someone\/companies\/c1/,
  ],
  ['a path outside every user', lastDocument({ path: 'companies/c1', data: {} }), /以外の場所の文書があります: companies\/c1/],
  [
    'a path with an empty segment',
    lastDocument({ path: `${USER}/companies//sites/s1`, data: {} }),
    /区切りが空になっている文書があります: users\/local-user\/companies\/\/sites\/s1/,
  ],
  ['a path with a trailing slash', lastDocument({ path: `${USER}/companies/c1/`, data: {} }), /区切りが空になっている文書があります/],
  [
    'a collection path',
    lastDocument({ path: `${USER}/companies`, data: {} }),
    /文書の場所として正しくない場所があります: users\/local-user\/companies データ/,
  ],
  ['a document without a path', lastDocument({ data: {} }), /53 番目の文書に、場所（path）が書かれていません/],
  [
    'a path given twice',
    lastDocument({ path: `${USER}/companies/moved`, data: {} }),
    /同じ場所の文書が2つあります: users\/local-user\/companies\/moved/,
  ],
  [
    'a document that is a list',
    lastDocument({ path: `${USER}/companies/c2`, data: [1, 2] }),
    /項目の集まりになっていない文書があります: users\/local-user\/companies\/c2/,
  ],
  ['a document that is a text', lastDocument({ path: `${USER}/companies/c2`, data: 'name' }), /項目の集まりになっていない文書があります/],
  [
    'a document that is a date',
    lastDocument({ path: `${USER}/companies/c2`, data: { $type: 'timestamp', value: '2026-07-01T00:00:00.000Z' } }),
    /項目の集まりになっていない文書があります/,
  ],
  [
    'an unknown value form',
    lastDocument({ path: `${USER}/companies/c2`, data: { file: { $type: 'blob', value: 'AA==' } } }),
    /読み取れない値を含む文書があります: users\/local-user\/companies\/c2/,
  ],
  [
    'a malformed date',
    lastDocument({ path: `${USER}/companies/c2`, data: { at: { $type: 'timestamp', value: '2026-13-45T00:00:00.000Z' } } }),
    /読み取れない値を含む文書があります/,
  ],
  [
    'a broken meta list',
    fileText((file) => {
      file.meta = [{ value: true }];
    }),
    /管理情報（meta）が壊れています/,
  ],
  [
    'a meta key given twice',
    fileText((file) => {
      file.meta = [
        { key: 'demoSeeded', value: true },
        { key: 'demoSeeded', value: false },
      ];
    }),
    /管理情報（meta）に、同じ名前（demoSeeded）が2つあります/,
  ],
  [
    'a document nested 10,000 deep',
    lastDocument({ path: `${USER}/companies/c2`, data: { deep: 'DEEP' } }).replace(
      '"DEEP"',
      '{"a":'.repeat(10000) + '1' + '}'.repeat(10000),
    ),
    /入れ子が深すぎる値を含む文書があります: users\/local-user\/companies\/c2/,
  ],
  [
    'meta nested 10,000 deep',
    fileText((file) => {
      file.meta = [{ key: 'deep', value: 'DEEP' }];
    }).replace('"DEEP"', '['.repeat(10000) + ']'.repeat(10000)),
    /管理情報（meta）に、入れ子が深すぎる値があります/,
  ],
  // Half of a character pair: the text of a paste or of another program, never an address.
  [
    'an id that is not whole text',
    lastDocument({ path: `${USER}/companies/c\ud800x`, data: {} }),
    /場所の名前に、文字として読めない部分（対になっていないサロゲート）を含む文書があります: users\/local-user\/companies\/c\uFFFDx/,
  ],
];

test('each bad file is refused with its reason, before anything changes', async (t) => {
  const opened = await openTransfer(t, AWKWARD);
  const { page } = opened;
  const stored = await storeContents(page);
  const refuse = async (name, file, reason) => {
    await chooseFile(page, file);
    assert.match(await page.textContent('#import-error'), reason, name);
    assert.match(await page.textContent('#import-error'), /データは変更していません。$/, name);
    assert.equal(await page.isHidden('#import-preview'), true, name);
    assert.deepEqual(await storeContents(page), stored, name);
  };
  for (const [name, text, reason] of REFUSED) {
    const file = path.join(folder, `refused-${REFUSED.findIndex((entry) => entry[0] === name)}.json`);
    await fs.writeFile(file, text);
    await refuse(name, file, reason);
  }

  // One byte over the documented limit of 400 MB: a sparse file, so that the test writes
  // no data to disk.
  const large = path.join(folder, 'large.json');
  await fs.writeFile(large, '{');
  await fs.truncate(large, 400 * 1024 * 1024 + 1);
  await refuse('a file over the limit', large, /ファイルが大きすぎます（401 MB）。読み込めるのは 400 MB までです。/);

  // A good file picked through the page's own button (the engine's file control, named
  // in English, is hidden), then the dialog closed without a file: nothing is left to replace.
  const good = path.join(folder, 'good.json');
  await fs.writeFile(good, fileText());
  assert.deepEqual(
    [await page.isHidden('#import-file'), await page.textContent('#import-file-btn'), await page.textContent('#import-file-chosen')],
    [true, 'ファイルを選ぶ', 'large.json'],
    'the refused file is still the one chosen',
  );
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#import-file-btn')]);
  await chooser.setFiles(good);
  await page.waitForSelector('#import-preview:not([hidden])');
  assert.equal(await page.textContent('#import-file-chosen'), 'good.json');
  assert.equal(await page.isVisible('#import-replace-btn'), true);
  await page.setInputFiles('#import-file', []);
  await page.waitForSelector('#import-preview', { state: 'hidden' });
  assert.equal(await page.textContent('#import-status'), 'ファイルの選択を取り消しました。データは変更していません。');
  assert.equal(await page.textContent('#import-file-chosen'), '選ばれていません');
  // And a good file, then "やめる".
  await chooseFile(page, good);
  await page.click('#import-cancel-btn');
  await page.waitForSelector('#import-preview', { state: 'hidden' });
  assert.equal(await page.textContent('#import-status'), '読み込みをやめました。データは変更していません。');
  assert.deepEqual([await page.inputValue('#import-file'), await page.textContent('#import-file-chosen')], ['', '選ばれていません']);
  assert.deepEqual(await storeContents(page), stored);
  assert.deepEqual(opened.errors, []);
});

test('a replacement that fails half-way leaves exactly the data held before; a second try replaces all', async (t) => {
  const opened = await openTransfer(t, AWKWARD);
  const { page } = opened;
  await page.evaluate(() => LocalDb.setMeta('other', 'kept'));
  const stored = await storeContents(page);
  const good = path.join(folder, 'half-way.json');
  await fs.writeFile(good, fileText());
  await chooseFile(page, good);
  // The 20th document cannot be written: the store has already been cleared by then.
  await page.evaluate(() => {
    const put = IDBObjectStore.prototype.put;
    let puts = 0;
    window.restorePut = () => {
      IDBObjectStore.prototype.put = put;
    };
    IDBObjectStore.prototype.put = function (...args) {
      if (this.name === 'docs' && ++puts === 20) throw new DOMException('disk full', 'QuotaExceededError');
      return put.apply(this, args);
    };
  });
  await page.click('#import-replace-btn');
  await page.waitForSelector('#import-error:not([hidden])');
  assert.equal(await page.textContent('#import-error'), '読み込みに失敗しました。データは変更していません。（disk full）');
  assert.deepEqual(await storeContents(page), stored);
  assert.equal(await page.isEnabled('#import-replace-btn'), true, 'the user may try again');

  await page.evaluate(() => window.restorePut());
  await page.click('#import-replace-btn');
  await page.waitForSelector('#import-status:has-text("読み込みました")');
  const expected = JSON.parse(fileText());
  assert.deepEqual(await storeContents(page), {
    docs: Object.fromEntries(expected.documents.map((entry) => [entry.path, entry.data])),
    meta: { demoSeeded: true },
  });
});

test('an imported file without the sample flag still keeps the home page from adding the sample', async (t) => {
  const opened = await openTransfer(t, {});
  const { page } = opened;
  const file = path.join(folder, 'no-flag.json');
  await fs.writeFile(
    file,
    fileText((contents) => {
      contents.meta = [
        { key: 'demoSeeded', value: false },
        { key: 'note', value: { $type: 'timestamp', value: '2026-01-02T03:04:05.006Z' } },
      ];
    }),
  );
  await chooseFile(page, file);
  await page.click('#import-replace-btn');
  await page.waitForSelector('#import-status:has-text("読み込みました")');
  await page.goto(harness.url(`home.html?v=${APP_VERSION}`));
  await page.waitForSelector('#onboarding-panel:not([hidden])');
  const { docs, meta } = await storeContents(page);
  assert.deepEqual(meta, { demoSeeded: true, note: new Date('2026-01-02T03:04:05.006Z') });
  assert.equal(Object.keys(docs).length, JSON.parse(fileText()).documents.length);
});

test('a damaged record is left out of the file and named in the message, so that the file reads back', async (t) => {
  const opened = await openTransfer(t, { [`${USER}/companies/c1`]: { name: '甲', sortOrder: 0 } });
  const { page } = opened;
  await putDamagedRows(page, { [`${USER}/companies/broken`]: null });
  const exported = await exportFile(page, 'damaged.json');
  assert.match(
    await page.textContent('#export-status'),
    /（設置者 1 件・事業場 0 件・設備 0 件・点検記録 0 件）。読み込めない記録 1 件は書き出していません。$/,
  );
  assert.deepEqual(
    JSON.parse(exported.text).documents.map((entry) => entry.path),
    [`${USER}/companies/c1`],
  );
  await chooseFile(page, exported.file);
  assert.equal(await page.isVisible('#import-replace-btn'), true);
});

test('a file handed over in chunks as the store is read is the same file, whatever the chunk size', async (t) => {
  const { page } = await openTransfer(t, AWKWARD);
  await putDamagedRows(page, { [`${USER}/companies/broken`]: null });
  const built = await page.evaluate(async () => {
    const now = new Date('2026-07-15T01:05:00Z');
    const whole = await DataFile.buildFromStore(now);
    const handed = [];
    const chunked = await DataFile.buildFromStore(now, { onChunk: (chunk) => handed.push(chunk), chunkCharacters: 1 });
    return {
      whole: [whole.head, ...whole.chunks, whole.tail].join(''),
      chunked: [chunked.head, ...handed, chunked.tail].join(''),
      kept: chunked.chunks.length,
      handed: handed.length,
      documents: chunked.counts.total,
    };
  });
  assert.equal(built.chunked, built.whole);
  assert.deepEqual([built.kept, built.handed], [0, built.documents], 'one chunk a document, none kept');
  assert.equal(JSON.parse(built.whole).documents.length, built.documents, 'the damaged row is left out, the rest reads back');
});

test("the desktop program's report of the download replaces the page's export line", async (t) => {
  const opened = await openTransfer(t, { [`${USER}/companies/c1`]: { name: '甲', sortOrder: 0 } });
  const { page } = opened;
  const report = (outcome) => page.evaluate((value) => DataTransferPage.exportFinished(value), outcome);
  assert.equal(await report({ ok: true }), false, 'no export started yet');
  assert.equal(await page.isHidden('#export-status'), true);
  const { name } = await exportFile(page, 'reported.json');
  assert.match(name, FILE_NAME);
  const exported = `書き出しました: ${name}（設置者 1 件・事業場 0 件・設備 0 件・点検記録 0 件）`;
  const lines = () =>
    page.evaluate(() =>
      ['export-status', 'export-error'].map((id) => {
        const line = document.getElementById(id);
        return line.hidden ? null : line.textContent;
      }),
    );
  const cases = [
    [{ ok: true, message: '/home/user/belmora.json' }, [`${exported}\n保存先: /home/user/belmora.json`, null]],
    [{ ok: false, cancelled: true }, [null, '書き出しを取り消しました。ファイルは保存されていません。']],
    [
      { ok: false, message: '書き込みの権限がありません' },
      [null, '書き出せませんでした。ファイルは保存されていません。（書き込みの権限がありません）'],
    ],
    [{ ok: true }, [exported, null]],
    [null, [null, '書き出せませんでした。ファイルは保存されていません。']],
  ];
  for (const [outcome, expected] of cases) {
    assert.equal(await report(outcome), true);
    assert.deepEqual(await lines(), expected, JSON.stringify(outcome));
  }
});

test('the page fits the window and a narrow screen before, during and after an import', async (t) => {
  await fs.mkdir(outputFolder, { recursive: true });
  const good = path.join(folder, 'look.json');
  await fs.writeFile(good, fileText());
  for (const width of [1100, 400]) {
    const opened = await openTransfer(t, { [`${USER}/companies/c1`]: { name: '甲', sortOrder: 0 } });
    const { page } = opened;
    await page.setViewportSize({ width, height: 900 });
    const fits = () => page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
    const shoot = (step) =>
      page.screenshot({ path: path.join(outputFolder, `chromium-data-transfer-${width}-${step}.png`), fullPage: true });
    assert.equal(await fits(), true, `${width}: before`);
    await shoot('before');
    await chooseFile(page, good);
    assert.equal(await fits(), true, `${width}: preview`);
    const buttons = await page.$$eval('#import-preview .btn', (nodes) =>
      nodes.map((node) => {
        const box = node.getBoundingClientRect();
        return box.left >= 0 && box.right <= window.innerWidth && box.height > 0;
      }),
    );
    assert.deepEqual(buttons, [true, true], `${width}: both buttons inside the page`);
    await shoot('preview');
    await page.click('#import-replace-btn');
    await page.waitForSelector('#import-status:has-text("読み込みました")');
    assert.equal(await fits(), true, `${width}: after`);
    await shoot('after');
    assert.deepEqual(await opened.violations(), []);
  }
});

test('in a browser the backups are absent: the data page says they work only in the program, the home page shows no notice', async (t) => {
  const opened = await openTransfer(t, AWKWARD);
  const { page } = opened;
  await page.waitForSelector('#backup-unavailable:not([hidden])');
  assert.equal(
    await page.textContent('#backup-unavailable'),
    'バックアップは、デスクトップのプログラム（ベルモラ電気管理 体験版）でだけ使えます。',
  );
  assert.deepEqual(
    await page.evaluate(() => ['backup-panel', 'backup-failure', 'import-warning-undo'].map((id) => document.getElementById(id).hidden)),
    [true, true, true],
  );
  assert.equal(await page.evaluate(() => Backups.available()), false);
  assert.equal(await page.evaluate(() => Backups.runDaily()), '');
  await opened.goto(`home.html?v=${APP_VERSION}`);
  await page.waitForSelector('#user-email:has-text("モード")');
  assert.equal(await page.evaluate(() => Backups.daily), '');
  assert.equal(await page.isHidden('#backup-notice'), true);
  assert.deepEqual(opened.errors, []);
});

// The program's side of the backups channel, as the data page meets it: the list it gives.
function fakeBackupChannel(backups) {
  window.webkit = {
    messageHandlers: {
      belmoraBackup: {
        postMessage: async (message) => {
          if (message.request === 'list') return { outcome: 'ready', failure: '', backups };
          if (message.request === 'state') return { outcome: 'ready', dailyDue: false, startOfRun: false, failure: '' };
          return { outcome: 'failed', message: 'not in this test' };
        },
      },
    },
  };
}

test('the backup list says what a restore would say: unreadable or too large, with no way to restore either', async (t) => {
  const MB = 1024 * 1024;
  const entry = (day, kind, size, readable, documents) => ({
    name: `belmora-backup-202607${day}-090000${kind === 'daily' ? '' : `-${kind}`}.json`,
    kind,
    time: `2026-07-${day}T09:00:00`,
    size,
    readable,
    documents,
  });
  const backups = [
    entry(15, 'close', 2 * MB, true, 53),
    entry(14, 'daily', 400 * MB, true, 65000),
    entry(13, 'daily', 400 * MB + 1, true, 65001),
    entry(12, 'import', 3000, false, null),
  ];
  const opened = await withPage(t, openWithData(harness, AWKWARD, { now: NOW }));
  await opened.context.addInitScript(fakeBackupChannel, backups);
  await opened.goto(PAGE);
  await opened.page.waitForSelector('#backup-list-body tr');
  const rows = await opened.page.$$eval('#backup-list-body tr', (list) =>
    list.map((row) => Array.from(row.children, (cell) => cell.textContent)),
  );
  assert.deepEqual(rows, [
    ['2026年7月15日 09:00:00', '終了時', '2.0 MB', '53 件', 'この時点に戻す'],
    ['2026年7月14日 09:00:00', '毎日', '400.0 MB', '65000 件', 'この時点に戻す'],
    ['2026年7月13日 09:00:00', '毎日', '400.0 MB', '大きすぎます（読み込めるのは 400 MB まで）', ''],
    ['2026年7月12日 09:00:00', '読み込み前', '3 KB', '読み取れません', ''],
  ]);
  assert.deepEqual(opened.errors, []);
});
