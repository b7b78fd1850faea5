// The program started by the test itself with its automation open, so that the test can
// end the web process that shows the page, as a crash of the engine would, and drive the
// window again once the program has shown the page again (the driver deletes a session
// whose page's process ended).
import fs from 'node:fs/promises';
import { launchTrial, run } from './desktop.js';
import { attachDriver, freePort } from './webdriver.js';
import { windowUser } from './window.js';

// Starts the program in the temporary `home` (with `env` added); answers the program (a
// child process), the first user of its window and `again()`, which answers the user of
// the next session. Both end with the home.
export async function startReachable(home, env = {}) {
  const port = await freePort();
  const program = launchTrial({ ...home.env, ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` });
  home.atEnd(async () => {
    if (program.exitCode === null && program.signalCode === null) program.kill('SIGTERM');
    await program.exited;
  });
  const driver = await attachDriver(port);
  home.atEnd(() => driver.stop());
  const again = async () => windowUser(await driver.session());
  return { program, user: await again(), again };
}

async function childrenOf(pid) {
  const tasks = await fs.readdir(`/proc/${pid}/task`).catch(() => []);
  const lists = await Promise.all(tasks.map((task) => fs.readFile(`/proc/${pid}/task/${task}/children`, 'utf8').catch(() => '')));
  return lists.join(' ').split(/\s+/).filter(Boolean).map(Number);
}

// Ends the web process of the program's page with SIGKILL; answers its process id.
export async function killWebProcess(programPid) {
  for (let pending = await childrenOf(programPid); pending.length > 0;) {
    const pid = pending.shift();
    const executable = await fs.readlink(`/proc/${pid}/exe`).catch(() => '');
    if (executable.endsWith('/WebKitWebProcess')) {
      process.kill(pid, 'SIGKILL');
      return pid;
    }
    pending.push(...(await childrenOf(pid)));
  }
  throw new Error(`program ${programPid} has no web process`);
}

// The dialog window titled `title` (not the main window of that title), as an X window
// id; null while there is none.
export async function dialogWindow(title) {
  const { stdout } = await run('xwininfo', ['-root', '-tree']).catch(() => ({ stdout: '' }));
  for (const line of stdout.split('\n').filter((each) => each.includes(`"${title}"`))) {
    const id = line.trim().split(/\s/)[0];
    const { stdout: type } = await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE']).catch(() => ({ stdout: '' }));
    if (type.includes('_NET_WM_WINDOW_TYPE_DIALOG')) return id;
  }
  return null;
}
