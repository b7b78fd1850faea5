// The month's reports saved as PDF files in the program's own window (WebKitGTK, through
// WebKitWebDriver): the office of bench/office-fixture.js in which one month, 2026-06,
// holds the records of 100 sites only (every tenth site keeps its record), and
// "PDFで一括保存" on that month's batch page with BELMORA_SAVE_PDF_TO standing in for the
// folder chooser. Times each round from the click to the page's "100 / 100 件を保存しました",
// checks the 100 files (one A4 page each), and reads the memory of the program and its
// WebKit processes (RSS from /proc) before the round, at its highest during the round and
// a few seconds after it; and, as the yardstick of that memory, the same page opened as
// often with nothing saved. The target: 100 files in at most 60 s, the memory back near
// its level before.
// Run, after building (not part of the tests), under a display of its own:
//   xvfb-run -a -s "-screen 0 1280x900x24" node bench/pdf-save.bench.js [rounds] [--months=N]
// --months writes N months of records per site instead of 60 (the month saved is one of them).
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { makeTemporaryHome, programPid } from '../tests/support/desktop.js';
import { startSession } from '../tests/support/webdriver.js';
import { windowUser } from '../tests/support/window.js';
import { load, secondsIn } from './figures.js';
import { inPage, megabytes, residentKb, savingRound, settle } from './window-figures.js';
import { OFFICE_SIZES, buildOffice, keepRecordsOf } from './office-fixture.js';
import { APP_VERSION } from '../tests/support/version.js';

const run = promisify(execFile);
const args = process.argv.slice(2);
const ROUNDS = Number(args.find((arg) => /^\d+$/.test(arg)) ?? 3);
const MONTHS = Number(args.find((arg) => arg.startsWith('--months='))?.slice('--months='.length) ?? OFFICE_SIZES.full.months);
if (!process.env.DISPLAY) throw new Error('no DISPLAY: run this under xvfb-run (see the comment at the top)');
const MONTH = '2026-06';
const SITES_OF_MONTH = 100;
const OFFICE = { ...OFFICE_SIZES.full, months: MONTHS };
const BATCH = `belmora://app/monthly-batch-print.html?month=${MONTH}&v=${APP_VERSION}`;
const seconds = secondsIn(1);

async function checkFiles(folder) {
  const files = (await fs.readdir(folder)).filter((name) => name.endsWith('.pdf'));
  if (files.length !== SITES_OF_MONTH) throw new Error(`${files.length} files, not ${SITES_OF_MONTH}`);
  for (const file of files) {
    const { stdout } = await run('pdfinfo', [path.join(folder, file)]);
    if (!/^Pages:\s+1$/m.test(stdout) || !/^Page size:\s+595(\.\d+)? x 842(\.\d+)? pts/m.test(stdout)) {
      throw new Error(`${file} is not one A4 page: ${stdout}`);
    }
  }
  const sizes = await Promise.all(files.map((file) => fs.stat(path.join(folder, file)).then((stat) => stat.size)));
  return { files: files.length, bytes: sizes.reduce((sum, size) => sum + size, 0) };
}

async function openBatch(user) {
  await user.open(BATCH.slice('belmora://app/'.length));
  await user.waitFor(
    `document.body.dataset.batchState === 'shown' && document.getElementById('batch-count').textContent === '${SITES_OF_MONTH}件の報告書'`,
  );
}

async function oneRound(session, user, pid, folder) {
  const done = `${SITES_OF_MONTH} / ${SITES_OF_MONTH} 件を保存しました（保存先: ${folder}）`;
  const round = await savingRound({ session, pid, folder, open: () => openBatch(user), done, timeoutMs: 600000 });
  return { ...round, ...(await checkFiles(folder)) };
}

console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
const home = await makeTemporaryHome();
const folder = path.join(home.root, 'pdf');
await fs.mkdir(folder);
const session = await startSession({ env: { ...home.env, BELMORA_SAVE_PDF_TO: folder } });
try {
  const user = windowUser(session);
  await user.open(`monthly-inspection.html?v=${APP_VERSION}`);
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
  const kept = await inPage(session, keepRecordsOf, { month: MONTH, keep: SITES_OF_MONTH }, 'keeping 100 records');
  console.log(
    `office of ${OFFICE.months} months written in ${seconds(performance.now() - writing)}: ${JSON.stringify(counts)}; ${kept} sites keep a record of ${MONTH}`,
  );
  const pid = await programPid(home.env.XDG_DATA_HOME);
  if (!pid) throw new Error('the program is not found in /proc');

  // The yardstick of the rounds' memory: the same page opened as often, nothing saved.
  const opened = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await openBatch(user);
    await settle();
    opened.push(await residentKb(pid));
  }
  console.log(
    `the batch page of ${SITES_OF_MONTH} sheets opened ${ROUNDS} times, nothing saved: memory 5 s after each opening ${opened.map(megabytes).join(', ')}`,
  );

  for (let round = 1; round <= ROUNDS; round += 1) {
    const result = await oneRound(session, user, pid, folder);
    console.log(
      `round ${round}: ${result.files} files (${(result.bytes / result.files / 1024).toFixed(0)} KB each on average) in ${seconds(result.elapsed)}` +
        ` (${(result.elapsed / result.files).toFixed(0)} ms a file); memory of the program and its WebKit processes:` +
        ` before ${megabytes(result.before)}, highest ${megabytes(result.peak)}, at the end ${megabytes(result.right)},` +
        ` 5 s later ${megabytes(result.settled)} (${result.settled >= result.before ? '+' : ''}${megabytes(result.settled - result.before)})`,
    );
  }
  console.log(`load average (1/5/15 min) ${load()} at the end`);
} finally {
  await session.stop();
  await home.remove();
}
