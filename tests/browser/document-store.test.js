// The local document store in Chromium's real IndexedDB, loaded from belmora-serve
// under the real content security policy.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { DOCUMENT_STORE_SCRIPTS } from '../support/fixtures.js';
import { quietFor } from '../support/quiet.js';

const harness = useBrowser();

// Runs `body(db)` in a fresh store page; `db` is the shared Firestore object.
async function inStore(t, body, arg, { setup } = {}) {
  const opened = await withPage(t, harness.openBlank(DOCUMENT_STORE_SCRIPTS, { setup: setup ?? deleteDatabase }));
  const result = await opened.page.evaluate(`(${body})(SorelAuth.initialize({ useFirestore: true }).db, ${JSON.stringify(arg ?? null)})`);
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(await opened.violations(), []);
  return result;
}

function deleteDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase('sorel-tessel-pavo-beta');
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error);
  });
}

test('creates the database with its two stores and writes documented rows', async (t) => {
  const result = await inStore(t, async (db) => {
    await db.collection('users').doc('local-user').collection('companies').doc('c1').set({ name: 'A' });
    const open = await LocalDb.openDb();
    const docs = open.transaction('docs').objectStore('docs');
    const row = await new Promise((resolve) => {
      docs.get('users/local-user/companies/c1').onsuccess = (e) => resolve(e.target.result);
    });
    return {
      name: open.name,
      version: open.version,
      stores: [...open.objectStoreNames],
      docsKey: docs.keyPath,
      indexes: Object.fromEntries([...docs.indexNames].map((name) => [name, [docs.index(name).keyPath, docs.index(name).unique]])),
      metaKey: open.transaction('meta').objectStore('meta').keyPath,
      row,
    };
  });
  assert.deepEqual(result, {
    name: 'sorel-tessel-pavo-beta',
    version: 2,
    stores: ['docs', 'meta'],
    docsKey: 'path',
    indexes: { collectionPath: ['collectionPath', false], group: ['group', false], groupId: [['group', 'id'], false] },
    metaKey: 'key',
    row: {
      path: 'users/local-user/companies/c1',
      collectionPath: 'users/local-user/companies',
      group: 'companies',
      id: 'c1',
      data: { name: 'A' },
    },
  });
});

test('makes 20-character ids for doc() and doc(""), and add() writes under a new id', async (t) => {
  const result = await inStore(t, async (db) => {
    const companies = db.collection('users/local-user/companies');
    const added = await companies.add({ name: 'X' });
    return {
      ids: [companies.doc().id, companies.doc('').id, companies.doc(null).id],
      added: added.id,
      addedPath: added.path,
      stored: (await added.get()).data(),
      named: db.doc('/users//local-user/').path,
    };
  });
  for (const id of [...result.ids, result.added]) assert.match(id, /^[a-z0-9]{20}$/);
  assert.equal(new Set(result.ids).size, 3);
  assert.equal(result.addedPath, `users/local-user/companies/${result.added}`);
  assert.deepEqual(result.stored, { name: 'X' });
  assert.equal(result.named, 'users/local-user');
});

test('set replaces, merging set merges at every depth, update replaces top-level fields', async (t) => {
  const result = await inStore(t, async (db) => {
    const ref = db.doc('t/doc');
    const read = async () => (await ref.get()).data();
    const out = {};
    await ref.set({ a: 1, b: 2 });
    await ref.set({ a: 3 });
    out.plain = await read();
    await ref.set({ a: 1, b: 2 });
    await ref.set({ a: 3 }, { merge: true });
    out.merged = await read();
    await ref.set({ info: { x: 0, y: 2, deep: { p: 1, q: 2 } } });
    await ref.set({ info: { x: 1, deep: { q: 3 } } }, { merge: true });
    out.nestedMerge = await read();
    await ref.set({ info: { x: 0, y: 2 } });
    await ref.update({ info: { x: 1 } });
    out.updated = await read();
    await ref.set({ keep: true, list: [1, { n: 2 }] }, { merge: false });
    await ref.set({ list: [3] }, { merge: true });
    out.arraysReplace = await read();
    return out;
  });
  assert.deepEqual(result.plain, { a: 3 });
  assert.deepEqual(result.merged, { a: 3, b: 2 });
  assert.deepEqual(result.nestedMerge, { info: { x: 1, y: 2, deep: { p: 1, q: 3 } } });
  assert.deepEqual(result.updated, { info: { x: 1 } });
  assert.deepEqual(result.arraysReplace, { keep: true, list: [3] });
});

