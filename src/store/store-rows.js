/*
 * The local document store, its first layer: rows and transactions. Every document is a
 * row of this web view's IndexedDB (its path, collection path, group, id and data); this
 * layer opens the database, copies and merges document values, runs transactions, reads
 * rows issued together in one transaction and applies write operations all or nothing.
 * The store is published by local-firestore.js, loaded after store-references.js,
 * store-batches.js and store-transfer.js, each a layer of its own.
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

  const LOCAL_ROOT = 'users/' + LOCAL_UID;

  function isLocalPath(path) {
    return path === LOCAL_ROOT || (typeof path === 'string' && path.startsWith(LOCAL_ROOT + '/'));
  }

  function splitPath(path) {
    return String(path === undefined || path === null ? '' : path)
      .split('/')
      .filter((segment) => segment !== '');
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
    return openDb().then(
      (db) =>
        new Promise((resolve, reject) => {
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
              outcome.then((value) => {
                result = value;
              }, fail);
            } else {
              result = outcome;
            }
          } catch (error) {
            fail(error);
          }
        }),
    );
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
      openDb().then(
        (db) => runReadBatch(db, batch),
        (error) => {
          if (openReadBatch === batch) openReadBatch = null;
          batch.forEach((read) => read.reject(error));
        },
      );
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
    const settle = (failure) =>
      outcomes.forEach(({ read, done, value, error }) => {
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

  // The store's layers hand their parts on through this object; local-firestore.js,
  // the last layer, takes it away once it has published the store.
  global.LocalStoreLayers = {
    DOCS_STORE,
    META_STORE,
    COLLECTION_INDEX,
    GROUP_INDEX,
    GROUP_ID_INDEX,
    LOCAL_UID,
    LOCAL_EMAIL,
    SERVER_TIMESTAMP,
    DELETE_FIELD,
    DOCUMENT_ID,
    CHANGE_MARK,
    isMap,
    copyValue,
    requireMap,
    splitPath,
    randomId,
    checkDocumentPath,
    checkCollectionPath,
    isLocalPath,
    openDb,
    runTransaction,
    onRequest,
    batchedRead,
    readRow,
    makeRow,
    markChanged,
    applyOperations,
  };
})(globalThis);
