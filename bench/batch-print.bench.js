// The month's reports printed together, at the scale of a real office: the office of
// bench/office-fixture.js (300 companies, 1,000 sites, 60 months of filled records) in
// which one month, 2026-06, holds the records of 100 sites only (every tenth site keeps
// its record). Times in Chromium, from the navigation to the page until all 100 sheets
// are shown and fitted, and prints the median, the page count of Chromium's PDF of the
// page and the machine's load.
// Run: node bench/batch-print.bench.js [rounds]   (after building; not part of the tests)
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { startServer } from '../tests/support/server.js';
import { OFFICE_SIZES, OFFICE_SCRIPTS, writeOffice } from './office-fixture.js';

const run = promisify(execFile);
const ROUNDS = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 5);
const MONTH = '2026-06';
const SITES_OF_MONTH = 100;
const PAGE = `monthly-batch-print.html?month=${MONTH}&v=0.1.0`;
const NO_LIMIT = { timeout: 0 };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
const load = () => os.loadavg().map((value) => value.toFixed(1)).join(' / ');

// Runs in the page: removes the month's record of every site but every tenth one, in
// the order of companies and sites, so that `keep` sites remain with a record.
async function keepRecordsOf({ month, keep }) {
  const db = firebase.firestore();
  const user = db.collection('users').doc(LocalDb.LOCAL_UID);
  const companies = await user.collection('companies').orderBy('sortOrder').get();
  const sites = [];
  for (const company of companies.docs) {
    const found = await company.ref.collection('sites').orderBy('sortOrder').get();
    sites.push(...found.docs);
  }
  const step = Math.floor(sites.length / keep);
  const dropped = sites.filter((_, index) => index % step !== 0 || index / step >= keep);
  await Promise.all(dropped.map((site) => site.ref.collection('monthlyInspections').doc(month).delete()));
  return sites.length - dropped.length;
}

async function timeOneRound(page, url) {
  const start = performance.now();
  await page.goto(url);
  await page.waitForSelector('body[data-batch-state="shown"]', { state: 'attached', ...NO_LIMIT });
  // Shown means painted: the next frame after the sheets were fitted.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  const elapsed = performance.now() - start;
  const count = await page.textContent('#batch-count');
  if (count !== `${SITES_OF_MONTH}件の報告書`) throw new Error(`the page shows ${count}`);
  return elapsed;
}

async function pdfPages(page, folder) {
  const file = path.join(folder, 'batch.pdf');
  await page.emulateMedia({ media: 'print' });
  await page.pdf({ path: file, format: 'A4', preferCSSPageSize: true, printBackground: true });
  await page.emulateMedia({ media: 'screen' });
  const { stdout } = await run('pdfinfo', [file]);
  return { pages: Number(stdout.match(/^Pages:\s+(\d+)/m)[1]), size: stdout.match(/^Page size:\s+(.*)$/m)[1] };
}

async function main() {
  const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'belmora-batch-bench-'));
  const server = await startServer();
  const browser = await launchBrowser();
  try {
    const harness = createHarness(() => server, () => browser);
    const { page } = await harness.openBlank(OFFICE_SCRIPTS);
    const writing = performance.now();
    const counts = await writeOffice(page, OFFICE_SIZES.full);
    await page.evaluate(() => LocalDb.setMeta('demoSeeded', true));
    const kept = await page.evaluate(keepRecordsOf, { month: MONTH, keep: SITES_OF_MONTH });
    console.log(`office written in ${seconds(performance.now() - writing)}: ${JSON.stringify(counts)}; ${kept} sites keep a record of ${MONTH}`);

    const times = [];
    for (let round = 0; round < ROUNDS; round += 1) times.push(await timeOneRound(page, harness.url(PAGE)));
    console.log(`${SITES_OF_MONTH} reports of ${MONTH}, navigation to all sheets shown: median ${seconds(median(times))} of ${times.map(seconds).join(', ')}`);
    const pdf = await pdfPages(page, folder);
    console.log(`Chromium's PDF of the page: ${pdf.pages} pages, ${pdf.size}`);
    console.log(`load average (1 / 5 / 15 min): ${load()}`);
  } finally {
    await browser.close();
    await server.stop();
    await fs.rm(folder, { recursive: true, force: true });
  }
}

await main();
