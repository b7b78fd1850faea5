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
