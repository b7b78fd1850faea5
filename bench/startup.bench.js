// Start-up time of the desktop program against the least WebKitGTK program that shows a
// page (minimal_webview): wall time from spawning each until it prints "load-finished"
// (its first page has loaded), each run with a fresh temporary XDG profile, the
// programs taking turns in an order that changes every run, so that the machine's load
// weighs on each alike. Prints each median, its ratio to the least program's and the
// machine's load.
// Run (after building; not part of the tests), under a display of its own:
//   xvfb-run -a -s "-screen 0 1280x900x24" node bench/startup.bench.js [--runs N] [--also NAME=PATH]...
// BELMORA_TRIAL and BELMORA_MINIMAL_WEBVIEW name the programs; by default the build folder's.
// --also adds another build of the program to the same run (an earlier one, to compare).
// --office adds the program started on a profile that holds an office of 1,000 sites (its
// daily backup due, as on the first start of a day), written once through the window.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { makeTemporaryHome } from '../tests/support/desktop.js';
import { trialBinary } from '../tests/support/paths.js';
import { startSession } from '../tests/support/webdriver.js';
import { windowUser } from '../tests/support/window.js';
import { APP_VERSION } from '../tests/support/version.js';
import { OFFICE_SIZES, buildOffice } from './office-fixture.js';

const runsArgument = process.argv.indexOf('--runs');
const RUNS = runsArgument > 0 ? Number(process.argv[runsArgument + 1]) : 10;
if (!Number.isInteger(RUNS) || RUNS < 1) throw new Error('--runs takes a positive whole number');
if (!process.env.DISPLAY) throw new Error('no DISPLAY: run this under xvfb-run (see the comment at the top)');
const programs = {
  'belmora-trial': trialBinary,
  minimal_webview: process.env.BELMORA_MINIMAL_WEBVIEW ?? path.join(path.dirname(trialBinary), 'minimal_webview'),
};
process.argv.forEach((argument, at) => {
  if (argument !== '--also') return;
  const [name, binary] = String(process.argv[at + 1]).split('=');
  if (!name || !binary) throw new Error('--also takes NAME=PATH');
  programs[name] = binary;
});
const TIMEOUT_MS = 60000;
const OFFICE_RUN = 'office profile';

// A home whose profile holds the office of this month (6,301 documents) and no backup.
async function officeHome() {
  const home = await makeTemporaryHome();
  const session = await startSession({ env: home.env });
  try {
    await windowUser(session).open(`monthly-inspection.html?v=${APP_VERSION}`);
    await session.executeScript(
      `window.__office = null; (${buildOffice})(arguments[0]).then(() => LocalDb.setMeta('demoSeeded', true))
      .then(() => { window.__office = 'written'; }, (error) => { window.__office = String(error); });`,
      [{ ...OFFICE_SIZES.full, months: 1 }],
    );
    const written = await session.waitFor(() => session.executeScript('return window.__office'), {
      description: 'the office',
      timeoutMs: 600000,
      intervalMs: 500,
    });
    if (written !== 'written') throw new Error(`the office could not be written: ${written}`);
  } finally {
    await session.stop();
  }
  await fs.rm(path.join(home.profileFolder, 'backups'), { recursive: true, force: true });
  return home;
}
const office = process.argv.includes('--office') ? await officeHome() : null;
if (office) programs[OFFICE_RUN] = trialBinary;

// Milliseconds from spawn to the "load-finished" line; waits until the program has ended.
// `profile`: a data home copied in first.
async function timeOneStart(binary, profile = null) {
  const root = await fs.mkdtemp(path.join(os.tmpdir(), 'belmora-startup-bench-'));
  if (profile) await fs.cp(profile, path.join(root, 'data'), { recursive: true });
  const env = {
    ...process.env,
    HOME: path.join(root, 'home'),
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    TMPDIR: root,
    BELMORA_REPORT_LOAD_FINISHED: 'exit',
    BELMORA_NO_ERROR_DIALOG: '1',
  };
  try {
    const start = performance.now();
    const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const exited = once(child, 'exit');
    let output = '';
    const loaded = new Promise((resolve, reject) => {
      child.stdout.on('data', (chunk) => {
        output += chunk;
        if (output.includes('load-finished\n')) resolve(performance.now() - start);
      });
      child.stderr.on('data', (chunk) => {
        output += chunk;
      });
      child.once('error', reject);
      child.once('exit', (code, signal) =>
        reject(new Error(`${binary} ended (${signal ?? `status ${code}`}) before its page loaded: ${output}`)),
      );
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), TIMEOUT_MS);
    try {
      const elapsed = await loaded;
      await exited;
      return elapsed;
    } finally {
      clearTimeout(timer);
    }
  } finally {
    // Helper processes of the web view may still be writing there for a moment.
    await fs.rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const names = Object.keys(programs);
const load = () =>
  os
    .loadavg()
    .map((value) => value.toFixed(1))
    .join(' / ');
console.log(`machine: ${os.cpus().length} CPUs, load average (1/5/15 min) ${load()} at the start`);
const startOf = (name) => timeOneStart(programs[name], name === OFFICE_RUN ? office.env.XDG_DATA_HOME : null);
for (const name of names) await startOf(name); // warm-up: libraries into the page cache
const samples = Object.fromEntries(names.map((name) => [name, []]));
for (let run = 0; run < RUNS; run += 1) {
  // Each program in turn starts first, and the order runs backwards every other run.
  const turned = names.map((_, at) => names[(at + run) % names.length]);
  const order = run % 2 === 0 ? turned : turned.reverse();
  for (const name of order) samples[name].push(await startOf(name));
}
const floor = median(samples.minimal_webview);
for (const name of names) {
  const values = samples[name].map((ms) => ms.toFixed(0)).join(' ');
  const ratio = (median(samples[name]) / floor).toFixed(2);
  console.log(`${name.padEnd(16)} median ${median(samples[name]).toFixed(1)} ms, ${ratio}× minimal_webview   (runs: ${values})`);
}
console.log(`load average (1/5/15 min) ${load()} at the end`);
await office?.remove();
