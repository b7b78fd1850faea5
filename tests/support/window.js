// Steps of a user in the real window, on top of the WebDriver session: open a page,
// wait for an element, click, type, read, answer dialogs, read the store.
import fs from 'node:fs/promises';
import path from 'node:path';
import { waitFor } from './desktop.js';
import { outputFolder } from './paths.js';
import { STORE_DATABASE, storedDocuments, storedMeta } from './store.js';
import { KEYS, startSession } from './webdriver.js';

export const APP = 'belmora://app/';

// The program's open dialog: the id of its message (unique to it), its message and the
// answer that accepts it.
const OPEN_DIALOG = `const dialog = document.querySelector('dialog.app-dialog[open]');
  if (!dialog) return null;
  const message = dialog.querySelector('.app-dialog-message');
  const answers = Array.from(dialog.querySelectorAll('.app-dialog-buttons button'), (button) => button.dataset.choice);
  const accepting = answers.filter((answer) => answer !== 'cancel');
  return { id: message.id, message: message.textContent, accept: accepting[accepting.length - 1] || answers[0] };`;

export function windowUser(session) {
  // Runs the self-contained function `fn` of the store helpers in the page and answers
  // the value it resolves with, passed through JSON.
  const inPage = async (fn, ...args) => {
    const answer = await session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
      (${fn})(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ value: JSON.parse(JSON.stringify(value ?? null)) }), (error) => done({ error: String(error) }));`,
      args,
    );
    if (answer.error) throw new Error(`the store could not be read: ${answer.error}`);
    return answer.value;
  };
  const find = (css) => session.waitFor(() => session.findElement(css).catch(() => null), { description: css, timeoutMs: 20000 });
  const user = {
    session,
    async open(path) {
      await session.navigate(APP + path);
      await user.ready();
    },
    ready: () =>
      session.waitFor(() => session.executeScript('return document.readyState === "complete"'), { description: 'the page to load' }),
    async waitFor(script, args = [], description = script) {
      return session.waitFor(() => session.executeScript(`return (${script})`, args), { description, timeoutMs: 20000 });
    },
    // Waits until the page shows the text, as visible text or in a field (or a dialog
    // opens instead, which the caller then finds).
    shows: (text) =>
      session.waitFor(
        () =>
          session
            .executeScript(
              `const wanted = arguments[0];
      return Boolean(document.body && document.body.innerText.includes(wanted))
        || [...document.querySelectorAll('input, textarea')].some((field) => field.value.includes(wanted));`,
              [text],
            )
            .catch((error) => (error.error === 'unexpected alert open' ? true : Promise.reject(error))),
        { description: `the page to show ${text}`, timeoutMs: 20000 },
      ),
    async waitForUrl(pattern) {
      await session.waitFor(async () => pattern.test(await session.currentUrl()), {
        description: `an address like ${pattern}`,
        timeoutMs: 20000,
      });
      await user.ready();
    },
    // The home menu once it has drawn what it draws after the sample is written (the mode
    // line, and the guides panel or the line that brings it back), which moves the menu's
    // entries down: a click aimed at an entry before then lands on what took its place,
    // such as the panel's "今後表示しない".
    async waitForHome() {
      await user.waitForUrl(/home\.html/);
      await user.waitFor("document.getElementById('user-email').textContent !== ''", [], 'the home menu to show its mode line');
    },
    // From the start page's button to the home menu.
    async start() {
      await user.click('#start-btn');
      await user.waitForHome();
    },
    // A row of a long list is laid out only once it is in view, a moment after the page
    // shows: until then the driver finds it not interactable, and the click is tried again.
    async click(css) {
      await session.waitFor(
        async () => {
          try {
            await session.click(await find(css));
            return true;
          } catch (error) {
            if (error.error === 'element not interactable') return null;
            throw error;
          }
        },
        { description: `${css} to take a click`, timeoutMs: 20000 },
      );
    },
    async type(css, text) {
      await session.sendKeys(await find(css), text);
    },
    // Replaces an input's value through script and tells the page, as a choice in a control would.
    async set(css, value) {
      await find(css);
      await session.executeScript(
        `const node = document.querySelector(arguments[0]); node.value = arguments[1];
        node.dispatchEvent(new Event('input', { bubbles: true })); node.dispatchEvent(new Event('change', { bubbles: true }));`,
        [css, value],
      );
    },
    text: (css) => session.executeScript('const node = document.querySelector(arguments[0]); return node ? node.textContent : null', [css]),
    value: (css) => session.executeScript('const node = document.querySelector(arguments[0]); return node ? node.value : null', [css]),
    // The message of the program's next dialog (AppDialog), once it is open, after which
    // `answer` accepts it (a click on its last answer that is not キャンセル, or its only
    // one) or dismisses it (Esc). The engine's own dialog must never be what opens.
    async dialog(answer = 'accept') {
      const shown = await waitFor(
        "the program's dialog",
        async () => {
          await user.noEngineDialog();
          return session.executeScript(OPEN_DIALOG);
        },
        { timeoutMs: 20000 },
      );
      // An answer that closes the window (the close question) leaves no page to ask, and
      // the driver may fail the click it was answered with.
      const windowClosed = async (error) => {
        const gone = (failure) => ['no such window', 'invalid session id'].includes(failure.error);
        if (gone(error) || (await session.currentUrl().then(() => false, gone))) return;
        throw error;
      };
      if (answer === 'accept')
        await user.click(`dialog.app-dialog[open] .app-dialog-buttons button[data-choice="${shown.accept}"]`).catch(windowClosed);
      else await session.pressKeys([KEYS.ESCAPE]);
      await user.waitFor(`!document.getElementById(${JSON.stringify(shown.id)})`, [], 'the dialog to close').catch(windowClosed);
      return shown.message;
    },
    // The program's dialog, once it is open, as { title, heading, message, buttons:
    // [label], focused (the label of the answer Enter gives) }.
    dialogLook: () =>
      waitFor(
        "the program's dialog",
        async () => {
          await user.noEngineDialog();
          return session.executeScript(`const dialog = document.querySelector('dialog.app-dialog[open]');
        if (!dialog) return null;
        const text = (css) => { const node = dialog.querySelector(css); return node && !node.hidden ? node.textContent : null; };
        return { title: text('.app-dialog-title'), heading: text('.app-dialog-heading'), message: text('.app-dialog-message'),
          buttons: Array.from(dialog.querySelectorAll('.app-dialog-buttons button'), (button) => button.textContent),
          focused: dialog.contains(document.activeElement) ? document.activeElement.textContent : null };`);
        },
        { timeoutMs: 20000 },
      ),
    // Fails when the engine's own script dialog is open.
    async noEngineDialog() {
      const text = await session.alertText().catch((error) => (error.error === 'no such alert' ? null : Promise.reject(error)));
      if (text !== null) throw new Error(`the engine's own dialog opened: ${text}`);
    },
    // Whether no dialog is open, neither the engine's nor the program's.
    async noDialog() {
      const engine = await session.alertText().then(
        () => true,
        (error) => (error.error === 'no such alert' ? false : Promise.reject(error)),
      );
      return !engine && (await session.executeScript("return document.querySelector('dialog.app-dialog[open]') === null"));
    },
    // Writes { path: data } documents through the page's store (plain sets).
    async writeDocs(docs) {
      const outcome = await session.executeAsyncScript(
        `const [entries, done] = arguments;
        const db = firebase.firestore();
        Promise.all(entries.map(([path, data]) => db.doc(path).set(data))).then(() => done('written'), (error) => done(String(error)));`,
        [Object.entries(docs)],
      );
      if (outcome !== 'written') throw new Error(`the documents could not be written: ${outcome}`);
    },
    // Every stored document as { path: data } (dates as ISO texts).
    readStore: () => inPage(storedDocuments, STORE_DATABASE),
    // The value of the store's metadata row `key`, or null.
    readMeta: (key) => inPage(storedMeta, STORE_DATABASE, key),
  };
  return user;
}

