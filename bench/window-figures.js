// What the benchmarks in the program's window share: a function run in the window's page
// until its promise settles, the memory of the program and its WebKit processes, and the
// pause before that memory is read again.
import fs from 'node:fs/promises';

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
