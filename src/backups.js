/*
 * The program's own backups of the store. The desktop program keeps them in its profile's
 * backups folder and talks with the pages through the script message channel
 * "belmoraBackup": the pages build a backup's file (the data file of DataFile) and hand
 * it over, list the backups and ask for one by its listed name; they never name a path.
 * A backup is written on each day the program is used, once its first page has shown
 * and the store holds documents (runDaily), and before an import replaces the store
 * (the data page). In a browser there is no program: available() is false and nothing
 * here is used.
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

  // { dailyDue, failure, backups: [{ name, kind, time, size, documents, readable }] }
  const state = () => ask({ request: 'state' });

  // Writes a backup of the store as it is now; `kind` 'daily' or 'import'. Answers
  // { outcome: 'saved', name }, 'skipped' (today's daily backup exists), 'failed'
  // { message }, or 'empty' when the store holds no documents (nothing is written).
  // The file goes to the program as a download under the name the program gives at the
  // beginning: a page's message carries text only, and far slower.
  async function write(kind) {
    const begun = await ask({ request: 'begin', kind });
    if (begun.outcome !== 'ready') return begun;
    let file;
    try {
      file = await global.DataFile.buildBlob(new Date());
    } catch (error) {
      console.error('バックアップのためにデータを読めませんでした', error);
      await ask({ request: 'abandon' }).catch(() => {});
      return { outcome: 'failed', message: 'このPCのデータを読めませんでした（' + messageOf(error) + '）' };
    }
    if (file.counts.total === 0) {
      await ask({ request: 'abandon' });
      return { outcome: 'empty' };
    }
    const address = URL.createObjectURL(file.blob);
    try {
      global.DataFile.startDownload(address, begun.name);
      return await ask({ request: 'finish', name: begun.name });
    } finally {
      URL.revokeObjectURL(address);
    }
  }

  // The text of the listed backup `name`; throws with the program's reason.
  async function read(name) {
    const answer = await ask({ request: 'read', name });
    if (answer.outcome !== 'ready') throw new Error(answer.message || 'バックアップを読めませんでした。');
    return answer.text;
  }

  const openFolder = () => ask({ request: 'open-folder' });

  // Resolves once the page has loaded and painted: the backup waits for the page.
  function afterFirstPaint() {
    return new Promise((resolve) => {
      const later = () => global.requestAnimationFrame(() => global.setTimeout(resolve, 0));
      if (document.readyState === 'complete') later();
      else global.addEventListener('load', later, { once: true });
    });
  }

  // The day's backup, when there is none yet. Resolves with why backups fail (the
  // program's last failure, or this one's), or '' when they do not. The run of the
  // page is kept as Backups.daily.
  function runDaily() {
    api.daily = dailyBackup();
    return api.daily;
  }

  async function dailyBackup() {
    if (!available()) return '';
    try {
      await afterFirstPaint();
      const current = await state();
      if (!current.dailyDue) return current.failure;
      const written = await write('daily');
      if (written.outcome === 'failed') return written.message;
      return written.outcome === 'saved' ? '' : current.failure;
    } catch (error) {
      console.error('毎日のバックアップを保存できませんでした', error);
      return messageOf(error);
    }
  }

  // The home page's notice while backups fail: a short line pointing to the data page.
  function noticeOnFailure(notice) {
    return runDaily().then((failure) => {
      notice.hidden = !failure;
      return failure;
    });
  }

  const api = { FAILURE_PREFIX, available, state, write, read, openFolder, runDaily, noticeOnFailure, daily: null };
  global.Backups = api;
})(window);
