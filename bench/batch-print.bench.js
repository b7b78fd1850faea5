// The month's reports printed together, at the scale of a real office: the office of
// bench/office-fixture.js (300 companies, 1,000 sites, 60 months of filled records) in
// which one month, 2026-06, holds the records of 100 sites only (every tenth site keeps
// its record). Times in Chromium, from the navigation to the page until all 100 sheets
// are shown and fitted (after one untimed round), and prints the median, the page count
// of Chromium's PDF of the page (written to the test output folder) and the machine's load.
// Run: node bench/batch-print.bench.js [rounds]   (after building; not part of the tests)
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { printToPdf } from '../tests/support/pdf.js';
import { startServer } from '../tests/support/server.js';
import { load, median, seconds } from './figures.js';
import { OFFICE_SIZES, keepRecordsOf, openOffice } from './office-fixture.js';
import { APP_VERSION } from '../tests/support/version.js';

const ROUNDS = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 5);
const MONTH = '2026-06';
const SITES_OF_MONTH = 100;
const PAGE = `monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`;
const NO_LIMIT = { timeout: 0 };

// From a blank page, so that the time holds no leaving of the previous round's sheets.
async function timeOneRound(page, url) {
  await page.goto('about:blank');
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

async function main() {
  const server = await startServer();
  const browser = await launchBrowser();
  try {
    const harness = createHarness(
      () => server,
      () => browser,
    );
    const { page, counts, ms } = await openOffice(harness, OFFICE_SIZES.full);
    const kept = await page.evaluate(keepRecordsOf, { month: MONTH, keep: SITES_OF_MONTH });
    console.log(`office written in ${seconds(ms)}: ${JSON.stringify(counts)}; ${kept} sites keep a record of ${MONTH}`);

    // One round untimed: the store settles after 65,000 writes, the page's files are cached.
    await timeOneRound(page, harness.url(PAGE));
    const times = [];
    for (let round = 0; round < ROUNDS; round += 1) times.push(await timeOneRound(page, harness.url(PAGE)));
    console.log(
      `${SITES_OF_MONTH} reports of ${MONTH}, navigation to all sheets shown: median ${seconds(median(times))} of ${times.map(seconds).join(', ')}`,
    );
    const pdf = await printToPdf(page, 'bench-batch-print.pdf');
    console.log(`Chromium's PDF of the page: ${pdf.pages} pages, ${pdf.size}`);
    console.log(`load average (1 / 5 / 15 min): ${load()}`);
  } finally {
    await browser.close();
    await server.stop();
  }
}

await main();
