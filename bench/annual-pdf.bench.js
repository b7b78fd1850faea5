// The year's annual reports saved as PDF files in the program's own window (WebKitGTK,
// through WebKitWebDriver): the office of bench/office-fixture.js (1,000 sites) in which
// every tenth site, 100 in all, has its annual record of the year (40 circuits, 4
// earthings, 3 relays: three pages a report), and "PDFで一括保存" on the year's batch page
// with BELMORA_SAVE_PDF_TO standing in for the folder chooser. Times each round from the
// click to the page's "100 / 100 件を保存しました", checks the 100 files (A4, each with the
// pages its report shows) and reads the memory of the program and its WebKit processes
// before the round, at its highest during it and a few seconds after it; as the
// yardstick of that memory, the same page opened as often with nothing saved. The
// target: 100 files in at most 90 s, the memory back near its level before. First, one
// site's annual report is timed against its monthly report in the window (target: at
// most 1.5 times).
// Run, after building (not part of the tests), under a display of its own:
//   xvfb-run -a -s "-screen 0 1280x900x24" node bench/annual-pdf.bench.js [rounds] [--months=N]
// --months writes N months of records per site besides (1 by default).
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { makeTemporaryHome, programPid } from '../tests/support/desktop.js';
import { startSession } from '../tests/support/webdriver.js';
import { windowUser } from '../tests/support/window.js';
import { load, median, milliseconds, secondsIn } from './figures.js';
import { annualDocuments, sitePaths, writeBatch } from './annual-office.js';
import { OFFICE_SIZES, buildOffice } from './office-fixture.js';
import { inPage, megabytes, residentKb, savingRound, settle } from './window-figures.js';
import { APP_VERSION } from '../tests/support/version.js';

const run = promisify(execFile);
const args = process.argv.slice(2);
const ROUNDS = Number(args.find((arg) => /^\d+$/.test(arg)) ?? 3);
const MONTHS = Number(args.find((arg) => arg.startsWith('--months='))?.slice('--months='.length) ?? 1);
if (!process.env.DISPLAY) throw new Error('no DISPLAY: run this under xvfb-run (see the comment at the top)');
const YEAR = '2026';
const REPORTS = 100;
const CIRCUITS = 40;
const OFFICE = { ...OFFICE_SIZES.full, months: MONTHS };
const BATCH = `annual-batch-print.html?year=${YEAR}&v=${APP_VERSION}`;
const seconds = secondsIn(1);

async function checkFiles(folder, pagesEach) {
  const files = (await fs.readdir(folder)).filter((name) => name.endsWith('.pdf'));
  if (files.length !== REPORTS) throw new Error(`${files.length} files, not ${REPORTS}`);
  for (const file of files) {
    const { stdout } = await run('pdfinfo', [path.join(folder, file)]);
    if (!new RegExp(`^Pages:\\s+${pagesEach}$`, 'm').test(stdout) || !/^Page size:\s+595(\.\d+)? x 842(\.\d+)? pts/m.test(stdout)) {
      throw new Error(`${file} is not ${pagesEach} A4 pages: ${stdout}`);
    }
  }
  const sizes = await Promise.all(files.map((file) => fs.stat(path.join(folder, file)).then((stat) => stat.size)));
  return { files: files.length, bytes: sizes.reduce((sum, size) => sum + size, 0) };
}

// The batch page shown: answers the pages of its first report (every report has as many).
async function openBatch(user) {
  await user.open(BATCH);
  await user.waitFor(
    `document.body.dataset.batchState === 'shown' && document.getElementById('batch-count').textContent === '${REPORTS}件の報告書'`,
  );
  return user.session.executeScript("return document.querySelector('.annual-batch-report').querySelectorAll('.annual-page').length");
}

