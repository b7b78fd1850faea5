// The pages of a real office in Chromium: the office of bench/office-fixture.js (300
// companies, 1,000 sites, 60 months of records for every site: about 65,000 documents)
// is written through the store once; then each page is opened again and again and timed
// in the page, from the start of its navigation to the moment it shows what it loaded:
//   - the monthly list of the office's last month (this month), against one raw IndexedDB getAll of
//     the whole document store in the same page (target: ratio <= 3, under 0.5 s);
//   - the customers list, against the same getAll;
//   - on each list, one filtering keystroke of the search over the 1,000 sites (from the
//     input event to the top of the list laid out, target 50 ms, and to every row);
//   - one site's section (the transformer section) and its report (target: 150 ms each).
// The two lists are timed again in an office as big with only this month's record for
// each site (about 6,300 documents): the getAll of 65,000 documents is slow enough to
// flatter the lists' ratios, that of the small store is not.
// Prints the medians, the ratios and the machine's load.
// Run: node bench/office-pages.bench.js [rounds]   (after building; not part of the tests)
import os from 'node:os';
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { startServer } from '../tests/support/server.js';
import { load, median, milliseconds } from './figures.js';
import {
  OFFICE_SIZES,
  OFFICE_SCRIPTS,
  SEARCH_KEYSTROKES,
  keystrokeLine,
  timeRawGetAll,
  timeSearchKeystrokes,
  writeOffice,
} from './office-fixture.js';
import { APP_VERSION } from '../tests/support/version.js';

const ROUNDS = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 9);
// The office's last month is this month, so that the monthly list opens on it and shows
// every site.
const today = new Date();
const OFFICE = { ...OFFICE_SIZES.full, lastMonth: `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}` };
const MONTH_OFFICE = { ...OFFICE, months: 1 };
const NO_LIMIT = { timeout: 0 };