test('the delete and server-timestamp sentinels act at every depth of set and at the top of update', async (t) => {
  const result = await inStore(t, async (db) => {
    const { serverTimestamp, delete: deleteField } = firebase.firestore.FieldValue;
    const ref = db.doc('t/doc');
    const read = async () => (await ref.get()).data();
    const isDate = (v) => v instanceof Date && !Number.isNaN(v.getTime());
    const out = {};
    const before = Date.now();
    await ref.set({
      a: 1,
      gone: deleteField(),
      meta: { at: serverTimestamp(), inner: { at: serverTimestamp() } },
      list: [serverTimestamp()],
    });
    let data = await read();
    out.plainSet = {
      keys: Object.keys(data).sort(),
      dates: isDate(data.meta.at) && isDate(data.meta.inner.at) && data.meta.at.getTime() >= before,
      arrayKept: data.list[0],
    };
    await ref.set({ a: deleteField(), meta: { inner: deleteField(), stamp: serverTimestamp() } }, { merge: true });
    data = await read();
    out.mergeSet = { keys: Object.keys(data).sort(), metaKeys: Object.keys(data.meta).sort(), stamp: isDate(data.meta.stamp) };
    await ref.update({ list: deleteField(), updatedAt: serverTimestamp(), nested: { at: serverTimestamp() } });
    data = await read();
    out.update = { keys: Object.keys(data).sort(), updatedAt: isDate(data.updatedAt), nestedStaysMarker: data.nested.at };
    return out;
  });
  assert.deepEqual(result.plainSet, { keys: ['a', 'list', 'meta'], dates: true, arrayKept: { _fv: 'serverTimestamp' } });
  assert.deepEqual(result.mergeSet, { keys: ['list', 'meta'], metaKeys: ['at', 'stamp'], stamp: true });
  assert.deepEqual(result.update, {
    keys: ['meta', 'nested', 'updatedAt'],
    updatedAt: true,
    nestedStaysMarker: { _fv: 'serverTimestamp' },
  });
});

test('snapshots report existence and hand out fresh deep copies', async (t) => {
  const result = await inStore(t, async (db) => {
    const ref = db.doc('t/doc');
    const missing = await ref.get();
    await ref.set({ when: new Date(Date.UTC(2026, 0, 2)), nested: { list: [1, 2] } });
    const snap = await ref.get();
    const first = snap.data();
    first.nested.list.push(3);
    first.when.setFullYear(1999);
    const second = snap.data();
    await ref.delete();
    await ref.delete();
    return {
      missing: { exists: missing.exists, data: missing.data(), id: missing.id, path: missing.ref.path },
      exists: snap.exists,
      second: { list: second.nested.list, isDate: second.when instanceof Date, iso: second.when.toISOString() },
      afterDelete: (await ref.get()).exists,
    };
  });
  assert.deepEqual(result.missing, { exists: false, data: undefined, id: 'doc', path: 't/doc' });
  assert.equal(result.exists, true);
  assert.deepEqual(result.second, { list: [1, 2], isDate: true, iso: '2026-01-02T00:00:00.000Z' });
  assert.equal(result.afterDelete, false);
});

test('update of a missing document rejects with its path and writes nothing', async (t) => {
  const result = await inStore(t, async (db) => {
    const ref = db.doc('users/local-user/companies/none');
    const error = await ref.update({ name: 'x' }).then(
      () => null,
      (e) => e.message,
    );
    return { error, exists: (await ref.get()).exists };
  });
  assert.deepEqual(result, { error: 'No document to update: users/local-user/companies/none', exists: false });
});

test('queries sort by one field with missing values last both ways, then limit', async (t) => {
  const result = await inStore(t, async (db) => {
    const col = db.collection('c');
    await col.doc('a').set({ sortOrder: 2 });
    await col.doc('b').set({ other: 1 });
    await col.doc('c').set({ sortOrder: 0 });
    await col.doc('d').set({ sortOrder: null });
    await col.doc('e').set({ sortOrder: 0 });
    await db.doc('c/a/sub/x').set({ sortOrder: -1 });
    await db.doc('other/z').set({ sortOrder: 1 });
    const ids = async (query) => (await query.get()).docs.map((d) => d.id);
    const text = db.collection('s');
    await text.doc('1').set({ name: 'b' });
    await text.doc('2').set({ name: 'B' });
    await text.doc('3').set({ name: 'a' });
    const empty = await db.collection('nothing').get();
    return {
      unsorted: await ids(col),
      asc: await ids(col.orderBy('sortOrder')),
      desc: await ids(col.orderBy('sortOrder', 'desc')),
      descLimit: await ids(col.orderBy('sortOrder', 'desc').limit(1)),
      limitThenOrder: await ids(col.limit(2).orderBy('sortOrder', 'desc')),
      replacedOrder: await ids(col.orderBy('other').orderBy('sortOrder')),
      strings: await ids(text.orderBy('name')),
      size: (await col.get()).size,
      empty: { empty: empty.empty, size: empty.size, docs: empty.docs.length },
    };
  });
  assert.deepEqual(result.unsorted, ['a', 'b', 'c', 'd', 'e']);
  assert.deepEqual(result.asc, ['c', 'e', 'a', 'b', 'd']);
  assert.deepEqual(result.desc, ['a', 'c', 'e', 'b', 'd']);
  assert.deepEqual(result.descLimit, ['a']);
  assert.deepEqual(result.limitThenOrder, ['a', 'c']);
  assert.deepEqual(result.replacedOrder, ['c', 'e', 'a', 'b', 'd']);
  assert.deepEqual(result.strings, ['2', '3', '1']);
  assert.equal(result.size, 5);
  assert.deepEqual(result.empty, { empty: true, size: 0, docs: 0 });
});

