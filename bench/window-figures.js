// What the benchmarks in the program's window share: a function run in the window's page
// until its promise settles, the memory of the program and its WebKit processes, the
// pause before that memory is read again, and a round of a batch page's saving.
import fs from 'node:fs/promises';
import path from 'node:path';
import { secondsIn } from './figures.js';

export const megabytes = (kb) => `${(kb / 1024).toFixed(0)} MB`;

// The function `fn` (or its source text) run in the page with `arg`; its promise sets
// window.__benchResult, polled until it does, since one WebDriver script may take 30 s at most.
export async function inPage(session, fn, arg, description) {
  await session.executeScript(
    `window.__benchResult = undefined; (${fn})(arguments[0])
    .then((value) => { window.__benchResult = { value }; }, (error) => { window.__benchResult = { error: String(error) }; });`,
    [arg],
  );
  const result = await session.waitFor(() => session.executeScript('return window.__benchResult ?? null'), {
    description,
    timeoutMs: 3600000,
    intervalMs: 1000,
  });
  if (result.error) throw new Error(`${description} failed: ${result.error}`);
  return result.value;
}

// The resident memory of the program and every process below it (WebKit's web and
// network processes), in kB.
export async function residentKb(pid) {
  const below = async (id) => {
    const tasks = await fs.readdir(`/proc/${id}/task`).catch(() => []);
    const children = [];
    for (const task of tasks) {
      const text = await fs.readFile(`/proc/${id}/task/${task}/children`, 'utf8').catch(() => '');
      children.push(...text.split(/\s+/).filter(Boolean).map(Number));
    }
    return [id, ...(await Promise.all(children.map(below))).flat()];
  };
  let total = 0;
  for (const id of await below(pid)) {
    const status = await fs.readFile(`/proc/${id}/status`, 'utf8').catch(() => '');
    total += Number(status.match(/^VmRSS:\s+(\d+) kB/m)?.[1] ?? 0);
  }
  return total;
}

// A few seconds for the memory to settle after a round.
export const settle = () =>
  new Promise((resolve) => {
    setTimeout(resolve, 5000);
  });

// One round of a batch page's "PDFで一括保存" into `folder` (emptied first) once `open()`
// has shown the page: the milliseconds from the click to the progress line `done`, and
// the memory before, at its highest, at the end and settled after.
export async function savingRound({ session, pid, folder, open, done, timeoutMs = 900000 }) {
  for (const file of await fs.readdir(folder)) await fs.rm(path.join(folder, file));
  await open();
  const before = await residentKb(pid);
  let peak = before;
  const start = performance.now();
  await session.executeScript("setTimeout(() => document.getElementById('pdf-save-btn').click(), 0)");
  let line = '';
  let told = start;
  await session
    .waitFor(
      async () => {
        peak = Math.max(peak, await residentKb(pid));
        line = await session.executeScript("return document.getElementById('pdf-progress-text').textContent");
        if (/できませんでした|中止/.test(line)) throw new Error(`the page says: ${line}`);
        if (performance.now() - told > 15000) {
          told = performance.now();
          console.log(`  ${secondsIn(1)(told - start)}: ${line}`);
        }
        return line === done;
      },
      { description: done, timeoutMs, intervalMs: 100 },
    )
    .catch((error) => {
      throw new Error(`${error.message}; the page says: ${line}`);
    });
  const elapsed = performance.now() - start;
  const right = await residentKb(pid);
  await settle();
  return { elapsed, before, peak, right, settled: await residentKb(pid) };
}
