// The photos of the notes section: adding (scaled, upright, one document each), captions
// autosaved as text, moving, deleting after the question, the files and limits refused,
// and nothing lost when the page is left or the window closed at once.
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { USER, openWithData, recordDialogs, waitForDialogs, writeDocs } from '../support/fixtures.js';
import { TURNED_BACK, damagedJpeg, drawPicture, imageQuarters, pngHeaderOnly, storedPhoto, withOrientation } from '../support/photos.js';
import { storeSettled, watchStoreTransactions } from '../support/store.js';

const harness = useBrowser();
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/2026-07`;
const PHOTOS = `${RECORD}/photos`;
const BASE = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社', sortOrder: 0 },
  [RECORD]: { month: '2026-07', status: 'in_progress', sections: { notes: { body: '碍子にひび' } } },
};
const SECTION_URL = 'inspection-section.html?companyId=c1&siteId=s1&month=2026-07&section=notes';

async function openNotes(t, docs = {}, { answer } = {}) {
  const opened = await withPage(t, openWithData(harness, { ...BASE, ...docs }));
  await watchStoreTransactions(opened.context);
  const dialogs = await recordDialogs(opened.page, answer);
  await opened.goto(SECTION_URL);
  await opened.page.waitForSelector('#notes-form:not([hidden])');
  await storeSettled(opened.page);
  return { ...opened, dialogs };
}

// The month's photo documents in their order.
function readPhotos(page) {
  return page.evaluate(async (path) => {
    const snapshot = await firebase.firestore().collection(path).orderBy('sortOrder').get();
    return snapshot.docs.map((doc) => ({ id: doc.id, ...doc.data() }));
  }, PHOTOS);
}

const captions = (page) => page.$$eval('.photo-caption', (inputs) => inputs.map((input) => input.value));
const shownCount = (page) => page.locator('#photo-count').textContent();

// Files given as { name, buffer, mimeType } or as a path (a large file goes by its path:
// the browser reads it from the disk).
function addFiles(page, files) {
  return page.setInputFiles(
    '#photo-input',
    files.map((file) =>
      typeof file === 'string' ? file : { name: file.name, mimeType: file.mimeType ?? 'image/jpeg', buffer: file.buffer },
    ),
  );
}

// Loads the page again and waits until the section shows what is stored.
async function reopen(page) {
  await page.reload();
  await page.waitForSelector('#notes-form:not([hidden])');
  await storeSettled(page);
}

async function waitForPhotos(page, count) {
  await page.waitForFunction(
    (n) => document.querySelectorAll('.photo-item').length === n && document.getElementById('photo-busy').hidden,
    count,
  );
}

test('adding photos: scaled to 1600 px, turned upright, one document each, with a thumbnail', async (t) => {
  const opened = await openNotes(t);
  const { page } = opened;
  const wide = await drawPicture(page, { width: 3200, height: 1800 });
  // Large enough to be scaled as well: the quarter turn decides which side is the long one.
  const turned = withOrientation(await drawPicture(page, { width: 3200, height: 1600 }), 6);
  const png = await drawPicture(page, { width: 300, height: 500, type: 'image/png' });
  const webp = await drawPicture(page, { width: 120, height: 80, type: 'image/webp' });
  await addFiles(page, [
    { name: 'wide.jpg', buffer: wide },
    { name: 'turned.jpg', buffer: turned },
    { name: 'tall.png', buffer: png, mimeType: 'image/png' },
    { name: 'small.webp', buffer: webp, mimeType: 'image/webp' },
  ]);
  await waitForPhotos(page, 4);
  assert.equal(await shownCount(page), '4 / 12 枚');
  assert.equal(await page.locator('#photo-error').isHidden(), true);

  const stored = await readPhotos(page);
  assert.deepEqual(
    stored.map(({ width, height, caption, sortOrder }) => ({ width, height, caption, sortOrder })),
    [
      { width: 1600, height: 900, caption: '', sortOrder: 0 },
      { width: 800, height: 1600, caption: '', sortOrder: 1 },
      { width: 300, height: 500, caption: '', sortOrder: 2 },
      { width: 120, height: 80, caption: '', sortOrder: 3 },
    ],
  );
  for (const photo of stored) {
    assert.match(photo.image, /^data:image\/jpeg;base64,/);
    assert.ok(photo.createdAt instanceof Date || typeof photo.createdAt === 'object');
  }
  // The camera held a quarter turn to the right: the stored picture is turned back.
  const upright = await imageQuarters(page, stored[1].image);
  assert.deepEqual(upright, { width: 800, height: 1600, ...TURNED_BACK });
  // The thumbnails show the stored pictures.
  const thumbnails = await page.$$eval('.photo-thumb', (images) =>
    images.map((image) => [image.complete && image.naturalWidth, image.alt]),
  );
  assert.deepEqual(thumbnails, [
    [1600, '写真 1'],
    [800, '写真 2'],
    [300, '写真 3'],
    [120, '写真 4'],
  ]);
  // Photos live in their own documents: the record holds none of them.
  const record = await page.evaluate(
    (path) =>
      firebase
        .firestore()
        .doc(path)
        .get()
        .then((snapshot) => snapshot.data()),
    RECORD,
  );
  assert.equal(JSON.stringify(record).includes('base64'), false);
  assert.deepEqual(await opened.violations(), []);
  assert.deepEqual(opened.errors, []);
});

test('captions: autosaved as text of at most 60 characters, kept over a reload', async (t) => {
  const opened = await openNotes(t);
  const { page } = opened;
  await writeDocs(page, { [`${PHOTOS}/p1`]: await storedPhoto(page, 0, '旧'), [`${PHOTOS}/p2`]: await storedPhoto(page, 1) });
  await reopen(page);
  await waitForPhotos(page, 2);
  assert.deepEqual(await captions(page), ['旧', '']);
  const markup = '<img src=x onerror="window.__hit=1"><b>変色</b>';
  await page.fill('.photo-item:nth-child(1) .photo-caption', markup);
  await page.locator('.photo-item:nth-child(2) .photo-caption').pressSequentially('あ'.repeat(70));
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.deepEqual(
    (await readPhotos(page)).map((photo) => photo.caption),
    [markup, 'あ'.repeat(60)],
  );
  await reopen(page);
  await waitForPhotos(page, 2);
  assert.deepEqual(await captions(page), [markup, 'あ'.repeat(60)]);
  assert.equal(await page.evaluate(() => window.__hit ?? null), null);
  assert.equal(await page.locator('.photo-item b').count(), 0);
});

test('moving up and down rewrites the order; deleting asks first and keeps the rest', async (t) => {
  let accept = false;
  const opened = await openNotes(t, {}, { answer: () => accept });
  const { page, dialogs } = opened;
  await writeDocs(page, {
    [`${PHOTOS}/a`]: await storedPhoto(page, 0, 'A'),
    [`${PHOTOS}/b`]: await storedPhoto(page, 1, 'B'),
    [`${PHOTOS}/c`]: await storedPhoto(page, 2, 'C'),
  });
  await reopen(page);
  await waitForPhotos(page, 3);
  assert.deepEqual(
    await page.$$eval('.photo-item', (items) =>
      items.map((item) => [item.querySelector('.photo-up-btn').disabled, item.querySelector('.photo-down-btn').disabled]),
    ),
    [
      [true, false],
      [false, false],
      [false, true],
    ],
  );

  // Keyboard: the first photo's ↓ twice takes it to the end; the focus stays with it.
  await page.focus('.photo-item:nth-child(1) .photo-down-btn');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('.photo-item:nth-child(2) .photo-caption').value === 'A');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('.photo-item:nth-child(3) .photo-caption').value === 'A');
  assert.equal(await page.evaluate(() => document.activeElement.closest('.photo-item').querySelector('.photo-caption').value), 'A');
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.deepEqual(
    (await readPhotos(page)).map((photo) => [photo.id, photo.sortOrder]),
    [
      ['b', 0],
      ['c', 1],
      ['a', 2],
    ],
  );

  // Cancelling the question keeps the photo; accepting deletes it.
  await page.click('.photo-item:nth-child(1) .photo-delete-btn');
  await waitForDialogs(page, dialogs, 1);
  assert.deepEqual(dialogs[0], ['confirm', 'この写真を削除しますか？']);
  assert.equal((await readPhotos(page)).length, 3);
  accept = true;
  await page.click('.photo-item:nth-child(1) .photo-delete-btn');
  await waitForPhotos(page, 2);
  assert.deepEqual(await captions(page), ['C', 'A']);
  await page.waitForFunction(() => document.getElementById('autosave-status').textContent === '保存済み');
  assert.deepEqual(
    (await readPhotos(page)).map((photo) => photo.id),
    ['c', 'a'],
  );
  assert.equal(await shownCount(page), '2 / 12 枚');
});

test('files and limits refused with a message beside the button, nothing stored', async (t) => {
  const opened = await openNotes(t);
  const { page } = opened;
  const jpeg = await drawPicture(page, { width: 64, height: 48 });
  const folder = await mkdtemp(join(tmpdir(), 'photos-'));
  t.after(() => rm(folder, { recursive: true, force: true }));
  const huge = join(folder, 'huge.jpg');
  await writeFile(huge, Buffer.concat([jpeg, Buffer.alloc(30 * 1024 * 1024 - jpeg.length + 1)]));
  const cases = [
    [
      'a text file',
      [{ name: 'memo.txt', buffer: Buffer.from('点検メモ'), mimeType: 'text/plain' }],
      0,
      '「memo.txt」は JPEG・PNG・WebP の画像ではないため追加できません。',
    ],
    [
      'text named as a JPEG',
      [{ name: 'fake.jpg', buffer: Buffer.from('not a picture at all') }],
      0,
      '「fake.jpg」は JPEG・PNG・WebP の画像ではないため追加できません。',
    ],
    [
      'a GIF',
      [{ name: 'anim.gif', buffer: Buffer.from('GIF89a\x01\x00\x01\x00', 'latin1'), mimeType: 'image/gif' }],
      0,
      '「anim.gif」は JPEG・PNG・WebP の画像ではないため追加できません。',
    ],
    [
      'a damaged JPEG',
      [{ name: 'broken.jpg', buffer: damagedJpeg(jpeg) }],
      0,
      '「broken.jpg」は画像として読み込めません（ファイルが壊れている可能性があります）。',
    ],
    [
      'a JPEG cut after its first bytes',
      [{ name: 'cut.jpg', buffer: jpeg.subarray(0, 40) }],
      0,
      '「cut.jpg」は画像として読み込めません（ファイルが壊れている可能性があります）。',
    ],
    ['a file over 30 MB', [huge], 0, '「huge.jpg」は 30 MB を超えているため追加できません。'],
    [
      'an image over 100 megapixels',
      [{ name: 'panorama.png', buffer: pngHeaderOnly(20000, 5001), mimeType: 'image/png' }],
      0,
      '「panorama.png」は画素数が 1 億（100 メガピクセル）を超えているため追加できません。',
    ],
    ['a 13th photo', [{ name: 'one-more.jpg', buffer: jpeg }], 12, '写真は 1 か月に 12 枚までです。これ以上は追加できません。'],
    [
      'three files with room for two',
      [1, 2, 3].map((n) => ({ name: `p${n}.jpg`, buffer: jpeg })),
      10,
      '写真は 1 か月に 12 枚までです。あと 2 枚追加できます。',
    ],
  ];
  for (const [name, files, existing, message] of cases) {
    const docs = {};
    await page.evaluate(
      (path) =>
        firebase
          .firestore()
          .collection(path)
          .get()
          .then((snapshot) => Promise.all(snapshot.docs.map((doc) => doc.ref.delete()))),
      PHOTOS,
    );
    for (let index = 0; index < existing; index += 1) docs[`${PHOTOS}/e${index}`] = await storedPhoto(page, index);
    await writeDocs(page, docs);
    await reopen(page);
    await waitForPhotos(page, existing);
    await addFiles(page, files);
    await page
      .waitForFunction(() => !document.getElementById('photo-error').hidden && document.getElementById('photo-busy').hidden)
      .catch((error) => assert.fail(`${name}: no message (${error.message})`));
    assert.equal(await page.locator('#photo-error').textContent(), message, name);
    assert.equal((await readPhotos(page)).length, existing, name);
    assert.equal(await page.locator('.photo-item').count(), existing, name);
  }
  // A good file among bad ones is added; the bad one is named.
  await page.evaluate(
    (path) =>
      firebase
        .firestore()
        .collection(path)
        .get()
        .then((snapshot) => Promise.all(snapshot.docs.map((doc) => doc.ref.delete()))),
    PHOTOS,
  );
  await reopen(page);
  await addFiles(page, [
    { name: 'good.jpg', buffer: jpeg },
    { name: 'memo.txt', buffer: Buffer.from('x'), mimeType: 'text/plain' },
  ]);
  await waitForPhotos(page, 1);
  await page.waitForFunction(() => !document.getElementById('photo-error').hidden);
  assert.equal(await page.locator('#photo-error').textContent(), '「memo.txt」は JPEG・PNG・WebP の画像ではないため追加できません。');
  assert.equal((await readPhotos(page)).length, 1);
  assert.deepEqual(opened.errors, []);
});

test('leaving or closing at once keeps a photo being added and a caption just typed', async (t) => {
  const opened = await openNotes(t);
  const { page } = opened;
  const jpeg = await drawPicture(page, { width: 2400, height: 1600 });
  // 戻る right after choosing the file: the page leaves once the photo is stored.
  await addFiles(page, [{ name: 'leak.jpg', buffer: jpeg }]);
  await page.click('#notes-cancel-btn');
  await page.waitForURL(/monthly-inspection-menu\.html/);
  assert.equal((await readPhotos(page)).length, 1);

  // Closing the window: the program asks the page to write what it holds first.
  await page.goto(harness.url(SECTION_URL));
  await waitForPhotos(page, 1);
  await storeSettled(page);
  await page.fill('.photo-caption', '油にじみ');
  await addFiles(page, [{ name: 'second.jpg', buffer: jpeg }]);
  const asks = await page.evaluate(() => FormUtils.prepareToClose());
  assert.equal(asks, false);
  const stored = await readPhotos(page);
  assert.deepEqual(
    stored.map((photo) => photo.caption),
    ['油にじみ', ''],
  );
});

test('image files dropped onto the photo area are added; other drops change nothing', async (t) => {
  const opened = await openNotes(t);
  const { page } = opened;
  const jpeg = await drawPicture(page, { width: 80, height: 60 });
  const drop = (selector, files) =>
    page.evaluate(
      ({ css, entries }) => {
        const data = new DataTransfer();
        for (const { name, type, bytes } of entries) data.items.add(new File([new Uint8Array(bytes)], name, { type }));
        const target = document.querySelector(css);
        const outcomes = ['dragenter', 'dragover', 'drop'].map((type) =>
          target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data })),
        );
        return outcomes;
      },
      { css: selector, entries: files.map(({ name, type, buffer }) => ({ name, type, bytes: Array.from(buffer) })) },
    );
  const outcomes = await drop('#photo-list', [{ name: 'drop.jpg', type: 'image/jpeg', buffer: jpeg }]);
  // dispatchEvent answers false for the events the page took (dragover and drop).
  assert.deepEqual(outcomes.slice(1), [false, false]);
  await waitForPhotos(page, 1);
  assert.equal((await readPhotos(page)).length, 1);
  // Text dragged onto the area is not taken.
  const text = await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '見出し');
    return document
      .getElementById('notes-photos')
      .dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
  });
  assert.equal(text, true);
  assert.equal((await readPhotos(page)).length, 1);
});

test('a photo file that can no longer be read is named as such, and nothing is stored', async (t) => {
  const opened = await openNotes(t);
  const { page } = opened;
  const folder = await mkdtemp(join(tmpdir(), 'photos-'));
  t.after(() => rm(folder, { recursive: true, force: true }));
  const file = join(folder, 'gone.jpg');
  await writeFile(file, await drawPicture(page, { width: 64, height: 48 }));
  // The file is chosen, then changed on the disk before the page reads it (a camera card
  // taken out, a file replaced): the browser refuses to read it.
  await page.evaluate(() => {
    const picker = Object.assign(document.createElement('input'), { type: 'file', id: 'other-picker' });
    document.body.append(picker);
  });
  await page.setInputFiles('#other-picker', file);
  await writeFile(file, Buffer.from('changed afterwards'));
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(document.getElementById('other-picker').files[0]);
    const area = document.getElementById('notes-photos');
    for (const type of ['dragenter', 'dragover', 'drop'])
      area.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
  });
  await page.waitForFunction(() => !document.getElementById('photo-error').hidden && document.getElementById('photo-busy').hidden);
  assert.equal(
    await page.textContent('#photo-error'),
    '「gone.jpg」を読み取れませんでした（ファイルが移動・削除されたか、開けない場所にあります）。',
  );
  assert.equal((await readPhotos(page)).length, 0);
  assert.deepEqual(opened.errors, []);
});

test('the kind and size of a picture are read from its first bytes, for every header form', async (t) => {
  const { page } = await withPage(t, harness.openBlank(['photo-images.js']));
  const riff = (chunk, body) => [...Buffer.from('RIFF'), 0, 0, 0, 0, ...Buffer.from('WEBP'), ...Buffer.from(chunk), 0, 0, 0, 0, ...body];
  const cases = [
    // A JPEG with an EXIF segment before its progressive frame header (SOF2).
    [
      'JPEG, progressive',
      [0xff, 0xd8, 0xff, 0xe1, 0x00, 0x04, 1, 2, 0xff, 0xc2, 0x00, 0x11, 8, 0x0b, 0xb8, 0x0f, 0xa0, 3],
      ['image/jpeg', 4000, 3000],
    ],
    ['JPEG without a frame header', [0xff, 0xd8, 0xff, 0xda, 0x00, 0x04, 0, 0, 0, 0, 0, 0], ['image/jpeg', null, null]],
    ['PNG', [...pngHeaderOnly(20000, 5001)], ['image/png', 20000, 5001]],
    ['WebP, lossy', riff('VP8 ', [0, 0, 0, 0x9d, 0x01, 0x2a, 0x80, 0x07, 0x38, 0x04]), ['image/webp', 1920, 1080]],
    ['WebP, lossless', riff('VP8L', [0x2f, 0x7f, 0xc0, 0x9d, 0x00]), ['image/webp', 128, 632]],
    ['WebP, extended', riff('VP8X', [0, 0, 0, 0, 0x9f, 0x0f, 0x00, 0xb7, 0x0b, 0x00]), ['image/webp', 4000, 3000]],
    ['GIF', [...Buffer.from('GIF89a'), 1, 0, 1, 0], null],
    ['text', [...Buffer.from('写真')], null],
  ];
  for (const [name, bytes, expected] of cases) {
    const found = await page.evaluate((values) => PhotoImages.sniff(Uint8Array.from(values)), bytes);
    assert.deepEqual(found && [found.type, found.size?.width ?? null, found.size?.height ?? null], expected, name);
  }
  // The camera's orientation, from the EXIF segment in either byte order; a frame header follows.
  const frame = [0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 8, 0x0b, 0xb8, 0x0f, 0xa0, 3];
  const littleEndian = (value) => [
    ...frame.slice(0, 2),
    0xff,
    0xe1,
    0x00,
    0x22,
    ...Buffer.from('Exif\0\0', 'latin1'),
    0x49,
    0x49,
    0x2a,
    0x00,
    0x08,
    0,
    0,
    0,
    0x01,
    0x00,
    0x12,
    0x01,
    0x03,
    0x00,
    0x01,
    0,
    0,
    0,
    value,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    ...frame.slice(2),
  ];
  const orientations = [
    ['no EXIF', frame, 1],
    ['big-endian, a quarter to the right', [...withOrientation(Buffer.from(frame), 6)], 6],
    ['big-endian, upside down', [...withOrientation(Buffer.from(frame), 3)], 3],
    ['little-endian, a quarter to the left', littleEndian(8), 8],
    ['a value out of range', littleEndian(9), 1],
  ];
  for (const [name, bytes, expected] of orientations) {
    const found = await page.evaluate((values) => PhotoImages.sniff(Uint8Array.from(values)), bytes);
    assert.deepEqual([found.size, found.orientation], [{ width: 4000, height: 3000 }, expected], name);
  }
  assert.deepEqual(
    await page.evaluate(() => [PhotoImages.scaledSize(4000, 3000), PhotoImages.scaledSize(3000, 4000), PhotoImages.scaledSize(800, 600)]),
    [
      { width: 1600, height: 1200 },
      { width: 1200, height: 1600 },
      { width: 800, height: 600 },
    ],
  );
});
