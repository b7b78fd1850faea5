/*
 * The data page: writes everything the store holds into one file, and replaces
 * everything with the contents of such a file (the file of DataFile), so that an office
 * moves to another PC. In the desktop program it also lists the program's backups and
 * goes back to one of them: the same checked replacement, with the same confirmation.
 * Before any replacement the program keeps a backup of the data it replaces.
 *
 * Publishes `DataTransferPage`. Its `exportFinished({ ok, message, cancelled })` is for
 * the desktop program, which takes over the download the page starts (an <a download>
 * click on a Blob URL) and calls it with the outcome; see that function.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const D = global.DataFile;
  const B = global.Backups;
  // The meta row DemoSeed sets once the sample has been written: an imported office
  // must not get the sample added to it on the next visit of the home page.
  const SAMPLE_WRITTEN_FLAG = 'demoSeeded';
  const pad2 = (number) => String(number).padStart(2, '0');
  const isPlainMap = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
  const messageOf = (error) => (error && error.message ? error.message : String(error));

  // The meta rows to store: the file's, with the sample marked as written.
  function metaWithSampleWritten(meta) {
    return meta.filter((row) => row.key !== SAMPLE_WRITTEN_FLAG).concat({ key: SAMPLE_WRITTEN_FLAG, value: true });
  }

  // ---- The page ---------------------------------------------------------------------------------

  const page = { pick: 0, pending: null, lastExport: null, downloadUrl: null, stopCheck: null, replacing: null };
  const byId = F.byId;

  // The bar under a status line (`prefix` 'export' or 'import') with its counts,
  // "12,000 / 65,301 件"; without a total it only says that work goes on.
  function showProgress(prefix, done, total) {
    const bar = byId(prefix + '-progress-bar');
    const count = byId(prefix + '-progress-count');
    if (Number.isFinite(total) && total > 0) {
      bar.max = total;
      bar.value = Math.min(done, total);
      count.textContent = done.toLocaleString('ja-JP') + ' / ' + total.toLocaleString('ja-JP') + ' 件';
    } else {
      bar.removeAttribute('value');
      count.textContent = '';
    }
    byId(prefix + '-progress').hidden = false;
  }

  const hideProgress = (prefix) => {
    byId(prefix + '-progress').hidden = true;
  };

  // The user's 中止: the check or the replacement under way ended, the store as it was.
  class Stopped extends Error {}
  const STOPPED_TEXT = '読み込みを中止しました。データは変更していません。';

  function showLine(id, message) {
    const line = byId(id);
    line.textContent = message || '';
    line.hidden = !message;
  }

  function formatLocalDateTime(date) {
    return (
      date.getFullYear() +
      '年' +
      (date.getMonth() + 1) +
      '月' +
      date.getDate() +
      '日 ' +
      pad2(date.getHours()) +
      ':' +
      pad2(date.getMinutes())
    );
  }

  async function refreshCurrentCounts() {
    const counts = D.countKinds(await global.LocalDb.documentPaths());
    byId('current-counts').textContent = D.countsText(counts);
    return counts;
  }

  // Hands the file to whoever handles downloads: the browser's download, or the desktop
  // program, which intercepts it and reports back through exportFinished. The address
  // stays valid until the next export, so that a handler reading it later still can.
  function handOver(blob, fileName) {
    if (page.downloadUrl) URL.revokeObjectURL(page.downloadUrl);
    page.downloadUrl = URL.createObjectURL(blob);
    D.startDownload(page.downloadUrl, fileName);
  }

  function exportedText(file) {
    return (
      '書き出しました: ' +
      file.fileName +
      '（' +
      D.countsText(file.counts) +
      '）' +
      (file.skipped > 0 ? '。読み込めない記録 ' + file.skipped + ' 件は書き出していません。' : '')
    );
  }

  async function exportData() {
    const button = byId('export-btn');
    button.disabled = true;
    showLine('export-error', '');
    showLine('export-status', '書き出しています…');
    showProgress('export', 0, null);
    try {
      const file = await D.buildBlob(new Date(), { onProgress: (written, total) => showProgress('export', written, total) });
      handOver(file.blob, file.fileName);
      page.lastExport = file;
      showLine('export-status', exportedText(file));
    } catch (error) {
      console.error('データの書き出しに失敗しました', error);
      showLine('export-status', '');
      showLine('export-error', '書き出しに失敗しました: ' + (error && error.message ? error.message : String(error)));
    } finally {
      hideProgress('export');
      button.disabled = false;
    }
  }

  // Called by the desktop program once the download of the last export has ended:
  //   { ok: true, message }                   saved; message: where (the file's path), optional
  //   { ok: false, cancelled: true }          the user closed the save dialog without saving
  //   { ok: false, message }                  not saved; message: the reason
  // The export line then says so. Answers false when the page has started no export.
  function exportFinished(report) {
    const outcome = isPlainMap(report) ? report : {};
    const message = typeof outcome.message === 'string' ? outcome.message : '';
    if (!page.lastExport) return false;
    if (outcome.ok === true) {
      showLine('export-error', '');
      showLine('export-status', exportedText(page.lastExport) + (message ? '\n保存先: ' + message : ''));
    } else {
      showLine('export-status', '');
      showLine(
        'export-error',
        outcome.cancelled === true
          ? '書き出しを取り消しました。ファイルは保存されていません。'
          : '書き出せませんでした。ファイルは保存されていません。' + (message ? '（' + message + '）' : ''),
      );
    }
    return true;
  }

  function compareRow(label, fileValue, currentValue) {
    const row = document.createElement('tr');
    const head = document.createElement('th');
    head.scope = 'row';
    head.textContent = label;
    row.appendChild(head);
    for (const value of [fileValue, currentValue]) {
      const cell = document.createElement('td');
      cell.textContent = value;
      row.appendChild(cell);
    }
    return row;
  }

  function renderPreview(contents, current, caption) {
    const ofCount = (value) => value + ' 件';
    const rows = [
      ['書き出した日時', formatLocalDateTime(contents.exportedAt), '—'],
      ['書き出した版', contents.programVersion ? 'v' + contents.programVersion : '—', global.APP_VERSION ? 'v' + global.APP_VERSION : '—'],
      ['設置者（企業）', ofCount(contents.counts.companies), ofCount(current.companies)],
      ['事業場', ofCount(contents.counts.sites), ofCount(current.sites)],
      ['設備', ofCount(contents.counts.equipment), ofCount(current.equipment)],
      ['点検記録', ofCount(contents.counts.records), ofCount(current.records)],
      ['文書の合計', ofCount(contents.counts.total), ofCount(current.total)],
    ];
    byId('import-file-name').textContent = caption;
    byId('import-compare-body').replaceChildren(...rows.map((row) => compareRow(...row)));
    byId('import-preview').hidden = false;
  }

  function clearPreview() {
    page.pending = null;
    byId('import-preview').hidden = true;
    byId('import-compare-body').replaceChildren();
  }

  function showImportProblem(error) {
    if (error instanceof Stopped) {
      clearFileChoice();
      showLine('import-error', '');
      showLine('import-status', STOPPED_TEXT);
      return;
    }
    if (!(error instanceof D.FileProblem)) console.error('ファイルを確かめられませんでした', error);
    const reason =
      error instanceof D.FileProblem
        ? error.message
        : 'ファイルを確かめられませんでした（' + (error && error.message ? error.message : String(error)) + '）。';
    showLine('import-status', '');
    showLine('import-error', reason + ' データは変更していません。');
  }

  // A file ({ file }) or a backup ({ backup: its listed name }) read and checked whole in a worker, as
  // DataFile.readFileText, the page answering meanwhile; the bar shows how far the check
  // has gone. The check under way before is ended first; page.stopCheck ends this one.
  function checkInWorker(message) {
    if (page.stopCheck) page.stopCheck();
    return new Promise((resolve, reject) => {
      const worker = new Worker(F.versionedPageUrl('data-file-worker.js'));
      const documents = [];
      const end = (error, contents) => {
        worker.terminate();
        page.stopCheck = null;
        hideProgress('import');
        if (error) reject(error);
        else resolve(contents);
      };
      page.stopCheck = () => end(new Stopped());
      byId('import-abort-btn').disabled = false;
      worker.onmessage = ({ data }) => {
        if (data.kind === 'reading') {
          showProgress('import', 0, null);
        } else if (data.kind === 'documents') {
          for (const entry of data.documents) documents.push(entry);
          showProgress('import', data.checked, data.total);
        } else if (data.kind === 'checked') {
          end(null, { documents, meta: data.meta, exportedAt: data.exportedAt, programVersion: data.programVersion, counts: data.counts });
        } else {
          end(data.kind === 'problem' ? new D.FileProblem(data.message) : new Error(data.message));
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        end(new Error(event.message || 'ファイルを確かめる処理が止まりました'));
      };
      worker.postMessage(message);
    });
  }

  // 中止 while a file is checked or the store replaced.
  function stopImport() {
    if (page.stopCheck) page.stopCheck();
    else if (page.replacing) page.replacing.abort(new Stopped());
  }

  // The chosen file's name beside the button, which stands for the hidden file input.
  function showFileChoice() {
    const file = byId('import-file').files[0];
    byId('import-file-chosen').textContent = file ? file.name : '選ばれていません';
  }

  function clearFileChoice() {
    byId('import-file').value = '';
    showFileChoice();
  }

  // A file chosen (or the choice withdrawn): read and check it whole, then show it next
  // to the stored data. A later choice wins over a check still running.
  async function chooseFile() {
    showFileChoice();
    const pick = page.pick + 1;
    page.pick = pick;
    clearPreview();
    showLine('import-error', '');
    const file = byId('import-file').files[0];
    if (!file) {
      showLine('import-status', 'ファイルの選択を取り消しました。データは変更していません。');
      return;
    }
    showLine('import-status', 'ファイルを確かめています…');
    try {
      const contents = await checkFile(file);
      const current = await refreshCurrentCounts();
      if (pick !== page.pick) return;
      page.pending = contents;
      showLine('import-status', '');
      renderPreview(contents, current, 'ファイル: ' + file.name);
    } catch (error) {
      if (pick === page.pick) showImportProblem(error);
    }
  }

  // The limits a file meets before it is read at all, then the check in the worker.
  async function checkFile(file) {
    D.checkFileSize(file);
    return checkInWorker({ file });
  }

  function setImportBusy(busy) {
    for (const id of ['import-replace-btn', 'import-cancel-btn', 'import-file', 'import-file-btn', 'export-btn']) byId(id).disabled = busy;
    for (const button of document.querySelectorAll('#backup-list-body button')) button.disabled = busy;
  }

  // Before the store is replaced, the program keeps a backup of what it holds; when that
  // cannot be written, nothing is replaced. Answers whether the import may go on.
  async function backUpBeforeImport() {
    if (!B.available()) return true;
    showLine('import-status', '今のデータのバックアップを保存しています…');
    // The backup is not stopped half-way: 中止 waits for the replacement.
    byId('import-abort-btn').disabled = true;
    const saved = await B.write('import', { onProgress: (written, total) => showProgress('import', written, total) })
      .catch((error) => ({ outcome: 'failed', message: messageOf(error) }))
      .finally(() => hideProgress('import'));
    await refreshBackups();
    if (saved.outcome !== 'failed') return true;
    showLine('import-status', '');
    showLine(
      'import-error',
      '読み込みをやめました。今のデータのバックアップを保存できませんでした: ' + saved.message + ' データは変更していません。',
    );
    return false;
  }

  async function replaceStoredData() {
    const contents = page.pending;
    if (!contents) return;
    setImportBusy(true);
    showLine('import-error', '');
    let replaced = false;
    try {
      if (!(await backUpBeforeImport())) return;
      showLine('import-status', '読み込んでいます…');
      page.replacing = new AbortController();
      byId('import-abort-btn').disabled = false;
      await global.LocalDb.replaceAll(contents.documents, metaWithSampleWritten(contents.meta), {
        signal: page.replacing.signal,
        onProgress: (written, total) => showProgress('import', written, total),
      });
      replaced = true;
      clearPreview();
      clearFileChoice();
      await refreshCurrentCounts();
    } catch (error) {
      if (error instanceof Stopped) {
        showLine('import-status', STOPPED_TEXT);
      } else {
        // Once the store is replaced, only the count line could not be refreshed.
        console.error(replaced ? '件数を読めませんでした' : 'データの読み込みに失敗しました', error);
        if (!replaced) {
          showLine('import-status', '');
          showLine('import-error', '読み込みに失敗しました。データは変更していません。（' + messageOf(error) + '）');
        }
      }
    } finally {
      page.replacing = null;
      hideProgress('import');
      setImportBusy(false);
    }
    // Said last: once the user reads it, the page is ready for the next step.
    if (replaced) showLine('import-status', '読み込みました（' + D.countsText(contents.counts) + '）。');
  }

  function cancelImport() {
    if (page.stopCheck) page.stopCheck();
    page.pick += 1;
    clearPreview();
    clearFileChoice();
    showLine('import-status', '読み込みをやめました。データは変更していません。');
  }

  // ---- The program's backups ------------------------------------------------------------------

  const KIND_LABELS = { daily: '毎日', close: '終了時', import: '読み込み前' };

  function sizeText(bytes) {
    return bytes < 1024 * 1024 ? Math.max(1, Math.round(bytes / 1024)) + ' KB' : (bytes / 1024 / 1024).toFixed(1) + ' MB';
  }

  // "2026-07-15T09:30:05" (the program's local time) as the user reads it.
  function backupTimeText(time) {
    const [date, clock] = String(time).split('T');
    const [year, month, day] = date.split('-').map(Number);
    return year + '年' + month + '月' + day + '日 ' + (clock || '');
  }

  // What a restore of the backup would meet, as the list says it: a file it cannot read,
  // one over the import's limit, else the documents it holds.
  function backupContents(backup) {
    if (!backup.readable) return '読み取れません';
    if (backup.size > D.MAX_FILE_MB * 1024 * 1024) return '大きすぎます（読み込めるのは ' + D.MAX_FILE_MB + ' MB まで）';
    return backup.documents === null ? '—' : backup.documents + ' 件';
  }

  function backupRow(backup) {
    const row = document.createElement('tr');
    const restorable = backup.readable && backup.size <= D.MAX_FILE_MB * 1024 * 1024;
    const cells = [backupTimeText(backup.time), KIND_LABELS[backup.kind] || backup.kind, sizeText(backup.size), backupContents(backup)];
    for (const text of cells) {
      const cell = document.createElement('td');
      cell.textContent = text;
      row.appendChild(cell);
    }
    const action = document.createElement('td');
    if (restorable) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'btn btn-secondary btn-sm';
      button.textContent = 'この時点に戻す';
      button.setAttribute('aria-label', 'この時点に戻す（' + cells[0] + '・' + cells[1] + '）');
      button.addEventListener('click', () => chooseBackup(backup, cells[0] + '・' + cells[1]));
      action.appendChild(button);
    }
    row.appendChild(action);
    return row;
  }

  async function refreshBackups() {
    if (!B.available()) return;
    try {
      const listed = await B.list();
      byId('backup-list-body').replaceChildren(...listed.backups.map(backupRow));
      byId('backup-list').hidden = listed.backups.length === 0;
      byId('backup-empty').hidden = listed.backups.length > 0;
      showLine('backup-failure', listed.failure ? B.FAILURE_PREFIX + listed.failure : '');
    } catch (error) {
      console.error('バックアップの一覧を読めませんでした', error);
      showLine('backup-error', 'バックアップの一覧を読めませんでした（' + messageOf(error) + '）。');
    }
  }

  // A backup chosen to go back to: read from the program by the worker and checked whole,
  // then shown next to the stored data as a chosen file is.
  async function chooseBackup(backup, label) {
    const pick = page.pick + 1;
    page.pick = pick;
    clearPreview();
    clearFileChoice();
    showLine('import-error', '');
    showLine('backup-error', '');
    showLine('import-status', 'バックアップを確かめています…');
    try {
      const contents = await checkInWorker({ backup: backup.name });
      const current = await refreshCurrentCounts();
      if (pick !== page.pick) return;
      page.pending = contents;
      showLine('import-status', '');
      renderPreview(contents, current, 'バックアップ: ' + label);
      byId('import-preview').scrollIntoView({ block: 'nearest' });
      byId('import-cancel-btn').focus();
    } catch (error) {
      if (pick === page.pick) showImportProblem(error);
    }
  }

  async function openBackupFolder() {
    showLine('backup-error', '');
    const answer = await B.openFolder().catch((error) => ({ outcome: 'failed', message: messageOf(error) }));
    if (answer.outcome !== 'opened') showLine('backup-error', 'フォルダを開けませんでした: ' + answer.message);
  }

  function bind() {
    byId('export-btn').addEventListener('click', exportData);
    const input = byId('import-file');
    byId('import-file-btn').addEventListener('click', () => input.click());
    input.addEventListener('change', chooseFile);
    // Some engines keep the earlier choice when the dialog is closed without one and
    // fire only "cancel"; a choice that is gone is treated like an empty "change".
    input.addEventListener('cancel', () => {
      if (input.files.length === 0) chooseFile();
    });
    byId('import-replace-btn').addEventListener('click', replaceStoredData);
    byId('import-cancel-btn').addEventListener('click', cancelImport);
    byId('import-abort-btn').addEventListener('click', stopImport);
    byId('backup-folder-btn').addEventListener('click', openBackupFolder);
  }

  async function load() {
    byId('backup-panel').hidden = !B.available();
    byId('backup-unavailable').hidden = B.available();
    byId('import-warning-undo').hidden = !B.available();
    byId('import-warning-final').hidden = B.available();
    await refreshCurrentCounts();
    byId('export-btn').disabled = false;
    await refreshBackups();
  }

  F.startPage({
    bind,
    load,
    errorMessage: 'データの件数を読み込めませんでした',
    onError: () => {
      byId('current-counts').textContent = '読み込めませんでした';
    },
  });

  global.DataTransferPage = { exportFinished };
})(window);