// Runs in every document before its scripts: notes the time (from the start of the
// navigation) at which the page first shows what it loaded. The tests are written here,
// not sent as text: the pages' policy forbids evaluating text as code.
function watchForShown(page) {
  window.__shownAt = null;
  const count = (selector) => document.querySelectorAll(selector).length;
  const slot = (name) => document.querySelector(`#report-container [data-field="${name}"]`)?.textContent ?? '';
  const shown = {
    list: () => count('#inspection-site-list > li') > 0 && document.getElementById('status-msg').hidden,
    customers: () => count('#company-list > li') > 0 && document.getElementById('status-msg').hidden,
    section: () =>
      count('#transformer-form [data-field="load-percent"]') === 3 &&
      !document.querySelector('#transformer-form [data-field="load-percent"]').textContent.includes('—'),
    report: () => slot('companySiteLine').includes('御中'),
  };
  const holds = shown[page];
  const observer = new MutationObserver(() => {
    if (window.__shownAt === null && holds()) {
      window.__shownAt = performance.now();
      observer.disconnect();
      // The first layout of what was shown, forced here to be timed (the lists' third part).
      document.body.offsetHeight;
      window.__layoutMs = performance.now() - window.__shownAt;
    }
  });
  document.addEventListener('DOMContentLoaded', () => {
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

// Milliseconds from navigation to `shown`, for each round, and of these the part after
// the page's scripts have arrived and run (from the end of DOMContentLoaded): the page's
// own loading and rendering, without the loopback server's delivery of the files; on the
// lists, that part split at the store's reads (the page's 'list-read' mark).
async function timePage(page, url) {
  const samples = [];
  const own = [];
  const parts = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.goto(url);
    await page.waitForFunction(() => window.__shownAt !== null, null, NO_LIMIT);
    const times = await page.evaluate(() => [
      window.__shownAt,
      performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
      performance.getEntriesByName('list-read')[0]?.startTime,
      window.__layoutMs,
    ]);
    samples.push(times[0]);
    own.push(times[0] - times[1]);
    if (times[2] !== undefined) parts.push({ reads: times[2] - times[1], rows: times[0] - times[2], layout: times[3] });
  }
  samples.own = own;
  if (parts.length) samples.parts = parts;
  return samples;
}

function rawGetAll(page, documents) {
  return page.evaluate(timeRawGetAll, { rounds: ROUNDS, documents });
}

// Every keystroke of SEARCH_KEYSTROKES in the list shown, ROUNDS times: the slowest of
// all to the top of the list and to every row, and each keystroke's medians.
async function reportKeystrokes(page, what) {
  const rounds = [];
  for (let round = 0; round < ROUNDS; round += 1) rounds.push(await page.evaluate(timeSearchKeystrokes, SEARCH_KEYSTROKES));
  console.log(keystrokeLine(what, rounds));
}

function report(what, samples, against) {
  const ratio = against ? `, ratio to the raw getAll ${(median(samples) / median(against)).toFixed(2)}` : '';
  const own = samples.own ? `; after the scripts have run: median ${milliseconds(median(samples.own))}` : '';
  console.log(`${what}: median ${milliseconds(median(samples))} of ${samples.map(milliseconds).join(', ')}${ratio}${own}`);
  // Where a list's time goes, from its scripts run: the store's reads, building the rows, the first layout.
  if (samples.parts) {
    const part = (name) => milliseconds(median(samples.parts.map((sample) => sample[name])));
    console.log(
      `${what.replace(/\(.*/, '').trimEnd()}, medians: store reads ${part('reads')}, building the rows ${part('rows')}, first layout ${part('layout')}`,
    );
  }
}

// Writes `office` into a fresh context and times the raw getAll and both lists there;
// answers its first page, a way to open more and a way to close it.
async function timeLists(harness, office, title) {
  // Every page below is a page of this one context, so they all see the office.
  const { page, context } = await harness.openBlank(OFFICE_SCRIPTS);
  const newPage = async (shown) => {
    const opened = await context.newPage();
    await opened.addInitScript(watchForShown, shown);
    return opened;
  };
  const writing = performance.now();
  const counts = await writeOffice(page, office);
  await page.evaluate(() => LocalDb.setMeta('demoSeeded', true));
  console.log(`${title}: written in ${((performance.now() - writing) / 1000) | 0} s: ${JSON.stringify(counts)}`);

  const rawSamples = await rawGetAll(page, counts.documents);
  report('  raw getAll of every stored document', rawSamples);

  const listPage = await newPage('list');
  const lists = await timePage(listPage, harness.url(`monthly-inspection.html?v=${APP_VERSION}&month=${office.lastMonth}`));
  const rows = await listPage.locator('#inspection-site-list > li').count();
  report(`  monthly list (${rows} sites shown)`, lists, rawSamples);
  await reportKeystrokes(listPage, '  monthly list');

  const customersPage = await newPage('customers');
  const customers = await timePage(customersPage, harness.url(`customers.html?v=${APP_VERSION}`));
  report(`  customers list (${await customersPage.locator('#company-list > li').count()} companies)`, customers, rawSamples);
  await reportKeystrokes(customersPage, '  customers list');
  return { page, newPage, close: () => context.close() };
}

const server = await startServer();
const browser = await launchBrowser();
try {
  console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
  const harness = createHarness(
    () => server,
    () => browser,
  );
  await (await timeLists(harness, MONTH_OFFICE, 'office of this month only')).close();
  const { page, newPage } = await timeLists(harness, OFFICE, 'office of 60 months');
  const site = await page.evaluate(async () => {
    const companies = await firebase.firestore().collection('users/local-user/companies').orderBy('sortOrder').get();
    const company = companies.docs[Math.floor(companies.size / 2)];
    const sites = await company.ref.collection('sites').get();
    return { companyId: company.id, siteId: sites.docs[0].id };
  });

  const ids = `companyId=${site.companyId}&siteId=${site.siteId}&month=${OFFICE.lastMonth}`;
  const sectionPage = await newPage('section');
  report(
    '  transformer section of one site',
    await timePage(sectionPage, harness.url(`inspection-section.html?v=${APP_VERSION}&${ids}&section=transformer`)),
  );

  const reportPage = await newPage('report');
  report('  report of one site', await timePage(reportPage, harness.url(`monthly-report-print.html?v=${APP_VERSION}&${ids}`)));
  console.log(`load average (1/5/15 min) ${load()} at the end`);
} finally {
  await browser.close();
  await server.stop();
}
