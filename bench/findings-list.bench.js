// The office's list of findings (findings.html) with 5,000 findings over the 1,000 sites
// of bench/office-fixture.js (this month's record for each site, about 6,300 documents,
// and the findings: about 11,300), against the monthly list of the same office:
//   - each list from the start of its navigation (from the home page) to the page showing
//     what it loaded (target: the findings list no slower than the monthly list);
//   - one filtering keystroke of the findings list's search (from the input event to the
//     top of the list laid out, target 50 ms, and to every row), and one change of its
//     status filter.
// In Chromium by default; with --window in the program's own window (WebKitGTK, through
// WebKitWebDriver). Prints the medians and the machine's load.
// Run, after building (not part of the tests):
//   BELMORA_SERVE=build/bin/belmora-serve node bench/findings-list.bench.js [rounds]
//   xvfb-run -a -s "-screen 0 1280x900x24" node bench/findings-list.bench.js --window [rounds]
import os from 'node:os';
import { createHarness, launchBrowser } from '../tests/support/browser.js';
import { makeTemporaryHome } from '../tests/support/desktop.js';
import { startServer } from '../tests/support/server.js';
import { APP_VERSION } from '../tests/support/version.js';
import { startSession } from '../tests/support/webdriver.js';
import { windowUser } from '../tests/support/window.js';
import { load, median, milliseconds } from './figures.js';
import { OFFICE_SCRIPTS, OFFICE_SIZES, buildOffice, timeSearchKeystrokes } from './office-fixture.js';

const args = process.argv.slice(2);
const IN_WINDOW = args.includes('--window');
const ROUNDS = Number(args.find((arg) => /^\d+$/.test(arg)) ?? 7);
const FINDINGS = 5000;
const today = new Date();
const MONTH = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}`;
const OFFICE = { ...OFFICE_SIZES.full, months: 1, lastMonth: MONTH };
// Words of the findings' texts and of the sites' names, typed a character at a time.
const KEYSTROKES = Object.freeze(['碍', '碍子', '碍子 ', '碍子 東', '扉', '照明', '照明器具', 'zzz', '']);

// What each page shows once it has loaded: a check run in the page (the window's driver
// sends its text; Chromium's gets it as a function, since the pages' policy forbids
// evaluating text as code).
const SHOWN = {
  home: () => location.pathname.endsWith('/home.html') && document.readyState === 'complete',
  list: (sites) =>
    location.pathname.endsWith('/monthly-inspection.html') &&
    document.querySelectorAll('#inspection-site-list > li').length === sites &&
    document.getElementById('status-msg').hidden,
  findings: () => location.pathname.endsWith('/findings.html') && document.body.dataset.listState === 'shown',
};

// Runs in the page: writes `count` findings spread over every site, three of five still
// open, their months over the two years up to `lastMonth`. Self-contained, as buildOffice.
async function addFindings({ count, lastMonth }) {
  const db = firebase.firestore();
  const sites = (await db.collectionGroup('sites').get()).docs;
  const texts = ['高圧碍子にひび', '分電盤の扉が閉まらない', '照明器具の破損', '警告表示板なし', '接地線の腐食'];
  const severities = ['urgent', 'advise', 'note'];
  const statuses = ['open', 'open', 'planned', 'done', 'open'];
  const [year, month] = lastMonth.split('-').map(Number);
  const monthKey = (back) => {
    const date = new Date(year, month - 1 - back, 1);
    return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}`;
  };
  const batchSize = 400;
  for (let start = 0; start < count; start += batchSize) {
    const batch = db.batch();
    for (let index = start; index < Math.min(count, start + batchSize); index += 1) {
      const site = sites[index % sites.length];
      const status = statuses[index % statuses.length];
      const opened = monthKey(index % 24);
      batch.set(site.ref.collection('findings').doc(`f${index}`), {
        text: `${texts[index % texts.length]} ${index}`,
        place: `キュービクル ${index % 7}`,
        severity: severities[index % severities.length],
        advice: '次回の停電点検時に交換をお勧めします',
        status,
        openedMonth: opened,
        plannedMonth: status === 'planned' ? lastMonth : null,
        closedMonth: status === 'done' ? monthKey(Math.max(0, (index % 24) - 1)) : null,
        closedNote: status === 'done' ? '交換済み' : '',
        photoIds: [],
        createdAt: new Date(),
        updatedAt: new Date(),
      });
    }
    await batch.commit();
  }
  return count;
}

// Runs in the page: the milliseconds from a change of the status filter to the top of the
// list laid out. Self-contained.
function timeStatusFilter(value) {
  const select = document.getElementById('filter-status');
  const start = performance.now();
  select.value = value;
  select.dispatchEvent(new Event('change', { bubbles: true }));
  void document.body.offsetHeight;
  return performance.now() - start;
}

