// The real desktop program driven through WebKitWebDriver: the session gets the
// program's own window on the start page, scripts, screenshots and navigation work in it,
// its storage outlives the program, and deleting the session ends it. Two harness checks
// (named so) prove the test's WebDriver client on a form and dialogs the test makes
// itself: they check the driver and the client the other tests rely on, not the program.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { WINDOW_TITLE, findWindow, run, temporaryHome, waitFor } from '../support/desktop.js';
import { trialBinary } from '../support/paths.js';
import { WebDriverError, startSession } from '../support/webdriver.js';

const START_URL = 'belmora://app/index.html';

// A fresh temporary profile for the body, removed when the test ends with every session left open.
async function withHome(t, body) {
  const home = await temporaryHome(t);
  const open = async (options = {}) => {
    const session = await startSession({ env: home.env, ...options });
    home.atEnd(() => session.stop());
    return session;
  };
  await body({ home, open });
}

// The program started in a shell that writes its exit status into the file.
async function writeStatusRecorder(folder) {
  const statusFile = path.join(folder, 'exit-status');
  const script = path.join(folder, 'belmora-trial-with-status');
  await fs.writeFile(
    script,
    [
      '#!/bin/sh',
      `"${trialBinary}" "$@" &`,
      'program=$!',
      'trap \'kill -TERM "$program"\' TERM',
      'wait "$program"; status=$?',
      'if kill -0 "$program" 2>/dev/null; then wait "$program"; status=$?; fi',
      `echo "$status" > "${statusFile}"`,
      '',
    ].join('\n'),
    { mode: 0o755 },
  );
  return { script, statusFile };
}

test('the session opens on the start page of the window, for scripts, screenshots and navigation', async (t) => {
  await withHome(t, async ({ home, open }) => {
    const session = await open();
    assert.equal(await session.currentUrl(), START_URL);
    assert.equal(await session.title(), WINDOW_TITLE);
    assert.equal(await session.executeScript('return getComputedStyle(document.body).backgroundColor'), 'rgb(236, 239, 241)');
    assert.equal(await session.executeScript('return arguments[0] + arguments[1].length', [40, [1, 2]]), 42);

    const viewport = await session.executeScript('return [innerWidth, innerHeight]');
    const shot = path.join(home.root, 'viewport.png');
    // The screenshot shows the page once it has painted its latest frame.
    await session.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    await fs.writeFile(shot, await session.screenshot());
    const { stdout } = await run('convert', [shot, '-format', '%m %w %h %[hex:p{2,2}]', 'info:']);
    const [format, width, height, corner] = stdout.trim().split(' ');
    assert.equal(format, 'PNG');
    assert.deepEqual([Number(width), Number(height)], viewport);
    assert.equal(corner.slice(0, 6).toUpperCase(), 'ECEFF1', `top-left pixel of ${shot}`);

    await session.navigate(`${START_URL}?visit=2`);
    assert.equal(await session.currentUrl(), `${START_URL}?visit=2`);
    assert.equal(await session.executeScript('return location.search'), '?visit=2');

    await assert.rejects(session.executeScript('return notDefinedAnywhere()'), (error) => {
      assert.ok(error instanceof WebDriverError);
      assert.equal(error.error, 'javascript error');
      assert.match(error.message, /POST \/session\/.*\/execute\/sync failed: javascript error: .*notDefinedAnywhere/);
      return true;
    });
    await assert.rejects(session.findElement('#no-such-element-here'), { error: 'no such element' });
  });
});

