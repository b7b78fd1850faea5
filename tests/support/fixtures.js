// Pages opened on prepared data: documents are written through the store in a blank
// page of the same context, then the test navigates to the page under test.
import { EventEmitter, once } from 'node:events';
import { APP_VERSION } from './version.js';

// The shared page objects as the pages load them: each base file, then the files that extend it.
// The document store alone (`firebase`, `LocalDb`, `SorelAuth`): its layers, the file that
// publishes it and its configuration, all that writing and reading documents needs.
export const DOCUMENT_STORE_SCRIPTS = [
  'store-rows.js',
  'store-references.js',
  'store-batches.js',
  'store-transfer.js',
  'local-firestore.js',
  'firebase-config.js',
];
// The store's paths and the value helpers, which the vocabulary and the form utilities build on.
export const STORE_PATHS_SCRIPTS = ['value-helpers.js', 'store-paths.js'];
export const FORM_UTILS_SCRIPTS = [
  'form-utils.js',
  'form-keys.js',
  'form-saving.js',
  'site-records.js',
  'contacts-addresses.js',
  'row-controls.js',
];
export const INSPECTION_UTILS_SCRIPTS = [
  'inspection-utils.js',
  'inspection-dates.js',
  'inspection-calc.js',
  'inspection-flow.js',
  'inspection-records.js',
];
// The annual inspection's record, limits and review, an extension of InspectionUtils.
export const INSPECTION_ANNUAL_SCRIPTS = ['inspection-annual.js'];
// The review, an extension of InspectionUtils that only the pages showing its findings load.
export const INSPECTION_REVIEW_SCRIPTS = ['inspection-review.js'];
// The store with the program's dialog and FormUtils, as the pages that only keep records load them.
export const FORM_STORE_SCRIPTS = [...DOCUMENT_STORE_SCRIPTS, ...STORE_PATHS_SCRIPTS, 'app-dialog.js', ...FORM_UTILS_SCRIPTS];
// The store with the inspection vocabulary, and with its review of a month.
export const INSPECTION_STORE_SCRIPTS = [...FORM_STORE_SCRIPTS, ...INSPECTION_UTILS_SCRIPTS];
export const REVIEW_STORE_SCRIPTS = [...INSPECTION_STORE_SCRIPTS, ...INSPECTION_REVIEW_SCRIPTS];
// The data file (export, import, backups) and the program's backups of it.
export const DATA_FILE_SCRIPTS = ['data-file.js', 'backups.js'];
// Every shared script of the store, the vocabulary and the data file.
export const STORE_SCRIPTS = [...REVIEW_STORE_SCRIPTS, ...DATA_FILE_SCRIPTS];
export const PHOTO_SCRIPTS = ['photo-images.js', 'report-photos.js'];
export const USER = 'users/local-user';

// A data file as the data page writes it, holding `documents` ({ path, data } each), the
// sample counted as written: the object, whose JSON.stringify is the file's text.
export function dataFile(documents) {
  return {
    format: 'belmora-data',
    formatVersion: 1,
    programVersion: APP_VERSION,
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

// The parts of the program's open dialog (AppDialog), as the delete question shows them.
const OPEN = 'dialog.app-dialog[open]';
export const DIALOG = Object.freeze({
  open: OPEN,
  title: `${OPEN} .app-dialog-title`,
  heading: `${OPEN} .app-dialog-heading`,
  message: `${OPEN} .app-dialog-message`,
  warning: `${OPEN} .app-dialog-warning`,
  error: `${OPEN} .app-dialog-error`,
  buttons: `${OPEN} .app-dialog-buttons button`,
  answer: (choice) => `${OPEN} .app-dialog-buttons button[data-choice="${choice}"]`,
});

// Runs in the page: reports each of the program's dialogs (AppDialog) once it opens to
// the test's binding, and answers it as the test says: true accepts (the last answer
// that is not キャンセル, or the only one), false is Esc, null leaves it open.
function watchAppDialogs() {
  if (window.__appDialogsWatched) return;
  window.__appDialogsWatched = true;
  const reported = new WeakSet();
  const report = () => {
    for (const dialog of document.querySelectorAll('dialog.app-dialog[open]')) {
      if (reported.has(dialog)) continue;
      reported.add(dialog);
      const buttons = Array.from(dialog.querySelectorAll('.app-dialog-buttons button'));
      const kind = buttons.length === 1 ? 'alert' : 'confirm';
      const message = dialog.querySelector('.app-dialog-message').textContent;
      window.__appDialogOpened({ kind, message }).then((accept) => {
        if (!dialog.open || accept === null) return;
        if (!accept) {
          dialog.dispatchEvent(new Event('cancel', { cancelable: true }));
          return;
        }
        const answers = buttons.filter((button) => button.dataset.choice !== 'cancel');
        (answers[answers.length - 1] || buttons[0]).click();
      });
    }
  };
  new MutationObserver(report).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['open'] });
  report();
}

