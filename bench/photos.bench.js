// Photos in the program's own window (WebKitGTK, through WebKitWebDriver): twelve
// 12-megapixel camera JPEGs (4000 × 3000, noisy as a photo is, turned by their EXIF
// orientation) dropped one at a time onto the notes section, each timed from the drop to
// its thumbnail decoded on screen; then the month's report opened, timed from the
// navigation to its four photo pages decoded and the page ready to print.
// Targets: a thumbnail in at most 1.5 s, the report in at most 3 s.
// Run, after building (not part of the tests), under a display of its own:
//   xvfb-run -a -s "-screen 0 1280x900x24" node bench/photos.bench.js [report rounds]
import { makeTemporaryHome } from '../tests/support/desktop.js';
import { USER } from '../tests/support/fixtures.js';
import { withOrientation } from '../tests/support/photos.js';
import { startSession } from '../tests/support/webdriver.js';
import { windowUser } from '../tests/support/window.js';
import { load, median, seconds } from './figures.js';
import { APP_VERSION } from '../tests/support/version.js';

const ROUNDS = Number(process.argv[2] ?? 5);
if (!process.env.DISPLAY) throw new Error('no DISPLAY: run this under xvfb-run (see the comment at the top)');
const MONTH = '2026-07';
const SITE = `${USER}/companies/c1/sites/s1`;
const DOCS = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0 },
  [`${SITE}/monthlyInspections/${MONTH}`]: { month: MONTH, status: 'in_progress', sections: { notes: { body: '写真のとおり' } } },
};
const NOTES = `inspection-section.html?companyId=c1&siteId=s1&month=${MONTH}&section=notes&v=${APP_VERSION}`;
const REPORT = `belmora://app/monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`;
const PHOTOS = 12;

// Runs in the page: a 4000 × 3000 JPEG of a gradient with noise (about what a camera's
// photo costs to decode), as base64; `seed` varies the picture.
async function cameraPhoto(seed) {
  const canvas = document.createElement('canvas');
  canvas.width = 4000;
  canvas.height = 3000;
  const context = canvas.getContext('2d');
  const image = context.createImageData(canvas.width, canvas.height);
  let state = (seed * 2654435761) >>> 0;
  for (let at = 0; at < image.data.length; at += 4) {
    state = (state * 1664525 + 1013904223) >>> 0;
    const noise = (state >>> 24) - 128;
    const x = (at / 4) % canvas.width;
    image.data[at] = (x / 16 + noise / 3) & 255;
    image.data[at + 1] = (at / 48000 + noise / 4) & 255;
    image.data[at + 2] = 128 + noise / 2;
    image.data[at + 3] = 255;
  }
  context.putImageData(image, 0, 0);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text);
}

// Runs in the page: drops the file onto the photo area and answers the milliseconds until
// its thumbnail (the list's last image) is decoded.
async function dropAndTime({ base64, count }) {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const data = new DataTransfer();
  data.items.add(new File([bytes], 'camera.jpg', { type: 'image/jpeg' }));
  const area = document.getElementById('notes-photos');
  const start = performance.now();
  for (const type of ['dragenter', 'dragover', 'drop'])
    area.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
  while (document.querySelectorAll('.photo-item').length < count) await new Promise((resolve) => requestAnimationFrame(resolve));
  const thumbnails = document.querySelectorAll('.photo-thumb');
  await thumbnails[thumbnails.length - 1].decode();
  return performance.now() - start;
}

async function inPage(session, fn, arg) {
  const answer = await session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    (${fn})(arguments[0]).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [arg],
  );
  if (answer.error) throw new Error(answer.error);
  return answer.value;
}

const home = await makeTemporaryHome();
const session = await startSession({ env: home.env });
try {
  const user = windowUser(session);
  await user.open(`monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`);
  await user.waitFor("document.body.dataset.batchState === 'shown'");
  await user.writeDocs(DOCS);
  await user.open(NOTES);
  await user.waitFor("!document.getElementById('notes-form').hidden");
  console.log(`load average before: ${load()}`);

  const thumbnails = [];
  for (let index = 0; index < PHOTOS; index += 1) {
    const photo = withOrientation(Buffer.from(await inPage(session, cameraPhoto, index + 1), 'base64'), 6);
    const ms = await inPage(session, dropAndTime, { base64: photo.toString('base64'), count: index + 1 });
    thumbnails.push(ms);
    console.log(`photo ${index + 1} (${(photo.length / 1048576).toFixed(1)} MB): thumbnail in ${seconds(ms)}`);
  }
  await user.waitFor(
    "document.getElementById('autosave-status').textContent === '保存済み' || document.getElementById('autosave-status').hidden",
  );

  const reports = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const start = performance.now();
    await session.navigate(REPORT);
    await session.waitFor(
      () =>
        session.executeScript(
          "return document.getElementById('report-photo-pages').dataset.state === 'ready' && document.querySelectorAll('.report-photo-page').length === 3",
        ),
      { description: 'the report with its photo pages', timeoutMs: 60000, intervalMs: 20 },
    );
    reports.push(performance.now() - start);
    console.log(`report round ${round + 1}: ready to print in ${seconds(reports[round])}`);
  }
  console.log(
    `thumbnail of a 12-megapixel photo: median ${seconds(median(thumbnails))}, slowest ${seconds(Math.max(...thumbnails))} (target 1.5 s)`,
  );
  console.log(
    `report with ${PHOTOS} photos (3 photo pages): median ${seconds(median(reports))}, slowest ${seconds(Math.max(...reports))} (target 3 s)`,
  );
} finally {
  await session.stop();
  await home.remove();
}