const C = 'users/local-user/companies';

test('a collection group read finds the collection name under every parent of the local user, all or by one id', async (t) => {
  const result = await inStore(
    t,
    async (db, C) => {
      const batch = db.batch();
      for (const path of [
        `${C}/b/sites/s1`,
        `${C}/a/sites/s2`,
        `${C}/a/sites/s1`,
        `${C}/a/sites/s1/notes/n/sites/deep`,
        `${C}/a/sites/s1/monthlyInspections/2026-07`,
        `${C}/a/sites/s1/monthlyInspections/2026-06`,
        `${C}/b/sites/s1/monthlyInspections/2026-07`,
        `${C}/a/sites/s1/equipments/2026-07`,
        'users/other/companies/z/sites/s1',
        'users/other/companies/z/sites/s1/monthlyInspections/2026-07',
        'sites/root',
      ])
        batch.set(db.doc(path), { at: path });
      await batch.commit();
      const { documentId } = firebase.firestore.FieldPath;
      const paths = async (query) => (await query.get()).docs.map((doc) => doc.ref.path);
      const months = db.collectionGroup('monthlyInspections');
      const refusal = (query) =>
        query.get().then(
          () => 'resolved',
          (e) => e.message,
        );
      const june = (await months.where(documentId(), '==', '2026-06').get()).docs[0];
      return {
        sites: await paths(db.collectionGroup('sites')),
        july: await paths(months.where(documentId(), '==', '2026-07')),
        august: await paths(months.where(documentId(), '==', '2026-08')),
        june: { data: june.data(), site: june.ref.parent.parent.path, company: june.ref.parent.parent.parent.parent.id },
        rootParent: db.collection('top').parent,
        refused: await Promise.all(
          [
            db.collectionGroup('a/b'),
            db.collectionGroup(''),
            months.where('month', '==', '2026-07'),
            months.where(documentId(), '>=', '2026-07'),
            months.where(documentId(), '==', `${C}/a/sites/s1/monthlyInspections/2026-07`),
            months.where(documentId(), '==', '2026-07').where(documentId(), '==', '2026-06'),
          ].map(refusal),
        ),
      };
    },
    C,
  );
  assert.deepEqual(result.sites, [`${C}/a/sites/s1`, `${C}/a/sites/s1/notes/n/sites/deep`, `${C}/a/sites/s2`, `${C}/b/sites/s1`]);
  assert.deepEqual(result.july, [`${C}/a/sites/s1/monthlyInspections/2026-07`, `${C}/b/sites/s1/monthlyInspections/2026-07`]);
  assert.deepEqual(result.august, []);
  assert.deepEqual(result.june, { data: { at: `${C}/a/sites/s1/monthlyInspections/2026-06` }, site: `${C}/a/sites/s1`, company: 'a' });
  assert.equal(result.rootParent, null);
  const { refused } = result;
  assert.equal(refused.length, 6);
  refused.slice(0, 2).forEach((message) => assert.match(message, /^Invalid collection group name/));
  refused.slice(2).forEach((message) => assert.match(message, /^collectionGroup: only one where\(FieldPath\.documentId\(\), "==", id\)/));
});

