// The Debian package as a user installs it: its control fields and files, what the
// Debian and freedesktop checkers say about it, and the program started from the
// package's own files, extracted into a temporary root.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { PROFILE_FOLDER_NAME as APPLICATION_ID, WINDOW_TITLE, findWindow, makeTemporaryHome, run, waitFor } from '../support/desktop.js';
import { repoRoot } from '../support/paths.js';
import { startSession } from '../support/webdriver.js';

const packageFile = process.env.BELMORA_PACKAGE;
const PACKAGE_NAME = 'belmora-trial';
const PROGRAM = 'usr/bin/belmora-trial';
const DESKTOP_ENTRY = `usr/share/applications/${APPLICATION_ID}.desktop`;
const METAINFO = `usr/share/metainfo/${APPLICATION_ID}.metainfo.xml`;
const DOCS = `usr/share/doc/${PACKAGE_NAME}`;
const ICON_SIZES = [128, 256];
const iconFile = (size, name) => `usr/share/icons/hicolor/${size}x${size}/apps/${name}.png`;

// Every file of the package with its mode: nothing more (no test tools, no build
// leftovers) and nothing less.
const PACKAGE_FILES = [
  [PROGRAM, '-rwxr-xr-x'],
  [`usr/libexec/${PACKAGE_NAME}/belmora-serve`, '-rwxr-xr-x'],
  [DESKTOP_ENTRY, '-rw-r--r--'],
  [METAINFO, '-rw-r--r--'],
  ...ICON_SIZES.map((size) => [iconFile(size, APPLICATION_ID), '-rw-r--r--']),
  [`${DOCS}/readme.txt`, '-rw-r--r--'],
  [`${DOCS}/copyright`, '-rw-r--r--'],
  [`${DOCS}/changelog.gz`, '-rw-r--r--'],
  [`usr/share/man/man1/${PACKAGE_NAME}.1.gz`, '-rw-r--r--'],
];

let root; // the package's files as dpkg installs them, below a temporary folder
let entry; // the text of the desktop entry

before(async () => {
  assert.ok(packageFile, 'BELMORA_PACKAGE names the package to test (CTest sets it)');
  root = await fs.mkdtemp(path.join(os.tmpdir(), 'belmora-package-'));
  await run('dpkg-deb', ['-x', packageFile, root]);
  entry = await fs.readFile(path.join(root, DESKTOP_ENTRY), 'utf8');
});

after(() => (root ? fs.rm(root, { recursive: true, force: true }) : undefined));

// A key of the entry's one group, [Desktop Entry].
function entryValue(key) {
  return entry.match(new RegExp(`^${key}=(.*)$`, 'm'))?.[1];
}

// A tool's complaint shows its whole output.
async function runChecked(tool, args, options = {}) {
  return run(tool, args, { maxBuffer: 16 * 1024 * 1024, ...options }).catch((error) => {
    throw new Error(`${tool} ${args.join(' ')} failed (${error.code}):\n${error.stdout}${error.stderr}`);
  });
}

