/*
 * The local document store: keeps every document in this web view's IndexedDB and
 * offers the pages the calls of the hosted document database's compatibility client
 * (firebase.firestore(), firebase.auth()), always signed in as the one local user.
 * Publishes `firebase` and `LocalDb`.
 */
(function (global) {
  'use strict';

  const DB_NAME = 'sorel-tessel-pavo-beta';
  // Version 2 added the `group` field of the rows and its indexes.
  const DB_VERSION = 2;
  const DOCS_STORE = 'docs';
  const META_STORE = 'meta';
  const COLLECTION_INDEX = 'collectionPath';
  const GROUP_INDEX = 'group';
  const GROUP_ID_INDEX = 'groupId';
  const LOCAL_UID = 'local-user';
  const LOCAL_EMAIL = '体験版ユーザー（ローカル）';
  const ID_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';
  const ID_LENGTH = 20;
  const SERVER_TIMESTAMP = 'serverTimestamp';
  const DELETE_FIELD = 'delete';
  // What firebase.firestore.FieldPath.documentId() hands out: one object, compared by identity.
  const DOCUMENT_ID = Object.freeze({ fieldPath: '__name__' });
  // The meta row that every write of documents sets to a new id in its own transaction,
  // until a backup holding that write clears it: the store holds changes no backup does.
  // It is the store's own, never written into a data file nor taken from one.
  const CHANGE_MARK = 'changedSinceBackup';

  // ---- Values ---------------------------------------------------------------

  function isDate(value) {
    return Object.prototype.toString.call(value) === '[object Date]';
  }

  function sentinelKind(value) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
    const keys = Object.keys(value);
    if (keys.length !== 1 || keys[0] !== '_fv') return null;
    return value._fv === SERVER_TIMESTAMP || value._fv === DELETE_FIELD ? value._fv : null;
  }

  function isMap(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value) && !isDate(value);
  }

  // Most values are primitives: they return before any test of the object kinds.
  function copyValue(value) {
    if (value === null || typeof value !== 'object') return value;
    if (isDate(value)) return new Date(value.getTime());
    if (Array.isArray(value)) return value.map(copyValue);
    const copy = {};
    for (const key of Object.keys(value)) copy[key] = copyValue(value[key]);
    return copy;
  }

  // The data a `set` leaves: sentinels resolved at every depth; with merge, fields
  // not named stay and nested maps merge field by field.
  function applySet(existing, incoming, merge) {
    const result = merge && isMap(existing) ? copyValue(existing) : {};
    const removals = [];
    for (const key of Object.keys(incoming)) {
      const value = incoming[key];
      const kind = sentinelKind(value);
      if (kind === SERVER_TIMESTAMP) {
        result[key] = new Date();
      } else if (kind === DELETE_FIELD) {
        removals.push(key);
      } else if (isMap(value)) {
        const existingField = merge && isMap(existing) && isMap(existing[key]) ? existing[key] : null;
        result[key] = applySet(existingField, value, merge);
      } else {
        result[key] = copyValue(value);
      }
    }
    for (const key of removals) delete result[key];
    return result;
  }

  // The data an `update` leaves: top-level fields replaced, sentinels only at the top.
  function applyUpdate(existing, incoming) {
    const result = isMap(existing) ? copyValue(existing) : {};
    for (const key of Object.keys(incoming)) {
      const value = incoming[key];
      const kind = sentinelKind(value);
      if (kind === SERVER_TIMESTAMP) result[key] = new Date();
      else if (kind === DELETE_FIELD) delete result[key];
      else result[key] = copyValue(value);
    }
    return result;
  }

  function requireMap(data, operation) {
    if (!isMap(data) || sentinelKind(data)) {
      throw new TypeError(operation + ': the document data must be a map of fields');
    }
  }

  // ---- Paths ----------------------------------------------------------------

  function splitPath(path) {
    return String(path === undefined || path === null ? '' : path).split('/').filter((segment) => segment !== '');
  }

  function randomId() {
    let id = '';
    for (let i = 0; i < ID_LENGTH; i += 1) {
      id += ID_ALPHABET.charAt(Math.floor(Math.random() * ID_ALPHABET.length));
    }
    return id;
  }

  // Documents sit at an even number of segments, collections at an odd number.
  function checkDocumentPath(segments) {
    if (segments.length === 0 || segments.length % 2 !== 0) {
      throw new Error('Invalid document path: "' + segments.join('/') + '"');
    }
  }

  function checkCollectionPath(segments) {
    if (segments.length % 2 !== 1) {
      throw new Error('Invalid collection path: "' + segments.join('/') + '"');
    }
  }

  // A row's group is the name of its collection, the last segment of its collection path:
  // what a collection-group read finds the row by, wherever the collection sits.
  function groupOf(collectionPath) {
    const path = String(collectionPath);
    return path.slice(path.lastIndexOf('/') + 1);
  }

  // ---- Database -------------------------------------------------------------

  let openPromise = null;

  function openDb() {
    if (!openPromise) {
      openPromise = new Promise((resolve, reject) => {
        let request;
        try {
          request = global.indexedDB.open(DB_NAME, DB_VERSION);
        } catch (error) {
          reject(error || new Error('IndexedDB open failed'));
          return;
        }
        request.onupgradeneeded = (event) => {
          const db = request.result;
          let docs;
          if (!db.objectStoreNames.contains(DOCS_STORE)) {
            docs = db.createObjectStore(DOCS_STORE, { keyPath: 'path' });
            docs.createIndex(COLLECTION_INDEX, 'collectionPath', { unique: false });
          } else {
            docs = request.transaction.objectStore(DOCS_STORE);
          }
          if (!docs.indexNames.contains(GROUP_INDEX)) {
            docs.createIndex(GROUP_INDEX, 'group', { unique: false });
            docs.createIndex(GROUP_ID_INDEX, ['group', 'id'], { unique: false });
          }
          if (event.oldVersion === 1) addGroups(docs);
          if (!db.objectStoreNames.contains(META_STORE)) {
            db.createObjectStore(META_STORE, { keyPath: 'key' });
          }
        };
        request.onsuccess = () => {
          const db = request.result;
          // Let another page delete or upgrade the database instead of blocking it.
          db.onversionchange = () => db.close();
          resolve(db);
        };
        request.onerror = () => reject(request.error || new Error('IndexedDB open failed'));
        request.onblocked = () => reject(new Error('IndexedDB open failed: the database is in use by an older page'));
      });
    }
    return openPromise;
  }

  const UPGRADE_CHUNK = 2000;

  // Gives every row of a version-1 store its group, inside the upgrade's transaction: a
  // failure aborts the upgrade, and the profile stays at version 1 with every row as it was.
  // Rows are read a chunk at a time and their puts issued together: a cursor would wait
  // for a round trip to the web view's storage per row, which WebKit makes slow.
  function addGroups(docs, after) {
    const range = after === undefined ? null : IDBKeyRange.lowerBound(after, true);
    docs.getAll(range, UPGRADE_CHUNK).onsuccess = (event) => {
      const rows = event.target.result;
      for (const row of rows) {
        row.group = groupOf(row.collectionPath);
        docs.put(row);
      }
      if (rows.length === UPGRADE_CHUNK) addGroups(docs, rows[rows.length - 1].path);
    };
  }

  // Runs `work(transaction, fail)` in one transaction and settles when the transaction
  // ends. `work` may call fail(error) to abort everything it wrote; its result (or the
  // value of the promise it returns) is what the transaction resolves with.
  function runTransaction(storeNames, mode, work) {
    // A read issued after this write must see it: it goes into a later read batch.
    if (mode === 'readwrite') openReadBatch = null;
    return openDb().then((db) => new Promise((resolve, reject) => {
      let failure = null;
      let result;
      let transaction;
      const fail = (error) => {
        if (!failure) failure = error;
        try {
          transaction.abort();
        } catch (abortError) {
          // Already finished or aborting.
        }
      };
      try {
        transaction = db.transaction(storeNames, mode);
      } catch (error) {
        reject(error);
        return;
      }
      transaction.oncomplete = () => resolve(result);
      transaction.onabort = () => reject(failure || transaction.error || new Error('IndexedDB transaction aborted'));
      try {
        const outcome = work(transaction, fail);
        if (outcome && typeof outcome.then === 'function') {
          outcome.then((value) => { result = value; }, fail);
        } else {
          result = outcome;
        }
      } catch (error) {
        fail(error);
      }
    }));
  }

  // Wraps an IDBRequest: `then` runs inside the transaction, synchronously after success.
  function onRequest(request, fail, then) {
    request.onsuccess = () => {
      try {
        then(request.result);
      } catch (error) {
        fail(error);
      }
    };
    request.onerror = (event) => {
      event.preventDefault();
      fail(request.error);
    };
  }

  // ---- Reads issued together ---------------------------------------------------
  // A list page reads hundreds of small things at once (every company's sites, every
  // site's record of the month). The document reads issued in one turn of the event loop
  // share one read-only transaction instead of opening one each; every read still
  // settles on its own, with its own rows or its own error, when the transaction ends,
  // as a transaction of its own would.

  let openReadBatch = null;

  // `issue(store)` makes one request on the documents store; the read answers its result.
  function batchedRead(issue) {
    if (openReadBatch === null) {
      const batch = [];
      openReadBatch = batch;
      openDb().then((db) => runReadBatch(db, batch), (error) => {
        if (openReadBatch === batch) openReadBatch = null;
        batch.forEach((read) => read.reject(error));
      });
    }
    const batch = openReadBatch;
    return new Promise((resolve, reject) => batch.push({ issue, resolve, reject }));
  }

  function runReadBatch(db, batch) {
    if (openReadBatch === batch) openReadBatch = null;
    let transaction;
    try {
      transaction = db.transaction(DOCS_STORE, 'readonly');
    } catch (error) {
      batch.forEach((read) => read.reject(error));
      return;
    }
    const store = transaction.objectStore(DOCS_STORE);
    const outcomes = batch.map((read) => {
      const outcome = { read, done: false, value: undefined, error: null };
      try {
        const request = read.issue(store);
        request.onsuccess = () => {
          outcome.done = true;
          outcome.value = request.result;
        };
        request.onerror = (event) => {
          // This read fails alone; the others of the batch go on.
          event.preventDefault();
          outcome.error = request.error;
        };
      } catch (error) {
        outcome.error = error;
      }
      return outcome;
    });
    const settle = (failure) => outcomes.forEach(({ read, done, value, error }) => {
      if (done) read.resolve(value);
      else read.reject(error || failure);
    });
    transaction.oncomplete = () => settle(null);
    transaction.onabort = () => settle(transaction.error || new Error('IndexedDB transaction aborted'));
  }

  function readRow(path) {
    return batchedRead((store) => store.get(path)).then((row) => row || null);
  }

  // Every writer of rows (set, update, batches, add, the import) makes them here.
  function makeRow(segments, collectionPath, data) {
    const parent = collectionPath !== undefined ? collectionPath : segments.slice(0, -1).join('/');
    return {
      path: segments.join('/'),
      collectionPath: parent,
      group: groupOf(parent),
      id: segments[segments.length - 1],
      data,
    };
  }

  // One write operation applied inside an open read-write transaction: reads the row,
  // computes the new one and puts it, all before the transaction can commit.
  function applyOperation(store, operation, fail, done) {
    const path = operation.segments.join('/');
    if (operation.type === 'delete') {
      onRequest(store.delete(path), fail, done);
      return;
    }
    onRequest(store.get(path), fail, (row) => {
      let newRow;
      if (operation.type === 'set') {
        newRow = makeRow(operation.segments, undefined, applySet(row && row.data, operation.data, operation.merge));
      } else {
        if (!row) throw new Error('No document to update: ' + path);
        newRow = makeRow(operation.segments, row.collectionPath, applyUpdate(row.data, operation.data));
      }
      onRequest(store.put(newRow), fail, done);
    });
  }

  // Checks an operation before anything is written, so bad input never half-writes.
  function prepareOperation(type, reference, data, options) {
    if (!(reference instanceof DocumentReference)) {
      throw new TypeError('A write needs a document reference');
    }
    checkDocumentPath(reference._segments);
    if (type !== 'delete') requireMap(data, type);
    return {
      type,
      segments: reference._segments.slice(),
      data: type === 'delete' ? null : data,
      merge: Boolean(type === 'set' && options && options.merge === true),
    };
  }

  function markChanged(transaction) {
    transaction.objectStore(META_STORE).put({ key: CHANGE_MARK, value: randomId() });
  }

  // Applies the operations in order in one read-write transaction: all or nothing.
  function applyOperations(operations) {
    if (operations.length === 0) return Promise.resolve();
    return runTransaction([DOCS_STORE, META_STORE], 'readwrite', (transaction, fail) => {
      markChanged(transaction);
      const store = transaction.objectStore(DOCS_STORE);
      let next = 0;
      const applyNext = () => {
        if (next < operations.length) applyOperation(store, operations[next++], fail, applyNext);
      };
      applyNext();
    });
  }

  function writeOne(type, reference, data, options) {
    let operation;
    try {
      operation = prepareOperation(type, reference, data, options);
    } catch (error) {
      return Promise.reject(error);
    }
    return applyOperations([operation]);
  }

  // ---- The whole store at once ----------------------------------------------------

  const LOCAL_ROOT = 'users/' + LOCAL_UID;

  function isLocalPath(path) {
    return path === LOCAL_ROOT || (typeof path === 'string' && path.startsWith(LOCAL_ROOT + '/'));
  }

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

  // The rows a replacement writes, checked before anything is touched: every path a
  // document of the local user and named once, every document a map of fields.
  function replacementRows(documents) {
    if (!Array.isArray(documents)) throw new TypeError('replaceAll: the documents must be a list');
    const seen = new Set();
    return documents.map((entry) => {
      const path = entry && entry.path;
      const problem = documentPathProblem(path);
      if (problem) throw new Error('replaceAll: not a document path of the local user (' + problem + '): ' + String(path));
      if (seen.has(path)) throw new Error('replaceAll: the path is given twice: ' + path);
      seen.add(path);
      requireMap(entry.data, 'replaceAll (' + path + ')');
      return makeRow(path.split('/'), undefined, entry.data);
    });
  }

  function replacementMetaRows(meta) {
    if (!Array.isArray(meta)) throw new TypeError('replaceAll: the meta rows must be a list');
    const seen = new Set();
    return meta.map((entry) => {
      const key = entry && entry.key;
      if (typeof key !== 'string' || seen.has(key)) throw new Error('replaceAll: a meta key must be a text given once: ' + String(key));
      seen.add(key);
      return { key, value: entry.value };
    }).filter((row) => row.key !== CHANGE_MARK);
  }

  // Every document of the local user ({ path, data }, in path order) and every meta row
  // ({ key, value }), read in one transaction so that the two agree. The documents are
  // read `partSize` at a time, each part in a task of its own, so that a large store does
  // not hold the page in one long task. With `onDocuments`, each part is handed to it as
  // it arrives (inside the transaction: it must not wait on anything) and `documents`
  // stays null; without, they are collected. `changeMark` is the store's change mark (see
  // CHANGE_MARK), read in the same transaction and not among `meta`.
  function exportAll({ partSize = 500, onDocuments = null } = {}) {
    return runTransaction([DOCS_STORE, META_STORE], 'readonly', (transaction, fail) => new Promise((resolve) => {
      const read = { documents: onDocuments ? null : [], meta: null };
      let documentsRead = false;
      const finish = () => {
        if (documentsRead && read.meta) resolve(read);
      };
      const docs = transaction.objectStore(DOCS_STORE);
      const readAfter = (lastPath) => {
        const range = lastPath === null ? null : IDBKeyRange.lowerBound(lastPath, true);
        onRequest(docs.getAll(range, partSize), fail, (rows) => {
          // The next part is asked for first: the database reads it while this one is handled.
          if (rows.length === partSize) readAfter(rows[rows.length - 1].path);
          const part = rows.filter((row) => isLocalPath(row.path)).map((row) => ({ path: row.path, data: row.data }));
          if (onDocuments) onDocuments(part);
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
    }));
  }

  // The paths of the local user's documents, without reading their data.
  function documentPaths() {
    return runTransaction(DOCS_STORE, 'readonly', (transaction, fail) => new Promise((resolve) => {
      onRequest(transaction.objectStore(DOCS_STORE).getAllKeys(), fail, (keys) => resolve(keys.filter(isLocalPath)));
    }));
  }

  const PUTS_PER_SLICE = 1000;

  // Makes the store hold exactly the given documents and meta rows. Everything happens in
  // one read-write transaction over both stores: the clearing and every put commit
  // together, and any failure (a put refused, the disk full, the page closed) aborts
  // the transaction, so that the store keeps exactly what it held before.
  function replaceAll(documents, meta) {
    let rows;
    let metaRows;
    try {
      rows = replacementRows(documents);
      metaRows = replacementMetaRows(meta);
    } catch (error) {
      return Promise.reject(error);
    }
    // A request that fails aborts the transaction with its error: the puts need no handler
    // of their own, and 65,000 handlers would only slow a large import down. The puts go
    // out a slice at a time, the next slice once the first put of this one is written: the
    // database always has puts queued, and the page is not held for the whole store at
    // once (issuing 65,000 puts takes the page several seconds).
    return runTransaction([DOCS_STORE, META_STORE], 'readwrite', (transaction, fail) => {
      const docs = transaction.objectStore(DOCS_STORE);
      const metaStore = transaction.objectStore(META_STORE);
      docs.clear();
      metaStore.clear();
      for (const row of metaRows) metaStore.put(row);
      markChanged(transaction);
      const putFrom = (start) => {
        const end = Math.min(start + PUTS_PER_SLICE, rows.length);
        for (let index = start; index < end; index += 1) {
          const request = docs.put(rows[index]);
          if (index === start && end < rows.length) onRequest(request, fail, () => putFrom(end));
        }
      };
      putFrom(0);
    });
  }

  // ---- Sorting --------------------------------------------------------------

  function isMissing(value) {
    return value === null || value === undefined;
  }

  function compareField(a, b, descending) {
    if (isMissing(a) && isMissing(b)) return 0;
    if (isMissing(a)) return 1;
    if (isMissing(b)) return -1;
    let order = 0;
    if (a < b) order = -1;
    else if (a > b) order = 1;
    return descending ? -order : order;
  }

  // A query's documents ordered by one field, missing values last; ties keep the given order.
  function orderDocs(docs, { field, descending }) {
    const value = (doc) => (isMap(doc._data) ? doc._data[field] : undefined);
    return docs.slice().sort((a, b) => compareField(value(a), value(b), descending));
  }

  // A collection group ordered by one field. Comparisons of odd values (a text against a
  // number) need not be consistent, so one sort of the whole group could order the
  // documents of a collection otherwise than that collection's own query. Each collection
  // is therefore ordered on its own and the collections are merged, ties in path order:
  // split by parent, the result holds each parent's documents in its own query's order.
  function orderGroup(docs, sort) {
    const collections = new Map();
    for (const doc of docs) {
      const path = doc.ref.parent.path;
      if (!collections.has(path)) collections.set(path, []);
      collections.get(path).push(doc);
    }
    const value = (doc) => (isMap(doc._data) ? doc._data[sort.field] : undefined);
    const before = (a, b) => {
      const order = compareField(value(a), value(b), sort.descending);
      return order < 0 || (order === 0 && a.ref.path < b.ref.path);
    };
    let runs = [...collections.values()].map((run) => orderDocs(run, sort));
    while (runs.length > 1) {
      const merged = [];
      for (let at = 0; at < runs.length; at += 2) merged.push(at + 1 < runs.length ? mergeRuns(runs[at], runs[at + 1], before) : runs[at]);
      runs = merged;
    }
    return runs.length ? runs[0] : [];
  }

  function mergeRuns(left, right, before) {
    const merged = [];
    let i = 0;
    let j = 0;
    while (i < left.length && j < right.length) merged.push(before(right[j], left[i]) ? right[j++] : left[i++]);
    return merged.concat(left.slice(i), right.slice(j));
  }

  // ---- References and snapshots ---------------------------------------------

  class DocumentSnapshot {
    constructor(ref, data) {
      this.ref = ref;
      this.id = ref.id;
      this.exists = data !== undefined;
      this._data = data;
    }

    data() {
      return this.exists ? copyValue(this._data) : undefined;
    }
  }

  function rowSnapshot(row) {
    return new DocumentSnapshot(new DocumentReference(splitPath(row.path)), row.data);
  }

  class QuerySnapshot {
    constructor(docs) {
      this.docs = docs;
      this.size = docs.length;
      this.empty = docs.length === 0;
    }
  }

  class DocumentReference {
    constructor(segments) {
      this._segments = segments;
      this.path = segments.join('/');
      this.id = segments.length ? segments[segments.length - 1] : '';
    }

    // The collection holding this document.
    get parent() {
      return new CollectionReference(this._segments.slice(0, -1));
    }

    collection(name) {
      return new CollectionReference(this._segments.concat(splitPath(name)));
    }

    get() {
      try {
        checkDocumentPath(this._segments);
      } catch (error) {
        return Promise.reject(error);
      }
      return readRow(this.path).then((row) => new DocumentSnapshot(this, row ? row.data : undefined));
    }

    set(data, options) {
      return writeOne('set', this, data, options);
    }

    update(data) {
      return writeOne('update', this, data);
    }

    delete() {
      return writeOne('delete', this);
    }
  }

  class CollectionReference {
    constructor(segments, sort, limit) {
      this._segments = segments;
      this._sort = sort || null;
      this._limit = limit === undefined ? null : limit;
      this.path = segments.join('/');
    }

    // The document holding this collection; null for a collection at the root.
    get parent() {
      return this._segments.length > 1 ? new DocumentReference(this._segments.slice(0, -1)) : null;
    }

    doc(id) {
      const segments = id === undefined || id === null || id === '' ? [randomId()] : splitPath(id);
      return new DocumentReference(this._segments.concat(segments));
    }

    add(data) {
      const reference = this.doc();
      try {
        checkCollectionPath(this._segments);
      } catch (error) {
        return Promise.reject(error);
      }
      return reference.set(data).then(() => reference);
    }

    orderBy(field, direction) {
      return new CollectionReference(this._segments, { field, descending: direction === 'desc' }, this._limit);
    }

    limit(count) {
      return new CollectionReference(this._segments, this._sort, count);
    }

    // The references of the collection's documents, in path order, read without their
    // data (the server SDK's listDocuments): for counting and deleting large documents.
    listDocuments() {
      try {
        checkCollectionPath(this._segments);
      } catch (error) {
        return Promise.reject(error);
      }
      return batchedRead((store) => store.index(COLLECTION_INDEX).getAllKeys(this.path))
        .then((paths) => paths.map((path) => new DocumentReference(splitPath(path))));
    }

    get() {
      try {
        checkCollectionPath(this._segments);
      } catch (error) {
        return Promise.reject(error);
      }
      const collectionPath = this.path;
      return batchedRead((store) => store.index(COLLECTION_INDEX).getAll(collectionPath)).then((rows) => {
        // The index returns rows in ascending path order; the sort keeps it among ties.
        let docs = rows.map(rowSnapshot);
        if (this._sort) docs = orderDocs(docs, this._sort);
        if (this._limit !== null) {
          const count = Number(this._limit);
          docs = docs.slice(0, Number.isFinite(count) && count > 0 ? Math.floor(count) : 0);
        }
        return new QuerySnapshot(docs);
      });
    }
  }

  // The documents of every collection of one name under the local user, in one read
  // (Firestore's collection group query), in path order or ordered by one field (see
  // orderGroup). where(FieldPath.documentId(), '==', id) keeps the documents of that id: a
  // bare id, where Firestore would ask a whole path, since this store's groups name alike
  // things by the same id in every collection (a site's record of a month by the month).
  class CollectionGroupQuery {
    constructor(name, sort, id, problem) {
      this._name = name;
      this._sort = sort;
      this._id = id;
      this._problem = problem;
    }

    where(field, operator, value) {
      const supported = field === DOCUMENT_ID && operator === '==' && this._id === null
        && typeof value === 'string' && value !== '' && !value.includes('/');
      const problem = this._problem || (supported ? null
        : new Error('collectionGroup: only one where(FieldPath.documentId(), "==", id), the id without "/", is supported'));
      return new CollectionGroupQuery(this._name, this._sort, supported ? value : this._id, problem);
    }

    orderBy(field, direction) {
      return new CollectionGroupQuery(this._name, { field, descending: direction === 'desc' }, this._id, this._problem);
    }

    get() {
      if (this._problem) return Promise.reject(this._problem);
      const { _name: name, _id: id } = this;
      return batchedRead((store) => (id === null
        ? store.index(GROUP_INDEX).getAll(name)
        : store.index(GROUP_ID_INDEX).getAll([name, id]))).then((rows) => {
        // Each index returns the rows of one key in ascending path order.
        const docs = rows.filter((row) => isLocalPath(row.path)).map(rowSnapshot);
        return new QuerySnapshot(this._sort ? orderGroup(docs, this._sort) : docs);
      });
    }
  }

  class WriteBatch {
    constructor() {
      this._operations = [];
      this._invalid = null;
    }

    _record(type, reference, data, options) {
      try {
        this._operations.push(prepareOperation(type, reference, data, options));
      } catch (error) {
        if (!this._invalid) this._invalid = error;
      }
      return this;
    }

    set(reference, data, options) {
      return this._record('set', reference, data, options);
    }

    update(reference, data) {
      return this._record('update', reference, data);
    }

    delete(reference) {
      return this._record('delete', reference);
    }

    commit() {
      if (this._invalid) return Promise.reject(this._invalid);
      return applyOperations(this._operations.slice());
    }
  }

  // ---- Firestore and Auth -----------------------------------------------------

  const firestoreInstance = {
    collection(name) {
      return new CollectionReference(splitPath(name));
    },
    doc(path) {
      return new DocumentReference(splitPath(path));
    },
    collectionGroup(name) {
      const valid = typeof name === 'string' && name !== '' && !name.includes('/');
      return new CollectionGroupQuery(name, null, null, valid ? null : new Error('Invalid collection group name: "' + String(name) + '"'));
    },
    batch() {
      return new WriteBatch();
    },
  };

  function makeLocalUser() {
    return { uid: LOCAL_UID, email: LOCAL_EMAIL };
  }

  const authListeners = [];
  let currentUser = makeLocalUser();

  const authInstance = {
    onAuthStateChanged(callbackOrObserver) {
      let listener = null;
      if (typeof callbackOrObserver === 'function') {
        listener = callbackOrObserver;
      } else if (callbackOrObserver && typeof callbackOrObserver.next === 'function') {
        listener = (user) => callbackOrObserver.next(user);
      }
      if (!listener) return () => {};
      authListeners.push(listener);
      setTimeout(() => {
        if (authListeners.includes(listener)) listener(currentUser);
      }, 0);
      return () => {
        const at = authListeners.indexOf(listener);
        if (at >= 0) authListeners.splice(at, 1);
      };
    },
    setPersistence() {
      return Promise.resolve();
    },
    signInWithEmailAndPassword() {
      currentUser = makeLocalUser();
      for (const listener of authListeners.slice()) listener(currentUser);
      return Promise.resolve({ user: currentUser });
    },
    sendPasswordResetEmail() {
      return Promise.reject(new Error('体験版ではパスワード再設定は利用できません。'));
    },
    signOut() {
      return Promise.resolve();
    },
  };

  const firestore = function firestore() {
    return firestoreInstance;
  };
  firestore.FieldValue = {
    serverTimestamp: () => ({ _fv: SERVER_TIMESTAMP }),
    delete: () => ({ _fv: DELETE_FIELD }),
  };
  firestore.FieldPath = { documentId: () => DOCUMENT_ID };

  global.firebase = {
    apps: [],
    initializeApp() {
      if (this.apps.length === 0) this.apps.push({ name: '[DEFAULT]' });
      return this.apps[0];
    },
    auth: () => authInstance,
    firestore,
    analytics: () => ({}),
  };

  global.LocalDb = {
    LOCAL_UID,
    LOCAL_EMAIL,
    openDb,
    getMeta(key) {
      return runTransaction(META_STORE, 'readonly', (transaction, fail) => new Promise((resolve) => {
        onRequest(transaction.objectStore(META_STORE).get(key), fail, (row) => resolve(row ? row.value : null));
      })).then((value) => (value === undefined ? null : value));
    },
    setMeta(key, value) {
      return runTransaction(META_STORE, 'readwrite', (transaction, fail) => {
        onRequest(transaction.objectStore(META_STORE).put({ key, value }), fail, () => {});
      });
    },
    documentPathProblem,
    exportAll,
    documentPaths,
    replaceAll,
    clearAll() {
      return runTransaction([DOCS_STORE, META_STORE], 'readwrite', (transaction, fail) => {
        onRequest(transaction.objectStore(DOCS_STORE).clear(), fail, () => {});
        onRequest(transaction.objectStore(META_STORE).clear(), fail, () => markChanged(transaction));
      });
    },
    // The id of the store's last change that no backup holds, or null.
    changeMark() {
      return this.getMeta(CHANGE_MARK);
    },
    // A backup holding the change `mark` has been written: the mark goes, unless a later
    // write has set a new one.
    clearChangeMark(mark) {
      return runTransaction(META_STORE, 'readwrite', (transaction, fail) => {
        const meta = transaction.objectStore(META_STORE);
        onRequest(meta.get(CHANGE_MARK), fail, (row) => {
          if (row && row.value === mark) meta.delete(CHANGE_MARK);
        });
      });
    },
  };
})(window);