test("a collection group ordered by a field holds each parent's documents in the order of that parent's own query", async (t) => {
  // Texts against numbers compare inconsistently: one sort of the whole group would
  // order p2 and p3 otherwise than their own queries do.
  const odd = { p1: ['b', 1, 'a', 2, '10', undefined, 0, 'c'], p2: [3, 'a', 'B', 2, null, '1'], p3: ['x', 0, 'y'] };
  const numbers = { n1: [2, 0, null, 1], n2: [0, 3] };
  const result = await inStore(
    t,
    async (db, { C, odd, numbers }) => {
      const batch = db.batch();
      for (const [group, parents] of [
        ['odd', odd],
        ['numbers', numbers],
      ]) {
        for (const [parent, values] of Object.entries(parents)) {
          values.forEach((value, at) =>
            batch.set(db.doc(`${C}/${parent}/${group}/d${at}`), value === undefined ? {} : { sortOrder: value }),
          );
        }
      }
      await batch.commit();
      const ids = (docs) => docs.map((doc) => `${doc.ref.parent.parent.id}/${doc.id}`);
      const out = {};
      for (const direction of ['asc', 'desc']) {
        const group = (await db.collectionGroup('odd').orderBy('sortOrder', direction).get()).docs;
        out[direction] = {};
        for (const parent of Object.keys(odd)) {
          out[direction][parent] = {
            split: ids(group.filter((doc) => doc.ref.parent.parent.id === parent)),
            own: ids((await db.collection(`${C}/${parent}/odd`).orderBy('sortOrder', direction).get()).docs),
          };
        }
        out.numbers = {
          ...out.numbers,
          [direction]: ids((await db.collectionGroup('numbers').orderBy('sortOrder', direction).get()).docs),
        };
      }
      return out;
    },
    { C, odd, numbers },
  );
  for (const direction of ['asc', 'desc']) {
    for (const [parent, { split, own }] of Object.entries(result[direction])) {
      assert.equal(split.length, odd[parent].length);
      assert.deepEqual(split, own, `${parent} ${direction}`);
    }
  }
  // Consistent values: one order of the whole group, missing last, ties in path order.
  assert.deepEqual(result.numbers.asc, ['n1/d1', 'n2/d0', 'n1/d3', 'n1/d0', 'n2/d1', 'n1/d2']);
  assert.deepEqual(result.numbers.desc, ['n2/d1', 'n1/d0', 'n1/d3', 'n1/d1', 'n2/d0', 'n1/d2']);
});

test('every writer gives its rows their group; export leaves it out and import computes it again', async (t) => {
  const result = await inStore(
    t,
    async (db, C) => {
      const groups = async () => {
        const open = await LocalDb.openDb();
        return new Promise((resolve) => {
          open.transaction('docs').objectStore('docs').getAll().onsuccess = (e) =>
            resolve(Object.fromEntries(e.target.result.map((row) => [row.path, row.group])));
        });
      };
      await db.doc(`${C}/c1`).set({ name: 'A' });
      await db.doc(`${C}/c1/sites/s1`).set({ name: 'S' }, { merge: true });
      await db.doc(`${C}/c1`).update({ name: 'B' });
      const added = await db.collection(`${C}/c1/sites/s1/equipments`).add({ equipmentType: 'energy_meter' });
      await db
        .batch()
        .set(db.doc(`${C}/c1/sites/s1/monthlyInspections/2026-07`), { month: '2026-07' })
        .update(db.doc(`${C}/c1/sites/s1`), { name: 'T' })
        .set(db.doc('users/local-user'), { inspectorInfo: {} })
        .commit();
      await LocalDb.setMeta('demoSeeded', true);
      const written = await groups();
      const exported = await LocalDb.exportAll();
      await LocalDb.clearAll();
      await LocalDb.replaceAll(exported.documents, exported.meta);
      return {
        added: added.id,
        written,
        exported,
        imported: await groups(),
        exportedAgain: await LocalDb.exportAll(),
        // Read two at a time and handed over in parts (5 documents: parts of 2, 2 and 1).
        parts: await (async () => {
          const parts = [];
          const read = await LocalDb.exportAll({ partSize: 2, onDocuments: (part) => parts.push(part) });
          return { parts, read };
        })(),
        sites: (await db.collectionGroup('sites').get()).docs.map((doc) => doc.data()),
      };
    },
    C,
  );
  assert.deepEqual(result.written, {
    'users/local-user': 'users',
    [`${C}/c1`]: 'companies',
    [`${C}/c1/sites/s1`]: 'sites',
    [`${C}/c1/sites/s1/equipments/${result.added}`]: 'equipments',
    [`${C}/c1/sites/s1/monthlyInspections/2026-07`]: 'monthlyInspections',
  });
  for (const document of result.exported.documents) assert.deepEqual(Object.keys(document), ['path', 'data']);
  assert.equal(result.exported.documents.length, 5);
  assert.deepEqual(result.imported, result.written);
  // The import is a change of its own: the store's change mark is new.
  assert.deepEqual({ ...result.exportedAgain, changeMark: null }, { ...result.exported, changeMark: null });
  assert.notEqual(result.exportedAgain.changeMark, result.exported.changeMark);
  assert.deepEqual(
    result.parts.parts.map((part) => part.length),
    [2, 2, 1],
  );
  assert.deepEqual(result.parts.parts.flat(), result.exported.documents);
  assert.deepEqual(result.parts.read, { documents: null, meta: result.exported.meta, changeMark: result.exportedAgain.changeMark });
  assert.deepEqual(result.sites, [{ name: 'T' }]);
});