test('the control fields carry the version of src/version.js and the libraries the binaries link', async () => {
  const versionScript = await fs.readFile(path.join(repoRoot, 'src/version.js'), 'utf8');
  const version = versionScript.match(/APP_VERSION\s*=\s*['"]([^'"]+)['"]/)[1];
  const field = async (name) => (await run('dpkg-deb', ['--field', packageFile, name])).stdout.trim();
  assert.equal(await field('Package'), PACKAGE_NAME);
  assert.equal(await field('Version'), version);
  assert.equal(await field('Architecture'), (await run('dpkg', ['--print-architecture'])).stdout.trim());
  const depends = (await field('Depends')).split(/,\s*/).map((dependency) => dependency.split(' ')[0]);
  for (const library of ['libc6', 'libstdc++6', 'libglib2.0-0', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libsoup-3.0-0', 'libbrotli1']) {
    assert.ok(depends.includes(library), `Depends names ${library}: ${depends.join(', ')}`);
  }
});

test('the package holds the program, the loopback server, the menu entry, icons, metainfo and documents, owned by root', async () => {
  const { stdout } = await run('dpkg-deb', ['--contents', packageFile]);
  const files = stdout
    .split('\n')
    .map((line) => line.match(/^(\S+)\s+(\S+)\s+\d+\s+\S+\s+\S+\s+\.\/(.*)$/))
    .filter((match) => match && !match[1].startsWith('d'))
    .map(([, mode, owner, file]) => [file, mode, owner]);
  const expected = PACKAGE_FILES.map(([file, mode]) => [file, mode, 'root/root']);
  const byName = ([a], [b]) => a.localeCompare(b);
  assert.deepEqual(files.sort(byName), expected.sort(byName));
});

test('the icons have the sizes of their theme folders', async () => {
  for (const size of ICON_SIZES) {
    const { stdout } = await run('identify', ['-format', '%w %h', path.join(root, iconFile(size, APPLICATION_ID))]);
    assert.equal(stdout, `${size} ${size}`, `the ${size}x${size} icon`);
  }
});

test('desktop-file-validate and appstreamcli accept the menu entry and the metainfo', async () => {
  const { stdout, stderr } = await runChecked('desktop-file-validate', [path.join(root, DESKTOP_ENTRY)]);
  assert.equal(stdout + stderr, '', 'no errors, warnings or hints about the menu entry');
  // The tree check also finds the desktop entry the metainfo launches.
  await runChecked('appstreamcli', ['validate-tree', '--no-net', root]);
});

test('the menu entry starts the packaged program, shows the packaged icon and sits in Office', async () => {
  assert.equal(entryValue('Categories'), 'Office;');
  assert.equal(entryValue('Exec'), path.basename(PROGRAM), 'the program, found on PATH, without arguments');
  for (const size of ICON_SIZES) {
    await fs.access(path.join(root, iconFile(size, entryValue('Icon'))));
  }
  // Started as the menu starts it, the entry's command looked up on PATH, the program
  // reports its first page loaded and ends.
  const home = await makeTemporaryHome();
  try {
    const env = {
      ...process.env,
      ...home.env,
      PATH: `${path.join(root, 'usr/bin')}:${process.env.PATH}`,
      BELMORA_REPORT_LOAD_FINISHED: 'exit',
    };
    const { stdout } = await runChecked(entryValue('Exec'), [], { env, timeout: 60000 });
    assert.equal(stdout, 'load-finished\n');
  } finally {
    await home.remove();
  }
});

test('lintian finds no error in the package', async (t) => {
  const { stdout } = await runChecked('lintian', ['--fail-on', 'error', packageFile]);
  assert.doesNotMatch(stdout, /^E: /m);
  for (const line of stdout.split('\n').filter(Boolean)) t.diagnostic(line);
});

test('the readme the start page points to is Japanese text naming the program, its data folder and its package', async () => {
  const bytes = await fs.readFile(path.join(root, DOCS, 'readme.txt'));
  const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  assert.match(text, /[\p{Script=Hiragana}\p{Script=Han}]/u);
  for (const [fact, words] of [
    ['the command that starts the program', `\n    ${path.basename(PROGRAM)}\n`],
    ['the data folder the program uses', `~/.local/share/${APPLICATION_ID}`],
    ['the removal of this package', `sudo apt remove ${PACKAGE_NAME}`],
  ]) {
    assert.ok(text.includes(words), `${fact}: ${words.trim()}`);
  }
});

test("the packaged program shows the start page in a window of the menu entry's class", async (t) => {
  const home = await makeTemporaryHome();
  const session = await startSession({ env: home.env, binary: path.join(root, PROGRAM) });
  t.after(async () => {
    await session.stop();
    await home.remove();
  });
  const note = await session.waitFor(() => session.executeScript('return document.querySelector(".note")?.textContent ?? null'), {
    description: 'the start page',
  });
  assert.match(note, /同梱の readme\.txt/);
  assert.equal(await session.title(), WINDOW_TITLE);

  const window = await waitFor('the window', () => findWindow(WINDOW_TITLE));
  const { stdout } = await run('xprop', ['-id', window.id, 'WM_CLASS']);
  const [, instanceName, windowClass] = stdout.match(/= "([^"]*)", "([^"]*)"/) ?? [];
  assert.equal(windowClass, entryValue('StartupWMClass'), stdout);
  assert.equal(instanceName, APPLICATION_ID, 'the program name, which Wayland takes as the app id');
  await session.deleteSession();
});