// Collects the program's dialogs as [kind ('alert' or 'confirm'), message]; each is
// answered by `answer(kind, message)` (true accepts, null leaves it to the test). Of the browser's own dialogs only
// its leave prompt (a reload of a page holding input) is expected, recorded as
// ['beforeunload', message] and answered the same way; any other is never the program's
// way of asking: it is recorded as ['engine <type>', message] and dismissed, so that a
// test expecting the program's dialogs fails on it.
export async function recordDialogs(page, answer = () => true) {
  const dialogs = [];
  const opened = new EventEmitter();
  dialogWatchers.set(dialogs, opened);
  page.on('dialog', async (dialog) => {
    const leavePrompt = dialog.type() === 'beforeunload';
    dialogs.push([leavePrompt ? 'beforeunload' : `engine ${dialog.type()}`, dialog.message()]);
    opened.emit('dialog');
    const accept = leavePrompt && answer(dialog.type(), dialog.message());
    await (accept ? dialog.accept() : dialog.dismiss()).catch(() => {});
  });
  await page.exposeBinding('__appDialogOpened', (source, { kind, message }) => {
    dialogs.push([kind, message]);
    opened.emit('dialog');
    const given = answer(kind, message);
    return given === null || given === undefined ? null : Boolean(given);
  });
  await page.addInitScript(watchAppDialogs);
  await page.evaluate(watchAppDialogs).catch(() => {});
  return dialogs;
}

const dialogWatchers = new WeakMap();
const DIALOG_WAIT_MS = 30000;

// Waits until `dialogs` (from recordDialogs) holds `count` dialogs.
export async function waitForDialogs(page, dialogs, count) {
  const opened = dialogWatchers.get(dialogs);
  const deadline = Date.now() + DIALOG_WAIT_MS;
  while (dialogs.length < count) {
    const left = deadline - Date.now();
    if (left <= 0) throw new Error(`timed out waiting for ${count} dialogs; seen: ${JSON.stringify(dialogs)}`);
    await Promise.race([
      once(opened, 'dialog'),
      new Promise((resolve) => {
        setTimeout(resolve, left).unref();
      }),
    ]);
  }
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

// An office whose `sites` ([company id, company name, site id, site name] each) have a
// completed record of `month`, its note naming the site: the reports the PDF tests save.
export function completedOffice(sites, month) {
  const docs = { [USER]: { inspectorInfo: { companyName: '東西電気管理事務所', inspectorName: '検査 太郎' } } };
  sites.forEach(([companyId, companyName, siteId, siteName], index) => {
    const company = `${USER}/companies/${companyId}`;
    docs[company] = { name: companyName, sortOrder: index };
    docs[`${company}/sites/${siteId}`] = { name: siteName, sortOrder: index };
    docs[`${company}/sites/${siteId}/monthlyInspections/${month}`] = {
      month,
      status: 'completed',
      sections: { notes: { body: `${siteName}の記事` } },
    };
  });
  return docs;
}