test('a replacement of thousands of documents writes them all, and one refused in a late part keeps everything as it was', async (t) => {
  const result = await inStore(
    t,
    async (db, C) => {
      await db.doc(`${C}/kept`).set({ name: '前からある' });
      await LocalDb.setMeta('demoSeeded', true);
      const before = await LocalDb.exportAll();
      const documents = Array.from({ length: 2500 }, (_, at) => ({
        path: `${C}/c${String(at).padStart(4, '0')}`,
        data: { name: `社${at}` },
      }));
      const put = IDBObjectStore.prototype.put;
      let puts = 0;
      IDBObjectStore.prototype.put = function (...args) {
        if (this.name === 'docs' && ++puts === 2100) throw new DOMException('disk full', 'QuotaExceededError');
        return put.apply(this, args);
      };
      const refused = await LocalDb.replaceAll(documents, []).then(
        () => 'replaced',
        (error) => error.message,
      );
      IDBObjectStore.prototype.put = put;
      const afterRefusal = await LocalDb.exportAll();
      await LocalDb.replaceAll(documents, [{ key: 'demoSeeded', value: true }]);
      const replaced = await LocalDb.exportAll();
      return { refused, puts, kept: JSON.stringify(afterRefusal) === JSON.stringify(before), replaced: replaced.documents, documents };
    },
    C,
  );
  assert.deepEqual([result.refused, result.puts, result.kept], ['disk full', 2100, true]);
  assert.deepEqual(result.replaced, result.documents);
});

// A profile of the first version, made by hand: rows without their group, among them
// a damaged one without data, rows outside the local user, and more equipment than the
// upgrade reads at once.
const EQUIPMENT = Array.from({ length: 2100 }, (_, at) => `${C}/c1/sites/s1/equipments/e${String(at).padStart(4, '0')}`);
const VERSION_ONE_ROWS = [
  'users/local-user',
  `${C}/c1`,
  `${C}/c1/sites/s1`,
  `${C}/c1/sites/s2`,
  `${C}/c1/sites/s1/monthlyInspections/2026-07`,
  `${C}/c1/sites/s1/monthlyInspections/2026-06`,
  ...EQUIPMENT,
  'users/other/companies/z/sites/s1',
  't/doc',
].map((path) => {
  const segments = path.split('/');
  const row = { path, collectionPath: segments.slice(0, -1).join('/'), id: segments.at(-1), data: { at: path } };
  if (path.endsWith('/s2')) delete row.data;
  return row;
});

function makeVersionOne(rows) {
  return new Promise((resolve, reject) => {
    const removal = indexedDB.deleteDatabase('sorel-tessel-pavo-beta');
    removal.onerror = () => reject(removal.error);
    removal.onsuccess = () => {
      const request = indexedDB.open('sorel-tessel-pavo-beta', 1);
      request.onupgradeneeded = () => {
        const docs = request.result.createObjectStore('docs', { keyPath: 'path' });
        docs.createIndex('collectionPath', 'collectionPath', { unique: false });
        for (const row of rows) docs.put(row);
        request.result.createObjectStore('meta', { keyPath: 'key' }).put({ key: 'demoSeeded', value: true });
      };
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
      request.onerror = () => reject(request.error);
    };
  });
}

test('a version-1 profile is upgraded with every row kept and found by its group', async (t) => {
  const result = await inStore(
    t,
    async (db, C) => {
      const open = await LocalDb.openDb();
      const rows = await new Promise((resolve) => {
        open.transaction('docs').objectStore('docs').getAll().onsuccess = (e) => resolve(e.target.result);
      });
      const paths = async (query) => (await query.get()).docs.map((doc) => [doc.ref.path, doc.exists]);
      return {
        version: open.version,
        rows,
        sites: await paths(db.collectionGroup('sites')),
        july: await paths(db.collectionGroup('monthlyInspections').where(firebase.firestore.FieldPath.documentId(), '==', '2026-07')),
        companies: await paths(db.collection(`${C}`)),
        equipment: (await db.collectionGroup('equipments').get()).docs.map((doc) => doc.ref.path),
        meta: await LocalDb.getMeta('demoSeeded'),
      };
    },
    C,
    { setup: `(${makeVersionOne})(${JSON.stringify(VERSION_ONE_ROWS)})` },
  );
  assert.equal(result.version, 2);
  const expected = VERSION_ONE_ROWS.map((row) => ({ ...row, group: row.collectionPath.split('/').at(-1) }));
  assert.deepEqual(
    result.rows,
    expected.sort((a, b) => (a.path < b.path ? -1 : 1)),
  );
  assert.deepEqual(result.sites, [
    [`${C}/c1/sites/s1`, true],
    [`${C}/c1/sites/s2`, false],
  ]);
  assert.deepEqual(result.july, [[`${C}/c1/sites/s1/monthlyInspections/2026-07`, true]]);
  assert.deepEqual(result.companies, [[`${C}/c1`, true]]);
  assert.deepEqual(result.equipment, EQUIPMENT);
  assert.equal(result.meta, true);
});

