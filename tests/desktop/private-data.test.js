// The user's data are the user's alone: the profile and cache folders and every file the
// web view writes there are closed to other users, also under the usual umask 022, and
// the single-instance socket is a file in a private folder that answers the user alone,
// however long the profile's path.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { WINDOW_TITLE, findWindows, launchTrial, temporaryHome, waitFor } from '../support/desktop.js';
import { startAtHome } from '../support/window.js';

const ALREADY_RUNNING = 'belmora-trial: already running; the open window was brought to the front\n';

// Every folder and file below (and with) the folder, with its permission bits.
async function modesBelow(folder) {
  const entries = [[folder, (await fs.stat(folder)).mode & 0o777]];
  for (const entry of await fs.readdir(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile() && !entry.isDirectory()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    const stat = await fs.stat(file).catch(() => null); // the web view may remove a file meanwhile
    if (stat) entries.push([file, stat.mode & 0o777]);
  }
  return entries;
}

test('under umask 022 the profile, the cache and the database files are readable by the user alone', async (t) => {
  const home = await temporaryHome(t);
  const previousMask = process.umask(0o022);
  home.atEnd(() => process.umask(previousMask));
  // A profile folder from before, open to everyone: it is narrowed at the start.
  await fs.mkdir(home.profileFolder, { recursive: true, mode: 0o755 });
  await fs.chmod(home.profileFolder, 0o755);
  const { session } = await startAtHome(home);
  await session.deleteSession();
  await session.stop();
  const profile = await modesBelow(home.profileFolder);
  const cache = await modesBelow(path.join(home.root, 'cache', path.basename(home.profileFolder)));
  assert.equal(profile[0][1], 0o700);
  assert.equal(cache[0][1], 0o700);
  assert.ok(
    profile.some(([file]) => file.endsWith('IndexedDB.sqlite3')),
    'the database is in the profile',
  );
  const open = [...profile, ...cache].filter(([, mode]) => (mode & 0o077) !== 0).map(([file, mode]) => `${file} ${mode.toString(8)}`);
  assert.deepEqual(open, []);
});

test('with a profile path of 150 characters the socket is a private file that answers the user alone', async (t) => {
  const home = await temporaryHome(t);
  const dataHome = path.join(home.root, 'd'.repeat(150 - home.root.length - '/jp.belmora.denki-kanri.trial'.length - 1));
  const env = { ...home.env, XDG_DATA_HOME: dataHome };
  assert.equal(path.join(dataHome, 'jp.belmora.denki-kanri.trial').length, 150);
  const started = [];
  home.atEnd(() => {
    for (const child of started) child.kill('SIGKILL');
  });
  const first = launchTrial(env);
  started.push(first);
  const [window] = await waitFor('the window', () => findWindows(WINDOW_TITLE).then((found) => (found.length ? found : null)));
  const runtime = env.XDG_RUNTIME_DIR;
  const [socketName] = await waitFor('the socket', async () => {
    const sockets = (await fs.readdir(runtime)).filter((name) => name.endsWith('.socket'));
    return sockets.length ? sockets : null;
  });
  const socket = path.join(runtime, socketName);
  assert.match(socketName, /^jp\.belmora\.denki-kanri\.trial-[0-9a-f]{16}\.socket$/);
  const unixSockets = await fs.readFile('/proc/net/unix', 'utf8');
  assert.ok(unixSockets.includes(socket), 'listening on the file');
  assert.ok(!/@.*belmora/.test(unixSockets), 'no abstract address');

  const second = launchTrial(env);
  started.push(second);
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  assert.equal(second.output, ALREADY_RUNNING);

  // Another user who could reach the socket gets no answer and raises nothing.
  await t.test('other users are refused at the socket', async (st) => {
    if (process.getuid() !== 0) {
      st.skip('acting as another user (setpriv) needs root');
      return;
    }
    await fs.chmod(home.root, 0o711);
    await fs.chmod(runtime, 0o755);
    await fs.chmod(socket, 0o777);
    const script = `const s = require('net').connect(${JSON.stringify(socket)}, () => s.write('present\\n'));
      let answer = ''; s.on('data', (d) => { answer += d; }); s.on('error', (e) => { answer += 'error ' + e.code; });
      s.on('close', () => console.log(JSON.stringify(answer)));`;
    const { stdout } = await promisify(execFile)('setpriv', [
      '--reuid=65534',
      '--regid=65534',
      '--clear-groups',
      process.execPath,
      '-e',
      script,
    ]);
    // Refused before the request is read: an empty answer, or a write into the closed socket.
    assert.match(JSON.parse(stdout), /^(|error EPIPE|error ECONNRESET)$/);
    assert.deepEqual(
      (await findWindows(WINDOW_TITLE)).map(({ id }) => id),
      [window.id],
    );
  });
  first.kill('SIGTERM');
  assert.deepEqual(await first.exited, { code: 0, signal: null });
  assert.deepEqual(
    (await fs.readdir(runtime)).filter((name) => name.endsWith('.socket')),
    [],
    'the socket is removed at the end',
  );
});
