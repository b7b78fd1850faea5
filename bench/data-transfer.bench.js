// Export and import of a whole office on the data page in Chromium: the office of
// bench/office-fixture.js (300 companies, 1,000 sites, 4,000 pieces of equipment,
// 60,000 monthly records with every section filled) is written through the store, then
// exported and imported again through the page's own controls. Prints the medians of
// the export (button to the file handed over), of the import's check (file chosen to
// the comparison shown) and of the replacement (button to "読み込みました"), the file's
// size and the machine's load.
// Run: node bench/data-transfer.bench.js [rounds]   (after building; not part of the tests)
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { startServer } from '../tests/support/server.js';
import { OFFICE_SIZES, OFFICE_SCRIPTS, writeOffice } from './office-fixture.js';

const ROUNDS = Number(process.argv[2] ?? 3);
const NO_LIMIT = { timeout: 0 };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
const load = () => os.loadavg().map((value) => value.toFixed(1)).join(' / ');

async function timed(work) {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'belmora-transfer-bench-'));
const server = await startServer();
const browser = await launchBrowser();
try {
  console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
  const harness = createHarness(() => server, () => browser);
  const { page } = await harness.openBlank(OFFICE_SCRIPTS);
  const writing = performance.now();
  const counts = await writeOffice(page, OFFICE_SIZES.full);
  await page.evaluate(() => LocalDb.setMeta('demoSeeded', true));
  console.log(`office written through the store in ${seconds(performance.now() - writing)}: ${JSON.stringify(counts)}`);
  await page.goto(harness.url('data-transfer.html?v=0.1.0'));
  await page.waitForSelector('#export-btn:not([disabled])', NO_LIMIT);

  const file = path.join(folder, 'office.json');
  const exports = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.evaluate(() => { document.getElementById('export-status').hidden = true; });
    let download;
    exports.push(await timed(async () => {
      [download] = await Promise.all([page.waitForEvent('download', NO_LIMIT), page.click('#export-btn')]);
      await page.waitForSelector('#export-status:not([hidden]):has-text("書き出しました")', NO_LIMIT);
    }));
    await download.saveAs(file);
  }
  const { size } = await fs.stat(file);

  const checks = [];
  const replacements = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    checks.push(await timed(async () => {
      await page.setInputFiles('#import-file', file);
      await page.waitForSelector('#import-preview:not([hidden]), #import-error:not([hidden])', NO_LIMIT);
    }));
    if (await page.isVisible('#import-error')) throw new Error(await page.textContent('#import-error'));
    replacements.push(await timed(async () => {
      await page.click('#import-replace-btn');
      await page.waitForSelector('#import-status:has-text("読み込みました"), #import-error:not([hidden])', NO_LIMIT);
    }));
    if (await page.isVisible('#import-error')) throw new Error(await page.textContent('#import-error'));
  }
  const stored = await page.evaluate(() => LocalDb.documentPaths().then((paths) => paths.length));

  console.log(`file: ${(size / 1e6).toFixed(1)} MB (${size} bytes), ${counts.documents} documents; ${stored} stored after the imports`);
  console.log(`export (button to file handed over): median ${seconds(median(exports))} of ${exports.map(seconds).join(', ')}`);
  console.log(`import, check (file chosen to comparison shown): median ${seconds(median(checks))} of ${checks.map(seconds).join(', ')}`);
  console.log(`import, replacement (button to done): median ${seconds(median(replacements))} of ${replacements.map(seconds).join(', ')}`);
  const imports = checks.map((check, index) => check + replacements[index]);
  console.log(`import in all: median ${seconds(median(imports))}`);
  console.log(`load average (1/5/15 min) ${load()} at the end`);
} finally {
  await browser.close();
  await server.stop();
  await fs.rm(folder, { recursive: true, force: true });
}