test('a batch is all or nothing: a failing operation leaves nothing of it written', async (t) => {
  const result = await inStore(t, async (db) => {
    const exists = async (path) => (await db.doc(path).get()).exists;
    await db.doc('c/keep').set({ v: 1 });
    const failing = db.batch().set(db.doc('c/first'), { v: 1 }).update(db.doc('c/missing'), { v: 2 }).delete(db.doc('c/keep'));
    const error = await failing.commit().then(
      () => null,
      (e) => e.message,
    );
    const afterFailure = { first: await exists('c/first'), keep: await exists('c/keep') };

    const batch = db.batch();
    batch.set(db.doc('c/x'), { a: 1 });
    batch.update(db.doc('c/x'), { b: 2 });
    batch.set(db.doc('c/x'), { c: 3 }, { merge: true });
    batch.delete(db.doc('c/keep'));
    const committing = batch.commit();
    batch.set(db.doc('c/late'), { v: 1 });
    await committing;
    return {
      error,
      afterFailure,
      x: (await db.doc('c/x').get()).data(),
      keep: await exists('c/keep'),
      late: await exists('c/late'),
      emptyBatch: await db
        .batch()
        .commit()
        .then(() => 'resolved'),
    };
  });
  assert.equal(result.error, 'No document to update: c/missing');
  assert.deepEqual(result.afterFailure, { first: false, keep: true });
  assert.deepEqual(result.x, { a: 1, b: 2, c: 3 });
  assert.equal(result.keep, false);
  assert.equal(result.late, false);
  assert.equal(result.emptyBatch, 'resolved');
});

test("overlapping writes to one document keep each other's fields", async (t) => {
  const result = await inStore(t, async (db) => {
    const ref = db.doc('c/shared');
    await ref.set({ base: 0 });
    await Promise.all([
      ref.set({ a: 1 }, { merge: true }),
      ref.set({ b: 2 }, { merge: true }),
      ref.update({ c: 3 }),
      ref.set({ nested: { x: 1 } }, { merge: true }),
      ref.set({ nested: { y: 2 } }, { merge: true }),
    ]);
    return (await ref.get()).data();
  });
  assert.deepEqual(result, { base: 0, a: 1, b: 2, c: 3, nested: { x: 1, y: 2 } });
});

test('bad input rejects with a clear error and writes nothing', async (t) => {
  const result = await inStore(t, async (db) => {
    const message = (promise) =>
      promise.then(
        () => 'resolved',
        (e) => `${e.name}: ${e.message}`,
      );
    await db.doc('c/kept').set({ v: 1 });
    const out = {
      nullData: await message(db.doc('c/a').set(null)),
      textData: await message(db.doc('c/a').set('text')),
      arrayData: await message(db.doc('c/a').set([1, 2])),
      dateData: await message(db.doc('c/a').set(new Date())),
      updateNumber: await message(db.doc('c/kept').update(5)),
      emptyId: await message(db.doc('users/local-user/companies/').set({ v: 1 })),
      emptyCompanyId: await message(db.doc('users/local-user/companies//sites/s1').set({ v: 1 })),
      emptyIdRead: await message(db.doc('users/local-user/companies/').get()),
      documentAsCollection: await message(db.collection('users/local-user').get()),
      documentAsCollectionAdd: await message(db.collection('users/local-user').add({ v: 1 })),
      functionValue: await message(db.doc('c/kept').set({ v: 2, f: () => 1 })),
      symbolValue: await message(db.doc('c/kept').update({ s: Symbol('x') })),
      badBatch: await message(db.batch().set(db.doc('c/b1'), { v: 1 }).set(db.doc('c/'), { v: 1 }).commit()),
      uncloneableBatch: await message(
        db
          .batch()
          .set(db.doc('c/b2'), { v: 1 })
          .set(db.doc('c/b3'), { nested: { f: () => 1 } })
          .commit(),
      ),
    };
    out.kept = (await db.doc('c/kept').get()).data();
    const open = await LocalDb.openDb();
    out.written = await new Promise((resolve) => {
      open.transaction('docs').objectStore('docs').getAllKeys().onsuccess = (e) => resolve(e.target.result);
    });
    return out;
  });
  for (const key of ['nullData', 'textData', 'arrayData', 'dateData', 'updateNumber']) {
    assert.match(result[key], /^TypeError: .*must be a map/, key);
  }
  for (const key of ['emptyId', 'emptyCompanyId', 'emptyIdRead', 'documentAsCollection', 'documentAsCollectionAdd', 'badBatch']) {
    assert.match(result[key], /^Error: Invalid (document|collection) path/, key);
  }
  for (const key of ['functionValue', 'symbolValue', 'uncloneableBatch']) {
    assert.match(result[key], /^DataCloneError: /, key);
  }
  assert.deepEqual(result.kept, { v: 1 });
  assert.deepEqual(result.written, ['c/kept']);
});

