/*
 * Report sheets saved as PDF files by the desktop program, shared by the single report
 * and the month's batch print. The page asks the program, through its script message
 * channel "belmoraPdf", to save the report or reports it shows; the program asks the
 * user where, names the files after each report's month, company and site, and writes
 * the page as printed into each. The page never names a path or a file: it sends what
 * the files are named after and, before each file, shows that report alone for
 * printing. Where the channel is missing (an ordinary browser) the pages print instead.
 * Publishes `ReportPdf`.
 */
(function (global) {
  'use strict';

  const CHANNEL = 'belmoraPdf';
  const NO_ANSWER = 'プログラムから応答がありません。';
  // The existing files a question lists by name; the rest are counted.
  const LISTED_FILES = 5;

  const TEXT = Object.freeze({
    saving: 'PDFを保存しています…',
    cancelled: 'PDFの保存を中止しました。',
    failed: (message) => 'PDFを保存できませんでした: ' + message,
    saved: (path) => '保存しました: ' + path,
    progress: (saved, total) => saved + ' / ' + total + ' 件を保存しました',
    interrupted: (label, file) => label + 'の報告書の保存中に表示が止まりました。この報告書のPDFは保存されていません（' + file + '）。',
    savedBefore: (saved, total) => total + '件中' + saved + '件は保存しました。',
    saveAgain: 'もう一度保存してください。',
  });

  function channel() {
    const handlers = global.webkit && global.webkit.messageHandlers;
    return handlers && handlers[CHANNEL] ? handlers[CHANNEL] : null;
  }

  // Whether the program can save files for the page (the desktop window).
  const canSave = () => channel() !== null;

  const textOf = (value) => (typeof value === 'string' ? value : '');
  const listOf = (value) => (Array.isArray(value) ? value : []);

  // One request to the program, answered with { outcome, ... }; a request the program
  // could not take counts as failed.
  function ask(request) {
    let sent;
    try {
      sent = Promise.resolve(channel().postMessage(request));
    } catch (error) {
      sent = Promise.reject(error);
    }
    return sent.then(
      (answer) => (answer && typeof answer.outcome === 'string' ? answer : { outcome: 'failed', message: NO_ANSWER }),
      (error) => ({ outcome: 'failed', message: String(error && error.message ? error.message : error) }),
    );
  }

  // ---- The question when files of the names exist ---------------------------------------

  const EXISTING_CHOICES = [
    { answer: 'overwrite', label: '上書き', kind: 'danger' },
    { answer: 'number', label: '番号を付けて保存', kind: 'primary' },
    { answer: 'stop', label: '中止', kind: 'secondary' },
  ];

  function existingFiles(files) {
    const list = document.createElement('ul');
    list.className = 'pdf-existing-files';
    const item = (text) => Object.assign(document.createElement('li'), { textContent: text });
    files.slice(0, LISTED_FILES).forEach((file) => list.append(item(file)));
    if (files.length > LISTED_FILES) list.append(item('ほか' + (files.length - LISTED_FILES) + '件'));
    return list;
  }

  // Answers 'overwrite', 'number' or 'stop' (also Esc and a click beside the box);
  // numbering, which replaces nothing, has the focus.
  function askAboutExisting(files) {
    return global.AppDialog.ask({
      className: 'pdf-existing-modal',
      heading: '同じ名前のファイルがあります',
      message: '保存先のフォルダに同じ名前のファイルが' + files.length + '件あります。',
      content: [existingFiles(files)],
      buttons: EXISTING_CHOICES,
      focus: 'number',
      cancel: 'stop',
    });
  }

  // ---- Saving --------------------------------------------------------------------------------

  // Each file carries its report's own name as its title, which the print takes from the
  // document's title.
  async function writeAll(ready, { reports, show, onProgress, stopRequested }) {
    const titles = listOf(ready.titles);
    const result = {
      outcome: 'done',
      folder: textOf(ready.folder),
      saved: [],
      failed: [],
      stopped: false,
      numbered: listOf(ready.numbered),
    };
    for (let index = 0; index < reports.length; index += 1) {
      if (stopRequested && stopRequested()) {
        result.stopped = true;
        break;
      }
      if (show) await show(index);
      if (textOf(titles[index])) document.title = titles[index];
      const answer = await ask({ request: 'write', index });
      if (answer.outcome === 'saved') result.saved.push({ index, file: textOf(answer.file), path: textOf(answer.path) });
      else result.failed.push({ index, message: textOf(answer.message) || NO_ANSWER });
      if (onProgress) onProgress(result.saved.length, reports.length);
    }
    return result;
  }

  let running = false;

  // Saves `reports` ([{ month | year, company, site }], what each file is named after): `kind`
  // 'one' asks for a file, 'folder' for a folder. `onStart()` follows once the user has
  // picked the file or folder; before each file `show(index)` makes the page show that
  // report alone for printing; `onProgress(saved, total)` follows each file, and
  // `stopRequested()`, asked before each, ends the saving early. Answers
  // { outcome: 'cancelled' }, { outcome: 'failed', message }, or { outcome: 'done',
  // folder, saved: [{ index, file, path }], failed: [{ index, message }], numbered:
  // [index of a report whose file got a number], stopped }. A report that fails does not
  // stop the others. While a saving runs (`isSaving()`), another answers
  // { outcome: 'busy' } at once and asks the program nothing.
  async function saveReports(request) {
    if (running) return { outcome: 'busy' };
    running = true;
    const title = document.title;
    try {
      return await saveAll(request);
    } finally {
      document.title = title;
      running = false;
    }
  }

  async function saveAll({ kind, reports, onStart, show, onProgress, stopRequested }) {
    // A month's report is named after its month, an annual report after its year.
    const names = reports.map((report) => ({
      ...(report.year === undefined ? { month: textOf(report.month) } : { year: textOf(report.year) }),
      company: textOf(report.company),
      site: textOf(report.site),
    }));
    let ready = await ask({ request: 'begin', kind, reports: names });
    if (ready.outcome !== 'ready') return ready;
    if (onStart) onStart();
    try {
      if (listOf(ready.existing).length > 0) {
        const choice = await askAboutExisting(listOf(ready.existing).map(textOf));
        if (choice === 'stop') return { outcome: 'cancelled' };
        ready = await ask({ request: 'settle', existing: choice });
        if (ready.outcome !== 'ready') return ready;
      }
      return await writeAll(ready, { reports, show, onProgress, stopRequested });
    } finally {
      await ask({ request: 'end' });
    }
  }

  // ---- What the page says afterwards ------------------------------------------------------

  // The line after saving one report: { text, failed }.
  function oneResult(result) {
    if (result.outcome === 'cancelled') return { text: TEXT.cancelled, failed: false };
    if (result.outcome === 'done' && result.saved.length > 0) return { text: TEXT.saved(result.saved[0].path), failed: false };
    const message = result.outcome === 'done' ? (result.failed[0] || {}).message : result.message;
    return { text: TEXT.failed(textOf(message) || NO_ANSWER), failed: true };
  }

  // The line after saving `total` reports into a folder: how many, where, the files that
  // got a number (their name was taken), and each report that failed by `labelOf(index)`
  // with the reason: { text, failed }.
  function batchResult(result, total, labelOf) {
    if (result.outcome !== 'done') return oneResult(result);
    const parts = [
      (result.stopped ? '中止しました: ' : '') +
        TEXT.progress(result.saved.length, total) +
        (result.saved.length > 0 ? '（保存先: ' + result.folder + '）' : ''),
    ];
    const numbered = result.saved.filter(({ index }) => result.numbered.includes(index)).map(({ file }) => file);
    if (numbered.length > 0) parts.push('番号を付けて保存したファイル: ' + numbered.join('、'));
    if (result.failed.length > 0) {
      parts.push('保存できなかった報告書: ' + result.failed.map(({ index, message }) => labelOf(index) + '（' + message + '）').join('、'));
    }
    return { text: parts.join('。'), failed: result.failed.length > 0 };
  }

  // ---- A page's saving, from its button to its line -----------------------------------------

  // A page's line that tells how a saving goes: the text in `node`, shown with `holder`
  // (the node itself, or the box around it), marked as an error where it failed.
  function statusLine(node, holder = node) {
    return {
      node,
      show({ text, failed }) {
        node.textContent = text;
        holder.classList.toggle('is-error', failed);
        holder.hidden = false;
      },
      hide() {
        holder.hidden = true;
      },
    };
  }

  // What a page's "PDFで保存" or "PDFで一括保存" does once it has checked that nothing is
  // being saved: in an ordinary browser, the print dialog; else the saving of `request`
  // (as for saveReports, without onStart), while `setSaving(true)` makes the page's
  // buttons wait. `line` (a statusLine) tells how it went, in the words of
  // `result(answer)` (oneResult, or batchResult for a folder); an earlier saving's line
  // is hidden until this one starts, and the line takes the focus afterwards.
  // `finish()` runs before the buttons come back.
  async function saveFromPage({ request, result, setSaving, line, finish = () => {} }) {
    if (!canSave()) {
      global.print();
      return;
    }
    setSaving(true);
    line.hide();
    try {
      line.show(result(await saveReports({ ...request, onStart: () => line.show({ text: TEXT.saving, failed: false }) })));
    } catch (error) {
      console.error('PDFの保存に失敗しました', error);
      line.show(oneResult({ outcome: 'failed', message: String(error && error.message ? error.message : error) }));
    } finally {
      finish();
      setSaving(false);
    }
    focusResult(line.node);
  }

  // The single report pages' 印刷 and "PDFで保存" (`print-btn`, `pdf-save-btn` and the line
  // `pdf-status`): the sheet named by `fileName()` (none until it is shown), both buttons
  // waiting while it is written, and the line naming a sheet that a stopped display left
  // unsaved.
  function bindReportPage(fileName) {
    const byId = (id) => document.getElementById(id);
    const line = () => statusLine(byId('pdf-status'));
    const setSaving = (saving) => {
      byId('pdf-save-btn').disabled = saving;
      byId('print-btn').disabled = saving;
    };
    byId('print-btn').addEventListener('click', () => global.print());
    byId('pdf-save-btn').addEventListener('click', () => {
      if (canSave() && (!fileName() || running)) return;
      saveFromPage({ request: { kind: 'one', reports: [fileName()] }, result: oneResult, setSaving, line: line() });
    });
    interruptedSaving().then((interrupted) => {
      if (interrupted && !running) line().show(interruptedResult(interrupted));
    });
  }

  // ---- A saving that the window's display ended -------------------------------------------

  // When the page's display stopped during a saving and the window showed the page again,
  // the program kept which report was not saved: { month, company, site, file, saved,
  // total }, answered once; null when there was none (or outside the window).
  async function interruptedSaving() {
    if (!canSave()) return null;
    const answer = await ask({ request: 'interrupted' });
    return answer.outcome === 'interrupted' ? answer : null;
  }

  // The line that says so: { text, failed: true }.
  function interruptedResult(interrupted) {
    const label = (textOf(interrupted.company) + ' ' + textOf(interrupted.site)).trim();
    const parts = [TEXT.interrupted(label, textOf(interrupted.file))];
    if (interrupted.total > 1) parts.push(TEXT.savedBefore(interrupted.saved, interrupted.total));
    parts.push(TEXT.saveAgain);
    return { text: parts.join(''), failed: true };
  }

  // After a saving the focus goes to the line that tells how it went (`status`, a live
  // region), away from the button, so that the next keys neither save nor print again by
  // accident and the next Tab goes on from the message.
  function focusResult(status) {
    status.tabIndex = -1;
    status.focus();
  }

  global.ReportPdf = {
    TEXT,
    canSave,
    isSaving: () => running,
    saveReports,
    saveFromPage,
    bindReportPage,
    statusLine,
    oneResult,
    batchResult,
    focusResult,
    interruptedSaving,
    interruptedResult,
  };
})(window);
