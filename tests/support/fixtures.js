// Pages opened on prepared data: documents are written through the store in a blank
// page of the same context, then the test navigates to the page under test.

// The shared page objects as the pages load them: each base file, then the files that extend it.
export const FORM_UTILS_SCRIPTS = ['form-utils.js', 'form-keys.js', 'store-paths.js', 'form-saving.js', 'site-records.js',
  'contacts-addresses.js', 'row-controls.js'];
export const INSPECTION_UTILS_SCRIPTS = ['inspection-utils.js', 'inspection-dates.js', 'inspection-calc.js', 'inspection-flow.js',
  'inspection-records.js'];
// The review, an extension of InspectionUtils that only the pages showing its findings load.
export const INSPECTION_REVIEW_SCRIPTS = ['inspection-review.js'];
// The document store alone (`firebase`, `LocalDb`, `SorelAuth`): all that writing and
// reading documents needs.
export const DOCUMENT_STORE_SCRIPTS = ['local-firestore.js', 'firebase-config.js'];
// The store with FormUtils, as the pages that only keep records load them.
export const FORM_STORE_SCRIPTS = [...DOCUMENT_STORE_SCRIPTS, ...FORM_UTILS_SCRIPTS];
// The store with the inspection vocabulary (which needs FormUtils), and with its review of a month.
export const INSPECTION_STORE_SCRIPTS = [...FORM_STORE_SCRIPTS, ...INSPECTION_UTILS_SCRIPTS];
export const REVIEW_STORE_SCRIPTS = [...INSPECTION_STORE_SCRIPTS, ...INSPECTION_REVIEW_SCRIPTS];
// The data file (export, import, backups) and the program's backups of it.
export const DATA_FILE_SCRIPTS = ['data-file.js', 'backups.js'];
// Every shared script of the store, the vocabulary and the data file.
export const STORE_SCRIPTS = [...REVIEW_STORE_SCRIPTS, ...DATA_FILE_SCRIPTS];
// The photos' checks and print pages, as the section editor and the report pages load them.
export const PHOTO_SCRIPTS = ['photo-images.js', 'report-photos.js'];
export const USER = 'users/local-user';

// A data file as the data page writes it, holding `documents` ({ path, data } each), the
// sample counted as written: the object, whose JSON.stringify is the file's text.
export function dataFile(documents) {
  return {
    format: 'belmora-data',
    formatVersion: 1,
    programVersion: '0.1.0',
    exportedAt: '2026-07-01T00:00:00.000Z',
    meta: [{ key: 'demoSeeded', value: true }],
    documents,
  };
}

// Writes { path: data } documents (plain sets) in order.
export function writeDocs(page, docs) {
  return page.evaluate(async (entries) => {
    const db = firebase.firestore();
    for (const [path, data] of entries) await db.doc(path).set(data);
  }, Object.entries(docs));
}

// Opens a fresh context on the given data; `now` fixes the page clock (timers keep running).
// The sample counts as written already, so that the home page does not add it. The blank
// page that writes the data holds the store alone, or `scripts` where the test itself
// works in it before going to the page under test.
export async function openWithData(harness, docs = {}, { now, seeded = true, scripts = DOCUMENT_STORE_SCRIPTS } = {}) {
  const opened = await harness.openBlank(scripts);
  if (now) await opened.page.clock.setFixedTime(now);
  await writeDocs(opened.page, docs);
  if (seeded) await opened.page.evaluate(() => LocalDb.setMeta('demoSeeded', true));
  opened.goto = async (path) => {
    await opened.page.goto(harness.url(path));
  };
  return opened;
}

export function readDoc(page, path) {
  return page.evaluate(async (docPath) => {
    const snapshot = await firebase.firestore().doc(docPath).get();
    return snapshot.exists ? snapshot.data() : null;
  }, path);
}

// Collects dialogs; each is answered by `answer(type, message)` (true accepts).
export function recordDialogs(page, answer = () => true) {
  const dialogs = [];
  page.on('dialog', async (dialog) => {
    dialogs.push([dialog.type(), dialog.message()]);
    if (answer(dialog.type(), dialog.message())) await dialog.accept();
    else await dialog.dismiss();
  });
  return dialogs;
}

// Waits until `dialogs` (from recordDialogs on the page) holds `count` dialogs.
export async function waitForDialogs(page, dialogs, count) {
  while (dialogs.length < count) await page.waitForEvent('dialog');
}

// Drops selected text, then a file, from outside the page onto the element, as another
// program would (no drag started on the page).
export function dropFromOutside(page, selector) {
  return page.evaluate((css) => {
    const target = document.querySelector(css);
    const fills = [
      (data) => data.setData('text/plain', '見出し'),
      (data) => data.items.add(new File(['memo'], 'memo.txt', { type: 'text/plain' })),
    ];
    for (const fill of fills) {
      const data = new DataTransfer();
      fill(data);
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
      }
    }
  }, selector);
}
