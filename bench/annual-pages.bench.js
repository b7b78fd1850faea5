// The annual pages of a real office in Chromium, each against the month's page it
// mirrors: the office of bench/office-fixture.js (1,000 sites; this month's record of
// each) with every site's annual record of this year (40 circuits, 4 earthings, 3
// relays). Each page is opened again and again and timed in the page, from the start
// of its navigation to the moment it shows what it loaded:
//   - the year list (年次点検) of the 1,000 sites against the monthly list of the same
//     sites (target: no slower) and one raw IndexedDB getAll of the whole store, and
//     until its counts of 否 and the review's marks, which follow the rows, are shown;
//   - one site's annual report (its pages laid out) against the same site's monthly
//     report (target: at most 1.5 times).
// Prints the medians, the ratios and the machine's load.
// Run: node bench/annual-pages.bench.js [rounds] [--months=N]   (after building; not part of the tests)
import os from 'node:os';
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { startServer } from '../tests/support/server.js';
import { load, median, milliseconds } from './figures.js';
import { OFFICE_SIZES, OFFICE_SCRIPTS, timeRawGetAll, writeOffice } from './office-fixture.js';
import { annualDocuments, sitePaths, writeBatch, writeInChunks } from './annual-office.js';
import { APP_VERSION } from '../tests/support/version.js';

const args = process.argv.slice(2);
const ROUNDS = Number(args.find((arg) => /^\d+$/.test(arg)) ?? 9);
const MONTHS = Number(args.find((arg) => arg.startsWith('--months='))?.slice('--months='.length) ?? 1);
const today = new Date();
const YEAR = String(today.getFullYear());
const MONTH = `${YEAR}-${String(today.getMonth() + 1).padStart(2, '0')}`;
const OFFICE = { ...OFFICE_SIZES.full, months: MONTHS, lastMonth: MONTH };
const CIRCUITS = 40;
const NO_LIMIT = { timeout: 0 };

// Runs in every document before its scripts: the time (from the start of the
// navigation) at which the page first shows what it loaded, its rows laid out.
function watchForShown(kind) {
  window.__shownAt = null;
  const listShown = () =>
    document.querySelectorAll('#inspection-site-list > li').length > 0 && document.getElementById('status-msg').hidden;
  const shown = {
    list: listShown,
    reviewed: () => listShown() && document.getElementById('inspection-site-list').dataset.reviewed === 'true',
    report: () => (document.querySelector('#report-container [data-field="companySiteLine"]')?.textContent ?? '').includes('御中'),
    annual: () => document.body?.dataset.reportState === 'shown',
  }[kind];
  const observer = new MutationObserver(() => {
    if (window.__shownAt === null && shown()) {
      document.body.offsetHeight;
      window.__shownAt = performance.now();
      observer.disconnect();
    }
  });
  document.addEventListener('DOMContentLoaded', () => {
    observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

async function timePage(context, kind, url) {
  const page = await context.newPage();
  await page.addInitScript(watchForShown, kind);
  const samples = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.goto(url);
    await page.waitForFunction(() => window.__shownAt !== null, null, NO_LIMIT);
    samples.push(await page.evaluate(() => window.__shownAt));
  }
  const rows = await page.locator('#inspection-site-list > li').count();
  await page.close();
  return { samples, rows };
}

const line = (what, { samples }) => `${what}: median ${milliseconds(median(samples))} of ${samples.map(milliseconds).join(', ')}`;

const server = await startServer();
const browser = await launchBrowser();
try {
  console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
  const harness = createHarness(
    () => server,
    () => browser,
  );
  const { page, context } = await harness.openBlank(OFFICE_SCRIPTS);
  const writing = performance.now();
  const counts = await writeOffice(page, OFFICE);
  await page.evaluate(() => LocalDb.setMeta('demoSeeded', true));
  const paths = await page.evaluate(sitePaths);
  const annual = await writeInChunks(annualDocuments(paths, { year: YEAR, circuits: CIRCUITS }), (chunk) =>
    page.evaluate(writeBatch, chunk),
  );
  console.log(
    `office written in ${((performance.now() - writing) / 1000).toFixed(0)} s: ${JSON.stringify(counts)}, and ${annual / 2} annual records of ${CIRCUITS} circuits`,
  );
  const raw = await page.evaluate(timeRawGetAll, { rounds: ROUNDS, documents: counts.documents + annual / 2 });
  console.log(`raw getAll of every stored document: median ${milliseconds(median(raw))}`);

  const monthly = await timePage(context, 'list', harness.url(`monthly-inspection.html?v=${APP_VERSION}`));
  console.log(line(`monthly list (${monthly.rows} sites)`, monthly));
  const yearly = await timePage(context, 'list', harness.url(`annual-inspections.html?v=${APP_VERSION}`));
  console.log(line(`year list (${yearly.rows} sites)`, yearly));
  const reviewed = await timePage(context, 'reviewed', harness.url(`annual-inspections.html?v=${APP_VERSION}`));
  console.log(line('year list with its counts of 否 and review marks', reviewed));
  console.log(
    `year list / monthly list: ${(median(yearly.samples) / median(monthly.samples)).toFixed(2)} (target <= 1); / raw getAll: ${(median(yearly.samples) / median(raw)).toFixed(2)}`,
  );

  const [, companyId, siteId] = paths[Math.floor(paths.length / 2)].match(/companies\/([^/]+)\/sites\/([^/]+)$/);
  const ids = `companyId=${companyId}&siteId=${siteId}`;
  const monthReport = await timePage(context, 'report', harness.url(`monthly-report-print.html?v=${APP_VERSION}&${ids}&month=${MONTH}`));
  console.log(line('monthly report of one site', monthReport));
  const annualReport = await timePage(context, 'annual', harness.url(`annual-report-print.html?v=${APP_VERSION}&${ids}&year=${YEAR}`));
  console.log(line(`annual report of one site (${CIRCUITS} circuits)`, annualReport));
  console.log(`annual report / monthly report: ${(median(annualReport.samples) / median(monthReport.samples)).toFixed(2)} (target <= 1.5)`);
  console.log(`load average (1/5/15 min) ${load()} at the end`);
} finally {
  await browser.close();
  await server.stop();
}
