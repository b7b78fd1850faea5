/*
 * The local document store read and replaced whole: the export of every document and
 * meta row in one transaction, the paths alone, and the replacement of everything in one
 * transaction (the data page's import and a backup's restore). Builds on store-rows.js.
 */
(function (global) {
  'use strict';

  const { DOCS_STORE, META_STORE, LOCAL_UID, CHANGE_MARK, requireMap, isLocalPath, runTransaction, onRequest, makeRow, markChanged } =
    global.LocalStoreLayers;

  // ---- The whole store at once ----------------------------------------------------

  // Why `path` cannot name a document of the local user, or null when it can: "not-text",
  // "not-whole-text" (half of a character pair, which no page address can carry),
  // "empty-segment" (also a leading, trailing or doubled "/"), "outside" (not under
  // users/local-user) or "not-document" (an odd number of segments names a collection).
  function documentPathProblem(path) {
    if (typeof path !== 'string') return 'not-text';
    if (!path.isWellFormed()) return 'not-whole-text';
    const segments = path.split('/');
    if (segments.some((segment) => segment === '')) return 'empty-segment';
    if (segments.length < 2 || segments[0] !== 'users' || segments[1] !== LOCAL_UID) return 'outside';
    if (segments.length % 2 !== 0) return 'not-document';
    return null;
  }

  const ROWS_PER_TASK = 5000;

  // The rows a replacement writes, checked before anything is touched: every path a
  // document of the local user and named once, every document a map of fields. They are
  // made ROWS_PER_TASK at a time, each part in a task of its own, so that the page is not
  // held while an office of 65,000 documents is checked.
  async function replacementRows(documents) {
    if (!Array.isArray(documents)) throw new TypeError('replaceAll: the documents must be a list');
    const seen = new Set();
    const rows = [];
    for (let start = 0; start < documents.length; start += ROWS_PER_TASK) {
      if (start > 0) await new Promise((resolve) => setTimeout(resolve, 0));
      for (const entry of documents.slice(start, start + ROWS_PER_TASK)) {
        const path = entry && entry.path;
        const problem = documentPathProblem(path);
        if (problem) throw new Error('replaceAll: not a document path of the local user (' + problem + '): ' + String(path));
        if (seen.has(path)) throw new Error('replaceAll: the path is given twice: ' + path);
        seen.add(path);
        requireMap(entry.data, 'replaceAll (' + path + ')');
        rows.push(makeRow(path.split('/'), undefined, entry.data));
      }
    }
    return rows;
  }

  function replacementMetaRows(meta) {
    if (!Array.isArray(meta)) throw new TypeError('replaceAll: the meta rows must be a list');
    const seen = new Set();
    return meta
      .map((entry) => {
        const key = entry && entry.key;
        if (typeof key !== 'string' || seen.has(key)) throw new Error('replaceAll: a meta key must be a text given once: ' + String(key));
        seen.add(key);
        return { key, value: entry.value };
      })
      .filter((row) => row.key !== CHANGE_MARK);
  }

  // Every document of the local user ({ path, data }, in path order) and every meta row
  // ({ key, value }), read in one transaction so that the two agree. The documents are
  // read `partSize` at a time, each part in a task of its own, so that a large store does
  // not hold the page in one long task. With `onDocuments`, each part is handed to it as
  // it arrives (inside the transaction: it must not wait on anything), with how many rows
  // have been read and how many the store holds, and `documents` stays null; without,
  // they are collected. `changeMark` is the store's change mark (see CHANGE_MARK), read in
  // the same transaction and not among `meta`.
  function exportAll({ partSize = 500, onDocuments = null } = {}) {
    return runTransaction(
      [DOCS_STORE, META_STORE],
      'readonly',
      (transaction, fail) =>
        new Promise((resolve) => {
          const read = { documents: onDocuments ? null : [], meta: null };
          let documentsRead = false;
          const finish = () => {
            if (documentsRead && read.meta) resolve(read);
          };
          const docs = transaction.objectStore(DOCS_STORE);
          const progress = { read: 0, total: 0 };
          // Answered before the first part: requests are answered in order.
          onRequest(docs.count(), fail, (count) => {
            progress.total = count;
          });
          const readAfter = (lastPath) => {
            const range = lastPath === null ? null : IDBKeyRange.lowerBound(lastPath, true);
            onRequest(docs.getAll(range, partSize), fail, (rows) => {
              // The next part is asked for first: the database reads it while this one is handled.
              if (rows.length === partSize) readAfter(rows[rows.length - 1].path);
              progress.read += rows.length;
              const part = rows.filter((row) => isLocalPath(row.path)).map((row) => ({ path: row.path, data: row.data }));
              if (onDocuments) onDocuments(part, progress);
              else for (const entry of part) read.documents.push(entry);
              if (rows.length < partSize) {
                documentsRead = true;
                finish();
              }
            });
          };
          readAfter(null);
          onRequest(transaction.objectStore(META_STORE).getAll(), fail, (rows) => {
            const mark = rows.find((row) => row.key === CHANGE_MARK);
            read.changeMark = mark ? mark.value : null;
            read.meta = rows.filter((row) => row !== mark).map((row) => ({ key: row.key, value: row.value }));
            finish();
          });
        }),
    );
  }

  // The paths of the local user's documents, without reading their data.
  function documentPaths() {
    return runTransaction(
      DOCS_STORE,
      'readonly',
      (transaction, fail) =>
        new Promise((resolve) => {
          onRequest(transaction.objectStore(DOCS_STORE).getAllKeys(), fail, (keys) => resolve(keys.filter(isLocalPath)));
        }),
    );
  }

  const PUTS_PER_SLICE = 1000;

  // Makes the store hold exactly the given documents and meta rows. Everything happens in
  // one read-write transaction over both stores: the clearing and every put commit
  // together, and any failure (a put refused, the disk full, the page closed) aborts
  // the transaction, so that the store keeps exactly what it held before. `onProgress`
  // hears how many documents are written (of how many) as the puts go out; `signal` (an
  // AbortSignal) stops the replacement while it can still be stopped: the promise then
  // rejects with the signal's reason and the store is as before. Once the transaction
  // commits, an abort comes too late and the promise resolves.
  async function replaceAll(documents, meta, { onProgress = null, signal = null } = {}) {
    if (signal) signal.throwIfAborted();
    const metaRows = replacementMetaRows(meta);
    const rows = await replacementRows(documents);
    if (signal) signal.throwIfAborted();
    // A request that fails aborts the transaction with its error: the puts need no handler
    // of their own, and 65,000 handlers would only slow a large import down. The puts go
    // out a slice at a time, the next slice once the first put of this one is written: the
    // database always has puts queued, and the page is not held for the whole store at
    // once (issuing 65,000 puts takes the page several seconds).
    return runTransaction([DOCS_STORE, META_STORE], 'readwrite', (transaction, fail) => {
      if (signal) signal.addEventListener('abort', () => fail(signal.reason), { once: true });
      const docs = transaction.objectStore(DOCS_STORE);
      const metaStore = transaction.objectStore(META_STORE);
      docs.clear();
      metaStore.clear();
      for (const row of metaRows) metaStore.put(row);
      markChanged(transaction);
      const putFrom = (start) => {
        if (onProgress) onProgress(start, rows.length);
        const end = Math.min(start + PUTS_PER_SLICE, rows.length);
        for (let index = start; index < end; index += 1) {
          const request = docs.put(rows[index]);
          if (index === start && end < rows.length) onRequest(request, fail, () => putFrom(end));
        }
      };
      putFrom(0);
      if (onProgress) transaction.addEventListener('complete', () => onProgress(rows.length, rows.length));
    });
  }

  Object.assign(global.LocalStoreLayers, {
    documentPathProblem,
    exportAll,
    documentPaths,
    replaceAll,
  });
})(globalThis);
