// The past-records page in Chromium: one site with 60 months of records with every section
// filled (bench/office-fixture.js), or with --office the whole office of 1,000 sites
// (its first site is opened). Prints the median time from the start of the navigation to
// the rendered page (table and charts in the document), with the moments the page was
// parsed and the view was opened by the section editor, and the machine's load.
// Run: node bench/past-records.bench.js [rounds] [--office]   (after building; BELMORA_SERVE
// names the loopback server when it is not build/bin/belmora-serve; not part of the tests)
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { startServer } from '../tests/support/server.js';
import { load, median } from './figures.js';
import { OFFICE_SIZES, OFFICE_SCRIPTS, writeOffice } from './office-fixture.js';
import { APP_VERSION } from '../tests/support/version.js';

const args = process.argv.slice(2);
const ROUNDS = Number(args.find((arg) => /^\d+$/.test(arg)) ?? 15);
const SIZE = args.includes('--office') ? OFFICE_SIZES.full : { companies: 1, sites: 1, months: 60, lastMonth: '2026-07', seed: 60 };
const NO_LIMIT = { timeout: 0 };

// Runs in every document: the moments (since the navigation started) at which the view
// starts loading and says it has rendered.
function noteRendered() {
  window.__viewAt = {};
  new MutationObserver(() => {
    const view = document.getElementById('past-records');
    const state = view ? view.dataset.state : undefined;
    if (state && !(state in window.__viewAt)) window.__viewAt[state] = performance.now();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
}

// The ids of the first company with a site and of that site.
function firstSite(page) {
  return page.evaluate(async () => {
    const db = firebase.firestore();
    const companies = await db.collection('users/local-user/companies').orderBy('sortOrder').get();
    for (const company of companies.docs) {
      const sites = await company.ref.collection('sites').orderBy('sortOrder').get();
      if (!sites.empty) return { companyId: company.id, siteId: sites.docs[0].id };
    }
    throw new Error('the office has no site');
  });
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const harness = createHarness(
    () => server,
    () => browser,
  );
  const { page, context } = await harness.openBlank(OFFICE_SCRIPTS);
  const counts = await writeOffice(page, SIZE);
  await page.evaluate(() => LocalDb.setMeta('demoSeeded', true));
  const { companyId, siteId } = await firstSite(page);
  await context.addInitScript(noteRendered);
  const url = harness.url(
    `inspection-section.html?companyId=${companyId}&siteId=${siteId}&month=${SIZE.lastMonth}&section=history&v=${APP_VERSION}`,
  );
  console.log(`store: ${JSON.stringify(counts)}; load average before: ${load(2)}`);
  const samples = { parsed: [], opened: [], rendered: [] };
  for (let round = 0; round < ROUNDS + 1; round += 1) {
    await page.goto(url);
    await page.waitForFunction(() => window.__viewAt.ready !== undefined, null, NO_LIMIT);
    const times = await page.evaluate(() => ({
      parsed: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
      opened: window.__viewAt.loading,
      rendered: window.__viewAt.ready,
      rows: document.querySelectorAll('#past-records-table tbody tr').length,
    }));
    if (times.rows !== 13) throw new Error(`the page shows ${times.rows} rows`);
    // The first round warms the server's and the browser's caches.
    if (round > 0) for (const name of Object.keys(samples)) samples[name].push(times[name]);
  }
  const list = (values) => values.map((value) => value.toFixed(0)).join(', ');
  console.log(`past records of ${SIZE.months} months, median of ${ROUNDS} from the start of the navigation:`);
  console.log(`  page parsed (DOMContentLoaded): ${median(samples.parsed).toFixed(1)} ms`);
  console.log(`  view opened by the section editor (after its start-up): ${median(samples.opened).toFixed(1)} ms`);
  console.log(`  page rendered: ${median(samples.rendered).toFixed(1)} ms (${list(samples.rendered)})`);
  console.log(`load average after: ${load(2)}`);
} finally {
  await browser.close();
  await server.stop();
}
