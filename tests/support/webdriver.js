// A minimal W3C WebDriver client for the real desktop program: starts WebKitWebDriver
// on a free loopback port, which in turn starts the program (the driver's environment,
// and so the program's, carries the temporary profile folders), and speaks the
// protocol with Node's fetch.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs/promises';
import net from 'node:net';
import { waitFor } from './desktop.js';
import { trialBinary } from './paths.js';

export const DRIVER_BINARY = process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const COMMAND_TIMEOUT_MS = 60000;
// The driver's port, or the one it hands the program for its automation, was taken by
// another program in the moment between being found free and being used (or another
// test's driver, which had found the same port free, reached this program through it): on
// a machine busy with tests side by side, a start fails so now and then and is made again.
const PORT_TAKEN =
  /Unable to listen for HTTP server|Failed to start remote inspector server.*Address already in use|already has an active automation session/;
const SESSION_ATTEMPTS = 3;

// An error answered by the driver: `error` is the protocol's error code (such as
// "no such alert"); the message carries the driver's own.
// WebDriver's values of the keys that are not characters.
export const KEYS = Object.freeze({
  TAB: '\uE004',
  ENTER: '\uE007',
  SHIFT: '\uE008',
  CONTROL: '\uE009',
  ESCAPE: '\uE00C',
  ARROW_UP: '\uE013',
  ARROW_DOWN: '\uE015',
});

export class WebDriverError extends Error {
  constructor(request, error, driverMessage) {
    super(`${request} failed: ${error}${driverMessage ? `: ${driverMessage}` : ''}`);
    this.name = 'WebDriverError';
    this.error = error;
    this.driverMessage = driverMessage;
  }
}

export async function freePort() {
  const server = net.createServer().listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// --- The processes below the driver, read from /proc ---

async function childProcessIds(pid) {
  const tasks = await fs.readdir(`/proc/${pid}/task`).catch(() => []);
  const ids = [];
  for (const task of tasks) {
    const text = await fs.readFile(`/proc/${pid}/task/${task}/children`, 'utf8').catch(() => '');
    ids.push(...text.split(/\s+/).filter(Boolean).map(Number));
  }
  return ids;
}

// Children, grandchildren and so on (below the program: WebKit's web and network processes).
async function descendantProcessIds(pid) {
  const children = await childProcessIds(pid);
  const below = await Promise.all(children.map(descendantProcessIds));
  return [...children, ...below.flat()];
}

// A running process as "pid:start time", which a later process reusing the id does not
// match; null once it has ended (zombies included).
async function processIdentity(pid) {
  const stat = await fs.readFile(`/proc/${pid}/stat`, 'utf8').catch(() => null);
  if (stat === null) return null;
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return fields[0] === 'Z' ? null : `${pid}:${fields[19]}`;
}

function signal(pids, name) {
  for (const pid of pids) {
    try {
      process.kill(pid, name);
    } catch {
      /* already gone */
    }
  }
}

// --- The driver ---

// Sends one command; answers the response's value or throws the driver's error.
async function send(baseUrl, method, path, body) {
  const request = `${method} ${path}`;
  let response;
  try {
    response = await fetch(baseUrl + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(COMMAND_TIMEOUT_MS),
    });
  } catch (error) {
    throw new Error(`${request} got no answer from the driver: ${error.message}`, { cause: error });
  }
  const text = await response.text();
  let value;
  try {
    ({ value } = JSON.parse(text));
  } catch {
    throw new Error(`${request} answered ${response.status} with something other than JSON: ${text.slice(0, 200)}`);
  }
  if (!response.ok || (value && typeof value === 'object' && 'error' in value)) {
    throw new WebDriverError(request, value?.error ?? `HTTP ${response.status}`, value?.message ?? '');
  }
  return value;
}

async function startDriver(env, options = []) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const child = spawn(DRIVER_BINARY, [`--port=${port}`, ...options], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  let lostPort;
  const portTaken = new Promise((resolve) => {
    lostPort = resolve;
  });
  const collect = (chunk) => {
    output += chunk;
    if (PORT_TAKEN.test(output)) lostPort();
  };
  child.stdout.on('data', collect);
  child.stderr.on('data', collect);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  let failure = null;
  child.once('error', (error) => {
    failure = `it could not be started: ${error.message}`;
  });
  child.once('exit', (code, signalName) => {
    failure = `it ended (${signalName ?? `status ${code}`})`;
  });
  await waitFor(
    `${DRIVER_BINARY} to answer on port ${port}`,
    async () => {
      if (failure) return true;
      const response = await fetch(`${url}/status`).catch(() => null);
      return response?.ok && (await response.json()).value?.ready === true;
    },
    { timeoutMs: 20000, intervalMs: 100 },
  ).catch((error) => {
    failure = error.message;
  });
  if (failure) {
    child.kill('SIGKILL');
    throw new Error(`${DRIVER_BINARY} is not ready: ${failure}; its output: ${output}`);
  }

  // Every process started below the driver, so that stop() can wait for all of them,
  // also for helpers left behind when the program ended before them.
  const started = new Set();
  const noteProcesses = async () => {
    for (const pid of await descendantProcessIds(child.pid)) started.add(await processIdentity(pid));
    started.delete(null);
  };
  const stillRunning = async () => {
    const identities = [...started];
    const now = await Promise.all(identities.map((identity) => processIdentity(Number.parseInt(identity, 10))));
    return identities.filter((identity, index) => now[index] === identity).map((identity) => Number.parseInt(identity, 10));
  };

  return {
    url,
    output: () => output,
    // Resolves if the program could not take the port the driver gave it, or another
    // driver took the program.
    portTaken,
    noteProcesses,
    // Ends the program if it still runs (SIGTERM, as when the user's desktop session
    // ends), waits until it and its helper processes are gone, then stops the driver.
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      await noteProcesses();
      signal(await childProcessIds(child.pid), 'SIGTERM');
      await waitFor('the program and its helpers to end', async () => (await stillRunning()).length === 0, {
        timeoutMs: 15000,
        intervalMs: 100,
      }).catch(async () => signal(await stillRunning(), 'SIGKILL'));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

// --- The session ---

// A driver and a session on the program, started again when a port was lost.
async function openSession(env, binary, args) {
  for (let attempt = 1; ; attempt += 1) {
    let driver = null;
    try {
      driver = await startDriver(env);
      const { sessionId } = await Promise.race([
        send(driver.url, 'POST', '/session', { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } } }),
        driver.portTaken.then(() => {
          throw new Error('the program and the driver did not meet on the port the driver gave it');
        }),
      ]);
      return { driver, sessionId };
    } catch (error) {
      await driver?.stop();
      const output = driver ? driver.output() : '';
      if (attempt < SESSION_ATTEMPTS && PORT_TAKEN.test(output || error.message)) continue;
      if (output) error.message += `; driver output: ${output}`;
      throw error;
    }
  }
}