test('harness check: the WebDriver client finds, types into, clicks and reads elements of a form the test adds', async (t) => {
  await withHome(t, async ({ open }) => {
    const session = await open();
    // A small form of its own on top of the page, so that the page's content does not matter.
    await session.executeScript(`
      const form = document.createElement('div');
      form.style.cssText = 'position: fixed; top: 8px; left: 8px; z-index: 10000; background: #fff';
      form.innerHTML = '<input id="wd-name"><button id="wd-copy" type="button">copy</button><output id="wd-out"></output>';
      document.body.append(form);
      form.querySelector('#wd-copy').addEventListener('click', () => {
        form.querySelector('#wd-out').textContent = 'copied: ' + form.querySelector('#wd-name').value;
      });`);
    const input = await session.findElement('#wd-name');
    const button = await session.findElement('#wd-copy');
    const output = await session.findElement('#wd-out');
    assert.notEqual(input, button);
    await session.sendKeys(input, '電気 check');
    assert.equal(await session.elementText(output), '');
    await session.click(button);
    assert.equal(await session.elementText(output), 'copied: 電気 check');
  });
});

test('harness check: the WebDriver client reads, accepts and dismisses dialogs the test raises', async (t) => {
  await withHome(t, async ({ open }) => {
    const session = await open();
    const openDialogText = () =>
      session.waitFor(() => session.alertText().catch((error) => (error.error === 'no such alert' ? null : Promise.reject(error))), {
        description: 'a dialog to open',
      });

    await session.executeScript("setTimeout(() => alert('x'), 0)");
    assert.equal(await openDialogText(), 'x');
    await session.acceptAlert();
    await assert.rejects(session.alertText(), { error: 'no such alert' });

    await session.executeScript("setTimeout(() => { window.answer = confirm('続けますか'); }, 0)");
    assert.equal(await openDialogText(), '続けますか');
    await session.dismissAlert();
    assert.equal(await session.executeScript('return window.answer'), false);

    await session.executeScript("setTimeout(() => { window.answer = confirm('保存しますか'); }, 0)");
    assert.equal(await openDialogText(), '保存しますか');
    await session.acceptAlert();
    assert.equal(await session.executeScript('return window.answer'), true);
  });
});

test('deleting the session closes the window and ends the program with status 0', async (t) => {
  await withHome(t, async ({ home, open }) => {
    const recorder = await writeStatusRecorder(home.root);
    const session = await open({ binary: recorder.script });
    const window = await waitFor('the main window', () => findWindow(WINDOW_TITLE));
    assert.deepEqual([window.width, window.height], [1100, 760]);
    await session.deleteSession();
    const status = await waitFor('the program to end', () => fs.readFile(recorder.statusFile, 'utf8').catch(() => null));
    assert.equal(status.trim(), '0');
    assert.equal(await findWindow(WINDOW_TITLE), null);
  });
});

test('local storage and IndexedDB written in one run are there in the next run', async (t) => {
  await withHome(t, async ({ open }) => {
    const token = randomUUID();
    const database = 'webdriver-persistence-test';

    const first = await open();
    await first.executeScript('localStorage.setItem("webdriver-token", arguments[0])', [token]);
    const stored = await first.executeAsyncScript(
      `
      const [name, token, done] = arguments;
      const request = indexedDB.open(name, 1);
      request.onupgradeneeded = () => request.result.createObjectStore('entries');
      request.onerror = () => done('open failed: ' + request.error);
      request.onsuccess = () => {
        const transaction = request.result.transaction('entries', 'readwrite');
        transaction.objectStore('entries').put({ token }, 'probe');
        transaction.oncomplete = () => { request.result.close(); done('stored'); };
        transaction.onerror = () => done('write failed: ' + transaction.error);
      };`,
      [database, token],
    );
    assert.equal(stored, 'stored');
    await first.deleteSession();
    await first.stop();

    const second = await open();
    assert.equal(await second.executeScript('return localStorage.getItem("webdriver-token")'), token);
    const found = await second.executeAsyncScript(
      `
      const [name, done] = arguments;
      const request = indexedDB.open(name);
      request.onupgradeneeded = () => { request.transaction.abort(); done('the database was missing'); };
      request.onerror = () => done('open failed: ' + request.error);
      request.onsuccess = () => {
        const read = request.result.transaction('entries').objectStore('entries').get('probe');
        read.onsuccess = () => { request.result.close(); done(read.result); };
        read.onerror = () => done('read failed: ' + read.error);
      };`,
      [database],
    );
    assert.deepEqual(found, { token });
  });
});