test('a database that cannot be opened makes every operation reject, also later', async (t) => {
  // A newer version of the database already exists, so opening the store's own version fails.
  const result = await inStore(
    t,
    async (db) => {
      const outcome = (promise) =>
        Promise.race([
          promise.then(
            () => 'resolved',
            (e) => e.name,
          ),
          new Promise((resolve) => setTimeout(() => resolve('hung'), 3000)),
        ]);
      return [
        await outcome(db.doc('c/a').get()),
        await outcome(db.doc('c/a').set({ v: 1 })),
        await outcome(db.doc('c/a').update({ v: 1 })),
        await outcome(db.collection('c').get()),
        await outcome(db.collectionGroup('c').get()),
        await outcome(db.batch().delete(db.doc('c/a')).commit()),
        await outcome(LocalDb.getMeta('demoSeeded')),
        await outcome(LocalDb.setMeta('demoSeeded', true)),
        await outcome(LocalDb.clearAll()),
        await outcome(LocalDb.openDb()),
      ];
    },
    null,
    {
      setup: () =>
        new Promise((resolve, reject) => {
          const request = indexedDB.open('sorel-tessel-pavo-beta', 5);
          request.onsuccess = () => {
            request.result.close();
            resolve();
          };
          request.onerror = () => reject(request.error);
        }),
    },
  );
  assert.deepEqual(result, Array(10).fill('VersionError'));
});

test('reads issued together share one transaction, each with its own result and copies; a later write is seen by a later read', async (t) => {
  const result = await inStore(t, async (db) => {
    await db.doc('c/a').set({ v: 1, nested: { n: 1 } });
    await db.doc('c/b').set({ v: 2 });
    const modes = [];
    const transaction = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function (stores, mode) {
      modes.push(mode ?? 'readonly');
      return transaction.apply(this, arguments);
    };
    const [first, second, missing, list, invalid] = await Promise.allSettled([
      db.doc('c/a').get(),
      db.doc('c/a').get(),
      db.doc('c/none').get(),
      db.collection('c').orderBy('v', 'desc').get(),
      db.doc('c').get(),
    ]);
    const readsTogether = modes.splice(0);
    const copy = first.value.data();
    copy.nested.n = 99;
    // A read issued after a write in the same turn sees the write; one issued before does not.
    const before = db.doc('c/b').get();
    const write = db.doc('c/b').set({ v: 3 });
    const after = db.doc('c/b').get();
    const [seenBefore, , seenAfter] = await Promise.all([before, write, after]);
    return {
      readsTogether,
      first: first.value.data(),
      second: second.value.data(),
      missing: missing.value.exists,
      list: list.value.docs.map((doc) => doc.id),
      invalid: invalid.status,
      seenBefore: seenBefore.data().v,
      seenAfter: seenAfter.data().v,
      modesAround: modes,
    };
  });
  assert.deepEqual(result, {
    readsTogether: ['readonly'],
    first: { v: 1, nested: { n: 1 } },
    second: { v: 1, nested: { n: 1 } },
    missing: false,
    list: ['b', 'a'],
    invalid: 'rejected',
    seenBefore: 2,
    seenAfter: 3,
    modesAround: ['readonly', 'readwrite', 'readonly'],
  });
});

test('metadata rows are read, replaced and cleared with the documents', async (t) => {
  const result = await inStore(t, async (db) => {
    const out = { missing: await LocalDb.getMeta('demoSeeded') };
    await LocalDb.setMeta('demoSeeded', true);
    await LocalDb.setMeta('demoSeeded', { at: 1 });
    out.stored = await LocalDb.getMeta('demoSeeded');
    await db.doc('c/a').set({ v: 1 });
    await LocalDb.clearAll();
    out.afterClear = { meta: await LocalDb.getMeta('demoSeeded'), doc: (await db.doc('c/a').get()).exists };
    out.constants = [LocalDb.LOCAL_UID, LocalDb.LOCAL_EMAIL];
    return out;
  });
  assert.deepEqual(result, {
    missing: null,
    stored: { at: 1 },
    afterClear: { meta: null, doc: false },
    constants: ['local-user', '体験版ユーザー（ローカル）'],
  });
});

test('every write of documents marks the store changed until a backup holding that write clears it', async (t) => {
  const result = await inStore(t, async (db) => {
    const mark = () => LocalDb.changeMark();
    const out = { fresh: await mark() };
    await LocalDb.setMeta('demoSeeded', true);
    out.afterMeta = await mark();
    await db.doc('users/local-user/companies/c1').set({ name: 'A' });
    const first = await mark();
    const exported = await LocalDb.exportAll();
    out.exported = { mark: exported.changeMark === first, metaKeys: exported.meta.map((row) => row.key) };
    const batch = db.batch();
    batch.update(db.doc('users/local-user/companies/c1'), { name: 'B' });
    await batch.commit();
    const second = await mark();
    out.newMark = second !== null && second !== first;
    await LocalDb.clearChangeMark(first);
    out.olderCleared = (await mark()) === second;
    await LocalDb.clearChangeMark(second);
    out.cleared = await mark();
    await db.doc('users/local-user/companies/c1').delete();
    out.afterDelete = (await mark()) !== null;
    await LocalDb.clearChangeMark(await mark());
    await LocalDb.replaceAll(
      [{ path: 'users/local-user/companies/c2', data: { name: 'C' } }],
      [
        { key: 'demoSeeded', value: true },
        { key: 'changedSinceBackup', value: 'from-the-file' },
      ],
    );
    const replaced = await mark();
    out.replaced = replaced !== null && replaced !== 'from-the-file';
    return out;
  });
  assert.deepEqual(result, {
    fresh: null,
    afterMeta: null,
    exported: { mark: true, metaKeys: ['demoSeeded'] },
    newMark: true,
    olderCleared: true,
    cleared: null,
    afterDelete: true,
    replaced: true,
  });
});

