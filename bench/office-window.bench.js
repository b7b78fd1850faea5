// The office of bench/office-fixture.js (about 65,000 documents, its last month this
// month) in the program's own window (WebKitGTK, through WebKitWebDriver):
//   - start-up to the monthly list rendered with the office's profile: from starting the
//     WebDriver session (which starts the program) to the list of this month showing
//     every site; against the bare WebKitGTK window of the start-up benchmark
//     (minimal_webview, spawn to its page loaded) and against the same session start
//     with an empty profile, so that the WebDriver part can be told apart;
//   - the monthly list and the customers list, each from the start of its navigation
//     (from the home page) to the page showing what it loaded, against one raw IndexedDB
//     getAll of the whole document store timed in the same window, and where the time
//     goes; the same again in an office as big with only this month's record for each
//     site (about 6,300 documents), whose getAll is quick enough not to flatter the
//     lists' ratios;
//   - on each list, one filtering keystroke of the search over the 1,000 sites (from the
//     input event to the top of the list laid out, target 50 ms, and to every row), and
//     the keystroke to the screen (two animation frames after the input) against the
//     floor measured in turn with it in the same page: an input whose handler changes one
//     line of text;
//   - one site's transformer section and its report, navigation to shown.
// A page's time is read in the page (performance.now(), from its navigation) when a
// poll through WebDriver first finds it shown: at most one poll (a few ms) late.
// Run, after building (not part of the tests), under a display of its own:
//   xvfb-run -a -s "-screen 0 1280x900x24" node bench/office-window.bench.js [rounds] [--lists-only]
// --lists-only: the office of this month only, its lists and keystrokes (a few minutes).
import { spawn } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { makeTemporaryHome } from '../tests/support/desktop.js';
import { trialBinary } from '../tests/support/paths.js';
import { startSession } from '../tests/support/webdriver.js';
import { windowUser } from '../tests/support/window.js';
import { load, median, milliseconds } from './figures.js';
import {
  OFFICE_SIZES,
  SEARCH_KEYSTROKES,
  buildOffice,
  keystrokeFramesLine,
  keystrokeLine,
  timeKeystrokeFrames,
  timeRawGetAll,
  timeSearchKeystrokes,
} from './office-fixture.js';
import { APP_VERSION } from '../tests/support/version.js';

const ROUNDS = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 5);
const LISTS_ONLY = process.argv.includes('--lists-only');
if (!process.env.DISPLAY) throw new Error('no DISPLAY: run this under xvfb-run (see the comment at the top)');
const today = new Date();
const MONTH = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}`;
const OFFICE = { ...OFFICE_SIZES.full, lastMonth: MONTH };
const MONTH_OFFICE = { ...OFFICE, months: 1 };
const MINIMAL_WEBVIEW = process.env.BELMORA_MINIMAL_WEBVIEW ?? path.join(path.dirname(trialBinary), 'minimal_webview');
const line = (what, samples, against) =>
  console.log(
    `${what}: median ${milliseconds(median(samples))} of ${samples.map(milliseconds).join(', ')}${
      against ? `, ratio to the raw getAll ${(median(samples) / median(against)).toFixed(2)}` : ''
    }`,
  );

// What each page shows once it has loaded, checked on the page that was asked for.
const SHOWN = {
  list: `location.pathname.endsWith('/monthly-inspection.html')
    && document.querySelectorAll('#inspection-site-list > li').length === ${OFFICE.sites}
    && document.getElementById('status-msg').hidden`,
  customers: `location.pathname.endsWith('/customers.html')
    && document.querySelectorAll('#company-list > li').length === ${OFFICE.companies}
    && document.getElementById('status-msg').hidden`,
  section: `location.pathname.endsWith('/inspection-section.html')
    && document.querySelectorAll('#transformer-form [data-field="load-percent"]').length === 3
    && !document.querySelector('#transformer-form [data-field="load-percent"]').textContent.includes('—')`,
  report: `location.pathname.endsWith('/monthly-report-print.html')
    && (document.querySelector('#report-container [data-field="companySiteLine"]')?.textContent ?? '').includes('御中')`,
};

// Polls until `shown` holds; answers the page's own clock then (ms since its navigation).
function whenShown(session, shown) {
  return session.waitFor(() => session.executeScript(`return (${shown}) ? performance.now() : null`).catch(() => null), {
    description: shown,
    timeoutMs: 120000,
    intervalMs: 5,
  });
}

async function navigateAndTime(session, address, shown) {
  await session.executeScript('location.href = arguments[0]', [address]);
  return whenShown(session, shown);
}

// Writes `office` through the store of the page shown; answers its counts of documents.
async function writeOfficeInWindow(session, office) {
  const writing = performance.now();
  await session.executeScript(
    `window.__office = null; (${buildOffice})(arguments[0])
    .then((counts) => LocalDb.setMeta('demoSeeded', true).then(() => { window.__office = counts; }))
    .catch((error) => { window.__office = String(error); });`,
    [office],
  );
  const written = await session.waitFor(() => session.executeScript('return window.__office'), {
    description: 'the office',
    timeoutMs: 1800000,
    intervalMs: 1000,
  });
  if (typeof written !== 'object') throw new Error(`the office could not be written: ${written}`);
  console.log(
    `office of ${office.months} month(s) written through the store in ${((performance.now() - writing) / 1000).toFixed(0)} s: ${JSON.stringify(written)}`,
  );
  return written;
}

// The raw getAll of the whole document store, timed in the page shown; a round a script,
// since one getAll of the big office takes seconds and a script may take 30 s at most.
async function rawGetAll(session, documents) {
  const samples = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const [sample] = await session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
      (${timeRawGetAll})(arguments[0]).then(done, (error) => done([String(error)]));`,
      [{ rounds: 1, documents }],
    );
    if (typeof sample !== 'number') throw new Error(`the raw getAll failed: ${sample}`);
    samples.push(sample);
  }
  return samples;
}