// Starts the driver with the environment (added to this process's own, and passed on to
// the program) and opens a session on the program; `binary` defaults to the built one.
export async function startSession({ env = {}, binary = trialBinary, args = [] } = {}) {
  const { driver, sessionId } = await openSession(env, binary, args);
  return sessionOn(driver, sessionId);
}

// A driver that reaches the program already running with its automation on
// `inspectorPort` (started with WEBKIT_INSPECTOR_SERVER=127.0.0.1:<port>), for tests that
// outlive a session: the driver deletes a session whose page's process ended, and
// `session()` opens the next one on the same program and window. Stopping the driver
// leaves the program running.
export async function attachDriver(inspectorPort) {
  const driver = await startDriver({}, [`--target=127.0.0.1:${inspectorPort}`]);
  let last = null;
  return {
    // Waits until the program listens and its earlier session is gone: the driver finds
    // a session's page gone only when the session is next used.
    session: () =>
      waitFor(
        'a session on the running program',
        async () => {
          if (last) await send(driver.url, 'GET', `/session/${last}/url`).catch(() => null);
          const answer = await send(driver.url, 'POST', '/session', { capabilities: { alwaysMatch: {} } }).catch(() => null);
          if (!answer?.sessionId) return null;
          last = answer.sessionId;
          return sessionOn(driver, last);
        },
        { timeoutMs: 30000, intervalMs: 200 },
      ),
    output: driver.output,
    stop: () => driver.stop(),
  };
}

function sessionOn(driver, sessionId) {
  const command = (method, path, body) => send(driver.url, method, `/session/${sessionId}${path}`, body);
  const elementPath = (element) => `/element/${encodeURIComponent(element)}`;

  return {
    sessionId,
    navigate: (url) => command('POST', '/url', { url }),
    currentUrl: () => command('GET', '/url'),
    title: () => command('GET', '/title'),
    executeScript: (script, args = []) => command('POST', '/execute/sync', { script, args }),
    // The script ends by calling its last argument with the result.
    executeAsyncScript: (script, args = []) => command('POST', '/execute/async', { script, args }),
    // The id of the first element matching the CSS selector.
    async findElement(css) {
      const found = await command('POST', '/element', { using: 'css selector', value: css });
      if (typeof found?.[ELEMENT_KEY] !== 'string') {
        throw new Error(`the driver found ${css} but gave no element reference: ${JSON.stringify(found)}`);
      }
      return found[ELEMENT_KEY];
    },
    click: (element) => command('POST', `${elementPath(element)}/click`, {}),
    elementText: (element) => command('GET', `${elementPath(element)}/text`),
    sendKeys: (element, text) => command('POST', `${elementPath(element)}/value`, { text }),
    // Key presses to whatever has the focus, as a person types: each entry is a text, typed
    // character by character, or a chord of key values held together ([KEYS.CONTROL, KEYS.ENTER]).
    async pressKeys(...entries) {
      const actions = [];
      for (const entry of entries) {
        const keys = Array.isArray(entry) ? entry : [...entry].map((character) => [character]);
        for (const chord of Array.isArray(entry) ? [keys] : keys) {
          chord.forEach((value) => actions.push({ type: 'keyDown', value }));
          [...chord].reverse().forEach((value) => actions.push({ type: 'keyUp', value }));
        }
      }
      await command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
      await command('DELETE', '/actions');
    },
    // The visible part of the page as PNG bytes.
    screenshot: async () => Buffer.from(await command('GET', '/screenshot'), 'base64'),
    alertText: () => command('GET', '/alert/text'),
    acceptAlert: () => command('POST', '/alert/accept', {}),
    dismissAlert: () => command('POST', '/alert/dismiss', {}),
    // Polls the predicate until it answers something truthy, which is returned.
    waitFor: (predicate, { description = 'a condition in the window', ...options } = {}) => waitFor(description, predicate, options),
    // Closes the window; the program then ends.
    async deleteSession() {
      await driver.noteProcesses();
      await send(driver.url, 'DELETE', `/session/${sessionId}`);
    },
    stop: () => driver.stop(),
    // What the driver and the program below it have written to stdout and stderr so far.
    programOutput: () => driver.output(),
  };
}