// The store is built from files of one layer each: the page sees firebase and LocalDb
// alone, and the last file says which layers are missing when it is loaded without them.
test("the store's layers leave only firebase and LocalDb on the page", async (t) => {
  const published = await inStore(t, () => ['firebase', 'LocalDb', 'LocalStoreLayers'].map((name) => typeof window[name]));
  assert.deepEqual(published, ['object', 'object', 'undefined']);
  const alone = await withPage(t, harness.openBlank(['store-rows.js', 'local-firestore.js']));
  assert.equal(alone.errors.length, 1);
  assert.match(
    String(alone.errors[0]),
    /local-firestore\.js needs store-rows\.js, store-references\.js, store-batches\.js and store-transfer\.js/,
  );
  assert.equal(await alone.page.evaluate(() => typeof window.firebase), 'undefined');
});

test('the compatibility object and SorelAuth hand out the shared services', async (t) => {
  const opened = await withPage(t, harness.openBlank(DOCUMENT_STORE_SCRIPTS));
  const result = await opened.page.evaluate(() => {
    const appsBefore = firebase.apps.length;
    const plain = SorelAuth.initialize({});
    const full = SorelAuth.initialize({ useFirestore: true, useAnalytics: true });
    return {
      appsBefore,
      apps: firebase.apps.map((app) => app.name),
      initializeAgain: firebase.initializeApp({}) === firebase.apps[0],
      plain: { db: plain.db, storage: plain.storage, auth: plain.auth === firebase.auth() },
      fullDb: full.db === firebase.firestore() && firebase.firestore() === firebase.firestore(),
      analytics: firebase.analytics(),
      sentinels: [firebase.firestore.FieldValue.serverTimestamp(), firebase.firestore.FieldValue.delete()],
      config: SorelAuth.config,
    };
  });
  assert.deepEqual(result, {
    appsBefore: 0,
    apps: ['[DEFAULT]'],
    initializeAgain: true,
    plain: { db: null, storage: null, auth: true },
    fullDb: true,
    analytics: {},
    sentinels: [{ _fv: 'serverTimestamp' }, { _fv: 'delete' }],
    config: { projectId: 'sorel-tessel-pavo-beta', offline: true },
  });
});

test('the local user is always signed in and listeners are called only asynchronously', async (t) => {
  const opened = await withPage(t, harness.openBlank(DOCUMENT_STORE_SCRIPTS));
  const duringCall = await opened.page.evaluate(() => {
    const auth = firebase.auth();
    const calls = [];
    window.calls = calls;
    window.unsubscribe = auth.onAuthStateChanged((user) => calls.push(['fn', user.uid, user.email]));
    auth.onAuthStateChanged({ next: (user) => calls.push(['observer', user.uid]) });
    const dropped = auth.onAuthStateChanged(() => calls.push(['dropped']));
    dropped();
    return calls.length;
  });
  // Proves that the dropped listener is never called: by the end of the pause the others were.
  await quietFor('listenerCall');
  const result = await opened.page.evaluate(async (callsDuringCall) => {
    const auth = firebase.auth();
    const { calls, unsubscribe } = window;
    const duringCall = callsDuringCall;
    const afterTimer = calls.length;
    const signIn = await auth.signInWithEmailAndPassword('x@example.com', 'pw');
    const afterSignIn = calls.length;
    unsubscribe();
    await auth.signOut();
    await auth.setPersistence('local');
    const reset = await auth.sendPasswordResetEmail('x@example.com').then(
      () => null,
      (e) => e.message,
    );
    return { duringCall, afterTimer, afterSignIn, calls, signedInAs: signIn.user.uid, reset, afterSignOut: calls.length };
  }, duringCall);
  assert.equal(result.duringCall, 0);
  assert.equal(result.afterTimer, 2);
  assert.equal(result.afterSignIn, 4);
  assert.deepEqual(result.calls.slice(0, 2), [
    ['fn', 'local-user', '体験版ユーザー（ローカル）'],
    ['observer', 'local-user'],
  ]);
  assert.equal(result.signedInAs, 'local-user');
  assert.equal(result.reset, '体験版ではパスワード再設定は利用できません。');
  assert.equal(result.afterSignOut, 4);
});
