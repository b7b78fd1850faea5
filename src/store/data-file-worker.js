/*
 * The data page's worker: reads a data file (DataFile) and checks it whole off the
 * page's thread, so that the page keeps answering while an office of 65,000 documents
 * is parsed and checked. The page ends the worker to stop a check; nothing here writes
 * the store.
 *
 * From the page, one message: { file } (a Blob chosen by the user) or { backup } (the
 * listed name of one of the program's backups, whose file the program answers at
 * backup-files/<name>, checked as a restore reads it; a refusal's reason is the text of
 * its answer).
 * To the page, in order:
 *   { kind: 'reading' }                                        the file is being read and parsed
 *   { kind: 'documents', documents, checked, total }           each part, once checked
 *   { kind: 'checked', meta, exportedAt, programVersion, counts }
 * or, at any point, { kind: 'problem', message } (the file cannot be read, in the
 * user's words) or { kind: 'failed', message } (the check itself failed).
 *
 * Loads the store's layers and the data file with the query of its own address (the
 * version), as a page loads them.
 */
(function (scope) {
  'use strict';

  const SCRIPTS = ['store-rows.js', 'store-references.js', 'store-batches.js', 'store-transfer.js', 'local-firestore.js', 'data-file.js'];
  // Large enough that the page takes few messages, small enough that each is taken in
  // by the page in a few milliseconds.
  const DOCUMENTS_PER_MESSAGE = 1000;

  scope.importScripts(...SCRIPTS.map((name) => name + scope.location.search));
  const D = scope.DataFile;

  // A backup's text as the program answers it; throws with the program's reason.
  async function backupText(name) {
    const response = await fetch('backup-files/' + encodeURIComponent(String(name)));
    const text = await response.text();
    if (!response.ok) throw new Error(text || 'バックアップを読めませんでした。');
    return text;
  }

  async function check(message) {
    scope.postMessage({ kind: 'reading' });
    const options = {
      partSize: DOCUMENTS_PER_MESSAGE,
      onDocuments: (documents, checked, total) => scope.postMessage({ kind: 'documents', documents, checked, total }),
    };
    const contents = message.file ? await D.readFile(message.file, options) : D.readFileText(await backupText(message.backup), options);
    scope.postMessage({
      kind: 'checked',
      meta: contents.meta,
      exportedAt: contents.exportedAt,
      programVersion: contents.programVersion,
      counts: contents.counts,
    });
  }

  scope.onmessage = (event) => {
    check(event.data).catch((error) => {
      const message = error && error.message ? error.message : String(error);
      scope.postMessage({ kind: error instanceof D.FileProblem ? 'problem' : 'failed', message });
    });
  };
})(self);