async function oneRound(session, user, pid, folder) {
  let pagesEach = 0;
  const done = `${REPORTS} / ${REPORTS} 件を保存しました（保存先: ${folder}）`;
  const open = async () => {
    pagesEach = await openBatch(user);
  };
  const round = await savingRound({ session, pid, folder, open, done });
  return { ...round, pagesEach, ...(await checkFiles(folder, pagesEach)) };
}

console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
const home = await makeTemporaryHome();
const folder = path.join(home.root, 'pdf');
await fs.mkdir(folder);
const session = await startSession({ env: { ...home.env, BELMORA_SAVE_PDF_TO: folder } });
try {
  const user = windowUser(session);
  await user.open(`annual-inspections.html?v=${APP_VERSION}`);
  const writing = performance.now();
  const counts = await inPage(
    session,
    `async (office) => {
    const written = await (${buildOffice})(office);
    await LocalDb.setMeta('demoSeeded', true);
    return written;
  }`,
    OFFICE,
    'writing the office',
  );
  const paths = await inPage(session, sitePaths, null, 'listing the sites');
  const documents = annualDocuments(paths, { year: YEAR, circuits: CIRCUITS, step: paths.length / REPORTS });
  for (let at = 0; at < documents.length; at += 20)
    await inPage(session, writeBatch, documents.slice(at, at + 20), 'writing annual records');
  console.log(
    `office of ${OFFICE.months} months written in ${seconds(performance.now() - writing)}: ${JSON.stringify(counts)}; ${documents.length / 2} sites have an annual record of ${YEAR}`,
  );
  // One site's annual report against its monthly report, each opened ROUNDS + 2 times:
  // the page's own mark of the report shown, from the start of its navigation.
  const [, companyId, siteId] = paths[0].match(/companies\/([^/]+)\/sites\/([^/]+)$/);
  const shownTimes = async (address) => {
    const samples = [];
    for (let round = 0; round < ROUNDS + 2; round += 1) {
      await user.open(address);
      samples.push(
        await user.waitFor("performance.getEntriesByName('report-shown')[0]?.startTime ?? null", [], `the report shown: ${address}`),
      );
    }
    return samples;
  };
  const ids = `companyId=${companyId}&siteId=${siteId}`;
  const monthly = await shownTimes(`monthly-report-print.html?${ids}&month=${OFFICE.lastMonth}&v=${APP_VERSION}`);
  const annualShown = await shownTimes(`annual-report-print.html?${ids}&year=${YEAR}&v=${APP_VERSION}`);
  console.log(
    `in the window: monthly report median ${milliseconds(median(monthly))}, annual report of ${CIRCUITS} circuits median ${milliseconds(median(annualShown))}` +
      ` (ratio ${(median(annualShown) / median(monthly)).toFixed(2)}; target <= 1.5)`,
  );
  const pid = await programPid(home.env.XDG_DATA_HOME);
  if (!pid) throw new Error('the program is not found in /proc');

  const opened = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await openBatch(user);
    await settle();
    opened.push(await residentKb(pid));
  }
  console.log(
    `the batch page of ${REPORTS} reports opened ${ROUNDS} times, nothing saved: memory 5 s after each opening ${opened.map(megabytes).join(', ')}`,
  );

  for (let round = 1; round <= ROUNDS; round += 1) {
    const result = await oneRound(session, user, pid, folder);
    console.log(
      `round ${round}: ${result.files} files of ${result.pagesEach} pages (${(result.bytes / result.files / 1024).toFixed(0)} KB each on average) in ${seconds(result.elapsed)}` +
        ` (${(result.elapsed / result.files).toFixed(0)} ms a file; target: 90 s in all); memory of the program and its WebKit processes:` +
        ` before ${megabytes(result.before)}, highest ${megabytes(result.peak)}, at the end ${megabytes(result.right)},` +
        ` 5 s later ${megabytes(result.settled)} (${result.settled >= result.before ? '+' : ''}${megabytes(result.settled - result.before)})`,
    );
  }
  console.log(`load average (1/5/15 min) ${load()} at the end`);
} finally {
  await session.stop();
  await home.remove();
}