// ROUNDS rounds of the self-contained page function `timing` over the search keystrokes,
// each round's figures as it answers them.
async function roundsInPage(session, timing, what) {
  const rounds = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const figures = await session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
      (${timing})(arguments[0]).then(done, (error) => done(String(error)));`,
      [SEARCH_KEYSTROKES],
    );
    if (typeof figures !== 'object') throw new Error(`${what} failed: ${figures}`);
    rounds.push(figures);
  }
  return rounds;
}

// Both lists of the office, after the raw getAll, each round from a navigation.
async function timeLists(session, counts, title) {
  const raw = await rawGetAll(session, counts.documents);
  const pages = { list: [], customers: [] };
  const parts = { list: [], customers: [] };
  // Where a list's time goes: from its scripts run to its store reads done (the page's
  // 'list-read' mark), and from there to shown (the rows built and laid out, and the poll).
  const split = async (name, shownAt) => {
    const [scripts, read] = await session.executeScript(`return [performance.getEntriesByType('navigation')[0]?.domContentLoadedEventEnd,
      performance.getEntriesByName('list-read')[0]?.startTime]`);
    parts[name].push({ scripts, reads: read - scripts, rows: shownAt - read });
  };
  // Each list is opened from the home page, as the user opens it: leaving a page of a
  // thousand rows costs the next page a few hundred ms before its first byte, which is
  // the rows' leaving, not the list's loading.
  const fromHome = async (address, shown) => {
    await session.executeScript('location.href = arguments[0]', [`belmora://app/home.html?v=${APP_VERSION}`]);
    await whenShown(session, "location.pathname.endsWith('/home.html') && document.readyState === 'complete'");
    return navigateAndTime(session, address, shown);
  };
  for (let round = 0; round < ROUNDS; round += 1) {
    pages.list.push(await fromHome(`belmora://app/monthly-inspection.html?v=${APP_VERSION}&month=${MONTH}`, SHOWN.list));
    await split('list', pages.list.at(-1));
    pages.customers.push(await fromHome(`belmora://app/customers.html?v=${APP_VERSION}`, SHOWN.customers));
    await split('customers', pages.customers.at(-1));
  }
  line(`window, ${title}: raw getAll of every stored document`, raw);
  line(`window, ${title}: monthly list (${OFFICE.sites} sites), navigation to shown`, pages.list, raw);
  line(`window, ${title}: customers list (${OFFICE.companies} companies), navigation to shown`, pages.customers, raw);
  for (const [name, samples] of Object.entries(parts)) {
    const part = (key) => milliseconds(median(samples.map((sample) => sample[key])));
    console.log(
      `window, ${title}: ${name === 'list' ? 'monthly' : 'customers'} list, medians: scripts run at ${part('scripts')}, store reads ${part('reads')}, rows built and shown ${part('rows')}`,
    );
  }
  for (const [name, address] of [
    ['monthly list', `monthly-inspection.html?v=${APP_VERSION}&month=${MONTH}`],
    ['customers list', `customers.html?v=${APP_VERSION}`],
  ]) {
    await navigateAndTime(session, `belmora://app/${address}`, SHOWN[name === 'monthly list' ? 'list' : 'customers']);
    const rounds = await roundsInPage(session, timeSearchKeystrokes, 'the keystrokes');
    console.log(keystrokeLine(`window, ${title}: ${name}`, rounds));
    const frames = await roundsInPage(session, timeKeystrokeFrames, 'the keystroke frames');
    console.log(`${keystrokeFramesLine(`window, ${title}: ${name}`, frames)} (load ${load()})`);
  }
}

