// The pages of a real office in Chromium: the office of bench/office-fixture.js (300
// companies, 1,000 sites, 60 months of records for every site: about 65,000 documents)
// is written through the store once; then each page is opened again and again and timed
// in the page, from the start of its navigation to the moment it shows what it loaded:
//   - the monthly list of the office's last month (this month), against one raw IndexedDB getAll of
//     the whole document store in the same page (target: ratio <= 3, under 0.5 s);
//   - the customers list, against the same getAll;
//   - one site's section (the transformer section) and its report (target: 150 ms each).
// Prints the medians, the ratios and the machine's load.
// Run: node bench/office-pages.bench.js [rounds]   (after building; not part of the tests)
import os from 'node:os';
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { startServer } from '../tests/support/server.js';
import { OFFICE_SIZES, OFFICE_SCRIPTS, writeOffice } from './office-fixture.js';

const ROUNDS = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 9);
// The office's last month is this month, so that the monthly list opens on it and shows
// every site.
const today = new Date();
const OFFICE = { ...OFFICE_SIZES.full, lastMonth: `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}` };
const NO_LIMIT = { timeout: 0 };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;
const load = () => os.loadavg().map((value) => value.toFixed(1)).join(' / ');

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
    section: () => count('#transformer-form [data-field="load-percent"]') === 3
      && !document.querySelector('#transformer-form [data-field="load-percent"]').textContent.includes('—'),
    report: () => slot('companySiteLine').includes('御中'),
  };
  const holds = shown[page];
  const observer = new MutationObserver(() => {
    if (window.__shownAt === null && holds()) {
      window.__shownAt = performance.now();
      observer.disconnect();
    }
  });
  document.addEventListener('DOMContentLoaded', () => {
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

// Milliseconds from navigation to `shown`, for each round, and of these the part after
// the page's scripts have arrived and run (from the end of DOMContentLoaded): the page's
// own loading and rendering, without the loopback server's delivery of the files.
async function timePage(page, url) {
  const samples = [];
  const own = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.goto(url);
    await page.waitForFunction(() => window.__shownAt !== null, null, NO_LIMIT);
    const times = await page.evaluate(() => [window.__shownAt, performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd]);
    samples.push(times[0]);
    own.push(times[0] - times[1]);
  }
  samples.own = own;
  return samples;
}

function rawGetAll(page) {
  return page.evaluate(async (rounds) => {
    const samples = [];
    for (let round = 0; round < rounds; round += 1) {
      const start = performance.now();
      const db = await new Promise((resolve, reject) => {
        const request = indexedDB.open('sorel-tessel-pavo-beta');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      const rows = await new Promise((resolve, reject) => {
        const request = db.transaction('docs', 'readonly').objectStore('docs').getAll();
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      samples.push(performance.now() - start);
      db.close();
      if (rows.length < 60000) throw new Error(`only ${rows.length} rows`);
    }
    return samples;
  }, ROUNDS);
}

function report(what, samples, against) {
  const ratio = against ? `, ratio to the raw getAll ${(median(samples) / median(against)).toFixed(2)}` : '';
  const own = samples.own ? `; after the scripts have run: median ${ms(median(samples.own))}` : '';
  console.log(`${what}: median ${ms(median(samples))} of ${samples.map(ms).join(', ')}${ratio}${own}`);
}

const server = await startServer();
const browser = await launchBrowser();
try {
  console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
  const harness = createHarness(() => server, () => browser);
  // Every page below is a page of this one context, so they all see the office.
  const { page, context } = await harness.openBlank(OFFICE_SCRIPTS);
  const newPage = async (shown) => {
    const opened = await context.newPage();
    await opened.addInitScript(watchForShown, shown);
    return opened;
  };
  const writing = performance.now();
  const counts = await writeOffice(page, OFFICE);
  await page.evaluate(() => LocalDb.setMeta('demoSeeded', true));
  console.log(`office written in ${(performance.now() - writing) / 1000 | 0} s: ${JSON.stringify(counts)}`);
  const site = await page.evaluate(async () => {
    const companies = await firebase.firestore().collection('users/local-user/companies').orderBy('sortOrder').get();
    const company = companies.docs[Math.floor(companies.size / 2)];
    const sites = await company.ref.collection('sites').get();
    return { companyId: company.id, siteId: sites.docs[0].id };
  });

  const rawSamples = await rawGetAll(page);
  report('raw getAll of every stored document', rawSamples);

  const listPage = await newPage('list');
  const lists = await timePage(listPage, harness.url(`monthly-inspection.html?v=0.1.0&month=${OFFICE.lastMonth}`));
  const rows = await listPage.locator('#inspection-site-list > li').count();
  report(`monthly list (${rows} sites shown)`, lists, rawSamples);

  const customersPage = await newPage('customers');
  const customers = await timePage(customersPage, harness.url('customers.html?v=0.1.0'));
  report(`customers list (${await customersPage.locator('#company-list > li').count()} companies)`, customers, rawSamples);

  const ids = `companyId=${site.companyId}&siteId=${site.siteId}&month=${OFFICE.lastMonth}`;
  const sectionPage = await newPage('section');
  report('transformer section of one site', await timePage(sectionPage, harness.url(`inspection-section.html?v=0.1.0&${ids}&section=transformer`)));

  const reportPage = await newPage('report');
  report('report of one site', await timePage(reportPage, harness.url(`monthly-report-print.html?v=0.1.0&${ids}`)));
  console.log(`load average (1/5/15 min) ${load()} at the end`);
} finally {
  await browser.close();
  await server.stop();
}
