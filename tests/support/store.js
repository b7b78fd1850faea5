// Reading and preparing the store of a page directly, for assertions and fixtures.

// The pages' IndexedDB database. Its `docs` store holds one row per document:
// { path, collectionPath, group, id, data }, keyed by `path`; `group` is the last
// segment of `collectionPath`.
export const STORE_DATABASE = 'sorel-tessel-pavo-beta';

// Runs in the page: every stored document as { path: data }, or {} before the store
// has been created. Self-contained, so that the WebDriver helpers send its source text.
export function storedDocuments(databaseName) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(databaseName);
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains('docs')) {
        db.close();
        resolve({});
        return;
      }
      const all = db.transaction('docs').objectStore('docs').getAll();
      all.onsuccess = () => {
        db.close();
        resolve(Object.fromEntries(all.result.map((row) => [row.path, row.data])));
      };
      all.onerror = () => reject(all.error);
    };
  });
}

// Runs in the page: the value of the store's metadata row `key` ({ key, value } in its
// `meta` store), or null. Self-contained, like storedDocuments.
export function storedMeta(databaseName, key) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(databaseName);
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains('meta')) {
        db.close();
        resolve(null);
        return;
      }
      const get = db.transaction('meta').objectStore('meta').get(key);
      get.onsuccess = () => {
        db.close();
        resolve(get.result ? get.result.value : null);
      };
      get.onerror = () => reject(get.error);
    };
  });
}

// Every stored document as { path: data }, read straight from IndexedDB in the page.
export function readAllDocs(page) {
  return page.evaluate(storedDocuments, STORE_DATABASE);
}

// Makes the store's database unopenable (a newer version exists), so every store call fails.
export function breakDatabase(page) {
  return page.evaluate(
    (databaseName) =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open(databaseName, 99);
        request.onsuccess = () => {
          request.result.close();
          resolve();
        };
        request.onerror = () => reject(request.error);
      }),
    STORE_DATABASE,
  );
}

// Puts rows into the store as outside damage leaves them: `data` as given (null, or the
// key left out when it is undefined), bypassing the store's own checks.
export function putDamagedRows(page, rows) {
  return page.evaluate(
    ({ databaseName, entries }) =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open(databaseName);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const db = request.result;
          const transaction = db.transaction('docs', 'readwrite');
          for (const [path, data] of entries) {
            const segments = path.split('/');
            const row = {
              path,
              collectionPath: segments.slice(0, -1).join('/'),
              group: segments[segments.length - 2],
              id: segments[segments.length - 1],
            };
            if (data !== undefined) row.data = data;
            transaction.objectStore('docs').put(row);
          }
          transaction.oncomplete = () => {
            db.close();
            resolve();
          };
          transaction.onerror = () => reject(transaction.error);
        };
      }),
    { databaseName: STORE_DATABASE, entries: Object.entries(rows) },
  );
}

// The stored rows of the paths, exactly as IndexedDB holds them.
export function readRows(page, paths) {
  return page.evaluate(
    ({ databaseName, wanted }) =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open(databaseName);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const db = request.result;
          const store = db.transaction('docs').objectStore('docs');
          const rows = {};
          let pending = wanted.length;
          for (const path of wanted) {
            const get = store.get(path);
            get.onsuccess = () => {
              rows[path] = get.result ?? null;
              if (--pending === 0) {
                db.close();
                resolve(rows);
              }
            };
            get.onerror = () => reject(get.error);
          }
        };
      }),
    { databaseName: STORE_DATABASE, wanted: paths },
  );
}

// Runs in every document of a context before its own scripts: counts the IndexedDB
// transactions begun, and those that have neither completed nor aborted.
function countOpenTransactions() {
  window.__storeTransactionsBegun = 0;
  window.__openStoreTransactions = 0;
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (...args) {
    const opened = transaction.apply(this, args);
    window.__storeTransactionsBegun += 1;
    window.__openStoreTransactions += 1;
    let open = true;
    const end = () => {
      if (open) window.__openStoreTransactions -= 1;
      open = false;
    };
    opened.addEventListener('complete', end);
    opened.addEventListener('abort', end);
    return opened;
  };
}

// Lets `storeSettled` follow the pages opened in the context from now on.
export function watchStoreTransactions(context) {
  return context.addInitScript(countOpenTransactions);
}

// Waits until the page has no store transaction open: a page that has shown its form
// has then read the stored data into it (the store's callers go on from a finished
// transaction within the same task, so a chain of reads never looks settled between
// two of its steps). With `read`, also until the page has used the store at all: for a
// page that shows nothing before it has read, and reads once it has started.
export function storeSettled(page, { read = false } = {}) {
  return page.waitForFunction((begun) => window.__storeTransactionsBegun >= begun && window.__openStoreTransactions === 0, read ? 1 : 0);
}
