/*
 * The program's own backups of the store. The desktop program keeps them in its profile's
 * backups folder and talks with the pages through the script message channel
 * "belmoraBackup": the pages build a backup's file (the data file of DataFile) and hand
 * it over, list the backups and ask for one by its listed name; they never name a path.
 * A backup is written on each day the program is used, once its first page has shown
 * and the store holds documents (runDaily); when the window is closed after changes no
 * backup holds (beforeClose, which the program calls within its close bound), or at the
 * next start when that could not be done; and before an import replaces the store (the
 * data page). The start page, the home page and the data page load this script; on any
 * other page the program loads it as the window closes (see Closing::scriptOf). The data
 * file's script (data-file.js) is loaded only when a backup is written, after the first
 * page has shown: it costs the pages' start-up nothing. In a browser there is no program:
 * available() is false and nothing here is used.
 * Publishes `Backups`.
 */
(function (global) {
  'use strict';

  const FAILURE_PREFIX = 'バックアップを保存できませんでした: ';

  function channel() {
    const handlers = global.webkit && global.webkit.messageHandlers;
    return handlers && handlers.belmoraBackup ? handlers.belmoraBackup : null;
  }

  const available = () => channel() !== null;
  const messageOf = (error) => (error && error.message ? error.message : String(error));

  async function ask(request) {
    const answer = await channel().postMessage(request);
    if (!answer || typeof answer.outcome !== 'string') throw new Error('プログラムから答えがありませんでした。');
    return answer;
  }

  // { dailyDue, startOfRun, failure }: startOfRun is true for the first page of a run.
  const state = () => ask({ request: 'state' });
  // { failure, backups: [{ name, kind, time, size, documents, readable }] }, newest first.
  const list = () => ask({ request: 'list' });

  let dataFileLoading = null;

  // DataFile, its script loaded first where the page has not loaded it.
  function dataFile() {
    if (global.DataFile) return Promise.resolve(global.DataFile);
    if (!dataFileLoading) {
      dataFileLoading = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'data-file.js' + (global.APP_VERSION ? '?v=' + encodeURIComponent(global.APP_VERSION) : '');
        script.onload = () => resolve(global.DataFile);
        script.onerror = () => {
          dataFileLoading = null;
          reject(new Error('data-file.js を読み込めませんでした'));
        };
        document.head.appendChild(script);
      });
    }
    return dataFileLoading;
  }

  // Writes a backup of the store as it is now; `kind` 'daily', 'close' or 'import'.
  // Answers { outcome: 'saved', name }, 'skipped' (today's daily backup exists, or another
  // is being written), 'failed' { message }, or 'empty' when the store holds no documents
  // (nothing is written). Once saved, the changes it holds are no longer due a backup.
  // The page gives the program the file's blob address, which the program downloads (a
  // page's message carries text only, and far slower). The page never starts the download
  // itself: a link's download begun while the user leaves the page cancels the leaving.
  // `onProgress` hears how many of the store's rows are written out, of how many.
  async function write(kind, { onProgress = null } = {}) {
    const begun = await ask({ request: 'begin', kind });
    if (begun.outcome !== 'ready') return begun;
    let file;
    try {
      file = await (await dataFile()).buildBlob(new Date(), { onProgress });
    } catch (error) {
      console.error('バックアップのためにデータを読めませんでした', error);
      await ask({ request: 'abandon' }).catch(() => {});
      return { outcome: 'failed', message: 'このPCのデータを読めませんでした（' + messageOf(error) + '）' };
    }
    if (file.counts.total === 0) {
      await ask({ request: 'abandon' });
      if (file.changeMark !== null) await global.LocalDb.clearChangeMark(file.changeMark);
      return { outcome: 'empty' };
    }
    const address = URL.createObjectURL(file.blob);
    let written;
    try {
      // The engine tells its network process of the address on the page's own way there,
      // which the program's download could overtake: the page's own request for it,
      // answered, shows that the address has arrived.
      const response = await fetch(address);
      await response.body.cancel();
      written = await ask({ request: 'finish', name: begun.name, address });
    } finally {
      URL.revokeObjectURL(address);
    }
    if (written.outcome === 'saved' && file.changeMark !== null) await global.LocalDb.clearChangeMark(file.changeMark);
    return written;
  }

  // The text of the listed backup `name`; throws with the program's reason.
  async function read(name) {
    const answer = await ask({ request: 'read', name });
    if (answer.outcome !== 'ready') throw new Error(answer.message || 'バックアップを読めませんでした。');
    return answer.text;
  }

  const openFolder = () => ask({ request: 'open-folder' });

  // Resolves once the page has loaded, painted and gone idle: the backup waits for the
  // page, and for the first moment that the user's input leaves free.
  function afterFirstPaint() {
    return new Promise((resolve) => {
      const idle = () =>
        global.requestIdleCallback ? global.requestIdleCallback(resolve, { timeout: 2000 }) : global.setTimeout(resolve, 0);
      const later = () => global.requestAnimationFrame(() => global.setTimeout(idle, 0));
      if (document.readyState === 'complete') later();
      else global.addEventListener('load', later, { once: true });
    });
  }

  // The day's backup, when there is none yet; at the start of a run also the last run's
  // changes that no backup holds (its close could not write them). Resolves with why
  // backups fail (the program's last failure, or this one's), or '' when they do not.
  // The run of the page is kept as Backups.daily.
  function runDaily() {
    api.daily = dailyBackup();
    return api.daily;
  }

  async function dailyBackup() {
    if (!available()) return '';
    try {
      await afterFirstPaint();
      const current = await state();
      let kind = current.dailyDue ? 'daily' : null;
      if (!kind && current.startOfRun && (await global.LocalDb.changeMark()) !== null) kind = 'close';
      if (!kind) return current.failure;
      const written = await write(kind);
      if (written.outcome === 'failed') return written.message;
      return written.outcome === 'saved' ? '' : current.failure;
    } catch (error) {
      console.error('毎日のバックアップを保存できませんでした', error);
      return messageOf(error);
    }
  }

  // Called by the program as the window closes: the changes no backup holds are written
  // into a closing backup, after the page's own daily backup, if one is running. Resolves
  // with the outcome ('none' when nothing was due); the program waits within its bound.
  async function beforeClose() {
    if (!available()) return 'none';
    try {
      if (api.daily) await api.daily;
      if ((await global.LocalDb.changeMark()) === null) return 'none';
      return (await write('close')).outcome;
    } catch (error) {
      console.error('終了時のバックアップを保存できませんでした', error);
      return 'failed';
    }
  }

  // The home page's notice while backups fail: a short line pointing to the data page.
  function noticeOnFailure(notice) {
    return runDaily().then((failure) => {
      notice.hidden = !failure;
      return failure;
    });
  }

  const api = { FAILURE_PREFIX, available, state, list, write, read, openFolder, runDaily, beforeClose, noticeOnFailure, daily: null };
  global.Backups = api;
})(window);