function line(what, samples) {
  console.log(`${what}: median ${milliseconds(median(samples))} of ${samples.map(milliseconds).join(', ')}`);
}

function keystrokeFigures(what, rounds) {
  const slowest = (key) => Math.max(...rounds.flat().map((times) => times[key])).toFixed(1);
  const perKey = KEYSTROKES.map((key, at) => `${JSON.stringify(key)} ${median(rounds.map((round) => round[at].first)).toFixed(1)}`);
  console.log(
    `${what}: one filtering keystroke, slowest ${slowest('first')} ms to the top of the list laid out, ${slowest('all')} ms to every row; medians to the top (ms) ${perKey.join(', ')}`,
  );
}

// The two ways of running one page's script and reading the page's clock.
function chromiumDriver(page) {
  return {
    run: (fn, arg) => page.evaluate(fn, arg),
    async navigateAndTime(address, shown) {
      await page.goto(address);
      await page.waitForFunction(shown, OFFICE.sites, { timeout: 0, polling: 5 });
      return page.evaluate(() => performance.now());
    },
  };
}

function windowDriver(session) {
  const whenShown = (shown) =>
    session.waitFor(
      () => session.executeScript(`return (${shown})(arguments[0]) ? performance.now() : null`, [OFFICE.sites]).catch(() => null),
      {
        description: shown,
        timeoutMs: 120000,
        intervalMs: 5,
      },
    );
  return {
    async run(fn, arg) {
      const answer = await session.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
        Promise.resolve((${fn})(arguments[0])).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
        [arg],
      );
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    },
    async navigateAndTime(address, shown) {
      await session.executeScript('location.href = arguments[0]', [address]);
      return whenShown(shown);
    },
  };
}

async function timeLists(driver, base, where) {
  const fromHome = async (address, shown) => {
    await driver.navigateAndTime(`${base}home.html?v=${APP_VERSION}`, SHOWN.home);
    return driver.navigateAndTime(address, shown);
  };
  const monthly = [];
  const findings = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    monthly.push(await fromHome(`${base}monthly-inspection.html?v=${APP_VERSION}&month=${MONTH}`, SHOWN.list));
    findings.push(await fromHome(`${base}findings.html?v=${APP_VERSION}`, SHOWN.findings));
  }
  line(`${where}: monthly list (${OFFICE.sites} sites), navigation to shown`, monthly);
  line(`${where}: findings list (${FINDINGS} findings), navigation to shown`, findings);
  const [scripts, read, shown] = await driver.run(() => [
    performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
    performance.getEntriesByName('list-read')[0].startTime,
    performance.now(),
  ]);
  console.log(
    `${where}: findings list, last round: scripts run at ${milliseconds(scripts)}, store reads ${milliseconds(read - scripts)}, rows built and shown by ${milliseconds(shown - read)}`,
  );
  console.log(`${where}: findings list / monthly list, ratio of the medians ${(median(findings) / median(monthly)).toFixed(2)}`);

  const rounds = [];
  for (let round = 0; round < ROUNDS; round += 1) rounds.push(await driver.run(timeSearchKeystrokes, KEYSTROKES));
  keystrokeFigures(`${where}: findings list`, rounds);
  const filters = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const value of ['', 'done', 'active']) filters.push(await driver.run(timeStatusFilter, value));
  }
  line(`${where}: findings list, a change of the status filter to the top of the list laid out`, filters);
}

async function writeOffice(driver) {
  const writing = performance.now();
  const counts = await driver.run(buildOffice, OFFICE);
  await driver.run(addFindings, { count: FINDINGS, lastMonth: MONTH });
  await driver.run(() => LocalDb.setMeta('demoSeeded', true));
  console.log(`office written in ${((performance.now() - writing) / 1000) | 0} s: ${JSON.stringify(counts)} and ${FINDINGS} findings`);
}

console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
if (IN_WINDOW) {
  if (!process.env.DISPLAY) throw new Error('no DISPLAY: run this under xvfb-run (see the comment at the top)');
  const home = await makeTemporaryHome();
  const session = await startSession({ env: home.env });
  try {
    await windowUser(session).open(`monthly-inspection.html?v=${APP_VERSION}`);
    const driver = windowDriver(session);
    await writeOffice(driver);
    await timeLists(driver, 'belmora://app/', 'window');
  } finally {
    await session.stop();
    await home.remove();
  }
} else {
  const server = await startServer();
  const browser = await launchBrowser();
  try {
    const harness = createHarness(
      () => server,
      () => browser,
    );
    const { page } = await harness.openBlank(OFFICE_SCRIPTS);
    const driver = chromiumDriver(page);
    await writeOffice(driver);
    await timeLists(driver, harness.url(''), 'Chromium');
  } finally {
    await browser.close();
    await server.stop();
  }
}
console.log(`load average (1/5/15 min) ${load()} at the end`);
