// Reading and preparing the store of a page directly, for assertions and fixtures.

// Every stored document as { path: data }, read straight from IndexedDB in the page.
export function readAllDocs(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('sorel-tessel-pavo-beta');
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
  }));
}

// Makes the store's database unopenable (a newer version exists), so every store call fails.
export function breakDatabase(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('sorel-tessel-pavo-beta', 99);
    request.onsuccess = () => { request.result.close(); resolve(); };
    request.onerror = () => reject(request.error);
  }));
}

// Puts rows into the store as outside damage leaves them: `data` as given (null, or the
// key left out when it is undefined), bypassing the store's own checks.
export function putDamagedRows(page, rows) {
  return page.evaluate((entries) => new Promise((resolve, reject) => {
    const request = indexedDB.open('sorel-tessel-pavo-beta');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      const transaction = db.transaction('docs', 'readwrite');
      for (const [path, data] of entries) {
        const segments = path.split('/');
        const row = { path, collectionPath: segments.slice(0, -1).join('/'), id: segments[segments.length - 1] };
        if (data !== undefined) row.data = data;
        transaction.objectStore('docs').put(row);
      }
      transaction.oncomplete = () => { db.close(); resolve(); };
      transaction.onerror = () => reject(transaction.error);
    };
  }), Object.entries(rows));
}

// The stored rows of the paths, exactly as IndexedDB holds them.
export function readRows(page, paths) {
  return page.evaluate((wanted) => new Promise((resolve, reject) => {
    const request = indexedDB.open('sorel-tessel-pavo-beta');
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
          if (--pending === 0) { db.close(); resolve(rows); }
        };
        get.onerror = () => reject(get.error);
      }
    };
  }), paths);
}