// The program started in the temporary `home` (with `env` added to its settings) and
// taken past the start page to the home menu; the session ends with the home.
export async function startAtHome(home, env = {}) {
  const session = await startSession({ env: { ...home.env, ...env } });
  home.atEnd(() => session.stop());
  const user = windowUser(session);
  await user.ready();
  await user.start();
  return { session, user };
}

// The program started in the temporary `home` saving its PDF files into a folder of the
// home (BELMORA_SAVE_PDF_TO) without asking; the session ends with the home.
export async function startSavingPdfs(home) {
  const folder = path.join(home.root, 'pdf');
  await fs.mkdir(folder);
  const session = await startSession({ env: { ...home.env, BELMORA_SAVE_PDF_TO: folder } });
  home.atEnd(() => session.stop());
  return { session, user: windowUser(session), folder };
}

// Saves the report at `address` as a PDF file through its "PDFで保存" button, the window
// saving into `folder` (BELMORA_SAVE_PDF_TO), and moves the file into the test output
// folder under `name`; answers its path there.
export async function savedReportPdf(user, folder, address, name) {
  await user.open(address);
  await user.waitFor("document.getElementById('report-photo-pages').dataset.state === 'ready'");
  await user.click('#pdf-save-btn');
  await user.waitFor(
    "(() => { const s = document.getElementById('pdf-status'); return !s.hidden && !/保存しています/.test(s.textContent); })()",
  );
  const [file] = await fs.readdir(folder);
  await fs.mkdir(outputFolder, { recursive: true });
  const kept = path.join(outputFolder, name);
  await fs.copyFile(path.join(folder, file), kept);
  await fs.rm(path.join(folder, file));
  return kept;
}
