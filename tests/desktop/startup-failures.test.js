// How the program fails at start-up: a profile folder it cannot write ends with one line
// and status 101 before any window opens, and such failures also show an error dialog
// unless BELMORA_NO_ERROR_DIALOG is set (as in every other test).
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { PROFILE_FOLDER_NAME, WINDOW_TITLE, findWindow, launchTrial, temporaryHome, waitFor } from '../support/desktop.js';

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The tests run as root, for whom permission bits stop no write: the profile folder is
// made a link to a sysfs folder instead, where no one can create a file.
for (const [name, variable] of [
  ['data', 'XDG_DATA_HOME'],
  ['cache', 'XDG_CACHE_HOME'],
]) {
  test(`a ${name} folder that takes no new files ends with one line and status 101`, async (t) => {
    const home = await temporaryHome(t);
    const folder = path.join(home.env[variable], PROFILE_FOLDER_NAME);
    home.atEnd(() => fs.unlink(folder).catch(() => {}));
    await fs.mkdir(home.env[variable], { recursive: true });
    await fs.symlink('/sys', folder);
    const trial = launchTrial(home.env);
    assert.equal((await trial.exited).code, 101, trial.output);
    assert.match(
      trial.output,
      new RegExp(`^belmora-trial: failed to build the configuration: cannot write in the folder ${escapeRegExp(folder)}: [^\\n]+\\n$`),
    );
  });
}

test("a start-up failure also shows an error dialog titled with the program's name, which SIGTERM closes", async (t) => {
  const home = await temporaryHome(t);
  const trial = launchTrial({ ...home.env, XDG_DATA_HOME: '/dev/null/data', BELMORA_NO_ERROR_DIALOG: undefined });
  home.atEnd(() => trial.kill('SIGKILL'));
  await waitFor('the error dialog', () => findWindow(WINDOW_TITLE));
  assert.match(
    trial.output,
    /^belmora-trial: failed to build the configuration: .*\/dev\/null\/data.*\n$/,
    'the line is written before the dialog opens',
  );
  trial.kill('SIGTERM');
  assert.deepEqual(await trial.exited, { code: 101, signal: null });
  assert.equal(await findWindow(WINDOW_TITLE), null);
});
