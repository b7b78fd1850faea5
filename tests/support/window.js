// Steps of a user in the real window, on top of the WebDriver session: open a page,
// wait for an element, click, type, read, answer dialogs, read the store.
import { waitFor } from './desktop.js';
import { STORE_DATABASE, storedDocuments, storedMeta } from './store.js';
import { startSession } from './webdriver.js';

export const APP = 'belmora://app/';

export function windowUser(session) {
  // Runs the self-contained function `fn` of the store helpers in the page and answers
  // the value it resolves with, passed through JSON.
  const inPage = async (fn, ...args) => {
    const answer = await session.executeAsyncScript(`const done = arguments[arguments.length - 1];
      (${fn})(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ value: JSON.parse(JSON.stringify(value ?? null)) }), (error) => done({ error: String(error) }));`, args);
    if (answer.error) throw new Error(`the store could not be read: ${answer.error}`);
    return answer.value;
  };
  const find = (css) => session.waitFor(() => session.findElement(css).catch(() => null), { description: css, timeoutMs: 20000 });
  const user = {
    session,
    async open(path) {
      await user.backupDone();
      await session.navigate(APP + path);
      await user.ready();
    },
    ready: () => session.waitFor(() => session.executeScript('return document.readyState === "complete"'), { description: 'the page to load' }),
    async waitFor(script, args = [], description = script) {
      return session.waitFor(() => session.executeScript(`return (${script})`, args), { description, timeoutMs: 20000 });
    },
    // Waits until the page shows the text, as visible text or in a field (or a dialog
    // opens instead, which the caller then finds).
    shows: (text) => session.waitFor(() => session.executeScript(`const wanted = arguments[0];
      return Boolean(document.body && document.body.innerText.includes(wanted))
        || [...document.querySelectorAll('input, textarea')].some((field) => field.value.includes(wanted));`, [text])
      .catch((error) => (error.error === 'unexpected alert open' ? true : Promise.reject(error))),
    { description: `the page to show ${text}`, timeoutMs: 20000 }),
    async waitForUrl(pattern) {
      await session.waitFor(async () => pattern.test(await session.currentUrl()), { description: `an address like ${pattern}`, timeoutMs: 20000 });
      await user.ready();
    },
    // The home menu once it has drawn what it draws after the sample is written (the mode
    // line, and the guides panel or the line that brings it back), which moves the menu's
    // entries down: a click aimed at an entry before then lands on what took its place,
    // such as the panel's "今後表示しない".
    async waitForHome() {
      await user.waitForUrl(/home\.html/);
      await user.waitFor("document.getElementById('user-email').textContent !== ''", [], 'the home menu to show its mode line');
      await user.backupDone();
    },
    // Resolves once the page's daily backup (the start page's and the home menu's) has run,
    // written or found not due: a backup hands its file over as a download, and a download
    // that begins while the page is being left cancels the leaving, so that the next page
    // never comes. Whatever leaves such a page waits for it first.
    backupDone: () => session.executeAsyncScript(`const done = arguments[arguments.length - 1];
      Promise.resolve(window.Backups && Backups.daily).then(() => done(true), () => done(true));`),
    // From the start page's button to the home menu.
    async start() {
      await user.backupDone();
      await user.click('#start-btn');
      await user.waitForHome();
    },
    // A row of a long list is laid out only once it is in view, a moment after the page
    // shows: until then the driver finds it not interactable, and the click is tried again.
    async click(css) {
      await session.waitFor(async () => {
        try {
          await session.click(await find(css));
          return true;
        } catch (error) {
          if (error.error === 'element not interactable') return null;
          throw error;
        }
      }, { description: `${css} to take a click`, timeoutMs: 20000 });
    },
    async type(css, text) {
      await session.sendKeys(await find(css), text);
    },
    // Replaces an input's value through script and tells the page, as a choice in a control would.
    async set(css, value) {
      await find(css);
      await session.executeScript(`const node = document.querySelector(arguments[0]); node.value = arguments[1];
        node.dispatchEvent(new Event('input', { bubbles: true })); node.dispatchEvent(new Event('change', { bubbles: true }));`, [css, value]);
    },
    text: (css) => session.executeScript('const node = document.querySelector(arguments[0]); return node ? node.textContent : null', [css]),
    value: (css) => session.executeScript('const node = document.querySelector(arguments[0]); return node ? node.value : null', [css]),
    // The text of the next dialog, once it is open; `answer` accepts or dismisses it.
    async dialog(answer = 'accept') {
      const text = await waitFor('a dialog', () => session.alertText().catch((error) => (error.error === 'no such alert' ? null : Promise.reject(error))),
        { timeoutMs: 20000 });
      if (answer === 'accept') await session.acceptAlert();
      else await session.dismissAlert();
      return text;
    },
    async noDialog() {
      return session.alertText().then(() => false, (error) => error.error === 'no such alert');
    },
    // Writes { path: data } documents through the page's store (plain sets).
    async writeDocs(docs) {
      const outcome = await session.executeAsyncScript(`const [entries, done] = arguments;
        const db = firebase.firestore();
        Promise.all(entries.map(([path, data]) => db.doc(path).set(data))).then(() => done('written'), (error) => done(String(error)));`,
      [Object.entries(docs)]);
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