// Spawn of minimal_webview to its "load-finished" line.
function minimalWebviewStart(home) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const child = spawn(MINIMAL_WEBVIEW, [], {
      env: { ...process.env, ...home.env, BELMORA_REPORT_LOAD_FINISHED: 'exit' },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (output.includes('load-finished\n')) resolve(performance.now() - start);
    });
    child.once('error', reject);
    child.once('exit', () => reject(new Error(`minimal_webview ended before its page loaded: ${output}`)));
  });
}

// Session start (the program with it) until `ready` answers, in milliseconds.
async function timedSession(home, ready) {
  const start = performance.now();
  const session = await startSession({ env: home.env });
  try {
    await ready(session, windowUser(session));
    return performance.now() - start;
  } finally {
    await session.stop();
  }
}

console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
const office = await makeTemporaryHome();
const monthOffice = await makeTemporaryHome();
const empty = await makeTemporaryHome();
try {
  const monthSession = await startSession({ env: monthOffice.env });
  try {
    await windowUser(monthSession).open(`monthly-inspection.html?v=${APP_VERSION}`);
    await timeLists(monthSession, await writeOfficeInWindow(monthSession, MONTH_OFFICE), 'office of this month only');
  } finally {
    await monthSession.stop();
  }
  if (!LISTS_ONLY) {
    const session = await startSession({ env: office.env });
    try {
      await windowUser(session).open(`monthly-inspection.html?v=${APP_VERSION}`);
      await timeLists(session, await writeOfficeInWindow(session, OFFICE), 'office of 60 months');
      const site = await session.executeAsyncScript(`const done = arguments[arguments.length - 1];
        firebase.firestore().collection('users/local-user/companies').orderBy('sortOrder').get().then(async (companies) => {
          const company = companies.docs[Math.floor(companies.size / 2)];
          const sites = await company.ref.collection('sites').get();
          done({ companyId: company.id, siteId: sites.docs[0].id });
        });`);
      const ids = `companyId=${site.companyId}&siteId=${site.siteId}&month=${MONTH}`;
      const pages = { section: [], report: [] };
      for (let round = 0; round < ROUNDS; round += 1) {
        pages.section.push(
          await navigateAndTime(
            session,
            `belmora://app/inspection-section.html?v=${APP_VERSION}&${ids}&section=transformer`,
            SHOWN.section,
          ),
        );
        pages.report.push(await navigateAndTime(session, `belmora://app/monthly-report-print.html?v=${APP_VERSION}&${ids}`, SHOWN.report));
      }
      line('window: transformer section of one site, navigation to shown', pages.section);
      line('window: report of one site, navigation to shown', pages.report);
    } finally {
      await session.stop();
    }

    const startups = { office: [], empty: [], minimal: [] };
    for (let round = 0; round < ROUNDS; round += 1) {
      startups.minimal.push(await minimalWebviewStart(empty));
      startups.empty.push(await timedSession(empty, (_, user) => user.ready()));
      startups.office.push(
        await timedSession(office, async (session, user) => {
          await user.ready();
          await navigateAndTime(session, `belmora://app/monthly-inspection.html?v=${APP_VERSION}&month=${MONTH}`, SHOWN.list);
        }),
      );
    }
    line('bare WebKitGTK window (minimal_webview), spawn to its page loaded', startups.minimal);
    line('program through a WebDriver session, empty profile: session start to the first page loaded', startups.empty);
    line('program through a WebDriver session, office profile: session start to the monthly list shown', startups.office);
    console.log(`ratio office start-up to the list / bare window: ${(median(startups.office) / median(startups.minimal)).toFixed(2)}`);
  }
  console.log(`load average (1/5/15 min) ${load()} at the end`);
} finally {
  await office.remove();
  await monthOffice.remove();
  await empty.remove();
}
