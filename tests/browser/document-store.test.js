// The local document store in Chromium's real IndexedDB, loaded from belmora-serve
// under the real content security policy.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';

const harness = useBrowser();
const STORE_SCRIPTS = ['local-firestore.js', 'firebase-config.js'];

// Runs `body(db)` in a fresh store page; `db` is the shared Firestore object.
async function inStore(t, body, arg, { setup } = {}) {
  const opened = await withPage(t, harness.openBlank(STORE_SCRIPTS, { setup: setup ?? deleteDatabase }));
  const result = await opened.page.evaluate(
    `(${body})(SorelAuth.initialize({ useFirestore: true }).db, ${JSON.stringify(arg ?? null)})`,
  );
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
    const row = await new Promise((resolve) => { docs.get('users/local-user/companies/c1').onsuccess = (e) => resolve(e.target.result); });
    return {
      name: open.name,
      version: open.version,
      stores: [...open.objectStoreNames],
      docsKey: docs.keyPath,
      indexes: [...docs.indexNames],
      indexKey: docs.index('collectionPath').keyPath,
      unique: docs.index('collectionPath').unique,
      metaKey: open.transaction('meta').objectStore('meta').keyPath,
      row,
    };
  });
  assert.deepEqual(result, {
    name: 'sorel-tessel-pavo-beta',
    version: 1,
    stores: ['docs', 'meta'],
    docsKey: 'path',
    indexes: ['collectionPath'],
    indexKey: 'collectionPath',
    unique: false,
    metaKey: 'key',
    row: { path: 'users/local-user/companies/c1', collectionPath: 'users/local-user/companies', id: 'c1', data: { name: 'A' } },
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
    await ref.set({ a: 1, gone: deleteField(), meta: { at: serverTimestamp(), inner: { at: serverTimestamp() } }, list: [serverTimestamp()] });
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
  assert.deepEqual(result.update, { keys: ['meta', 'nested', 'updatedAt'], updatedAt: true, nestedStaysMarker: { _fv: 'serverTimestamp' } });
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
    const error = await ref.update({ name: 'x' }).then(() => null, (e) => e.message);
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

test('a batch is all or nothing: a failing operation leaves nothing of it written', async (t) => {
  const result = await inStore(t, async (db) => {
    const exists = async (path) => (await db.doc(path).get()).exists;
    await db.doc('c/keep').set({ v: 1 });
    const failing = db.batch()
      .set(db.doc('c/first'), { v: 1 })
      .update(db.doc('c/missing'), { v: 2 })
      .delete(db.doc('c/keep'));
    const error = await failing.commit().then(() => null, (e) => e.message);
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
      emptyBatch: await db.batch().commit().then(() => 'resolved'),
    };
  });
  assert.equal(result.error, 'No document to update: c/missing');
  assert.deepEqual(result.afterFailure, { first: false, keep: true });
  assert.deepEqual(result.x, { a: 1, b: 2, c: 3 });
  assert.equal(result.keep, false);
  assert.equal(result.late, false);
  assert.equal(result.emptyBatch, 'resolved');
});

test('overlapping writes to one document keep each other\'s fields', async (t) => {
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
    const message = (promise) => promise.then(() => 'resolved', (e) => `${e.name}: ${e.message}`);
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
      uncloneableBatch: await message(db.batch().set(db.doc('c/b2'), { v: 1 }).set(db.doc('c/b3'), { nested: { f: () => 1 } }).commit()),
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
  // A newer version of the database already exists, so opening version 1 fails.
  const result = await inStore(t, async (db) => {
    const outcome = (promise) => Promise.race([
      promise.then(() => 'resolved', (e) => e.name),
      new Promise((resolve) => setTimeout(() => resolve('hung'), 3000)),
    ]);
    return [
      await outcome(db.doc('c/a').get()),
      await outcome(db.doc('c/a').set({ v: 1 })),
      await outcome(db.doc('c/a').update({ v: 1 })),
      await outcome(db.collection('c').get()),
      await outcome(db.batch().delete(db.doc('c/a')).commit()),
      await outcome(LocalDb.getMeta('demoSeeded')),
      await outcome(LocalDb.setMeta('demoSeeded', true)),
      await outcome(LocalDb.clearAll()),
      await outcome(LocalDb.openDb()),
    ];
  }, null, {
    setup: () => new Promise((resolve, reject) => {
      const request = indexedDB.open('sorel-tessel-pavo-beta', 5);
      request.onsuccess = () => { request.result.close(); resolve(); };
      request.onerror = () => reject(request.error);
    }),
  });
  assert.deepEqual(result, Array(9).fill('VersionError'));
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
      db.doc('c/a').get(), db.doc('c/a').get(), db.doc('c/none').get(), db.collection('c').orderBy('v', 'desc').get(), db.doc('c').get(),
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

test('the compatibility object and SorelAuth hand out the shared services', async (t) => {
  const opened = await withPage(t, harness.openBlank(STORE_SCRIPTS));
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
  const opened = await withPage(t, harness.openBlank(STORE_SCRIPTS));
  const result = await opened.page.evaluate(async () => {
    const auth = firebase.auth();
    const calls = [];
    const unsubscribe = auth.onAuthStateChanged((user) => calls.push(['fn', user.uid, user.email]));
    auth.onAuthStateChanged({ next: (user) => calls.push(['observer', user.uid]) });
    const dropped = auth.onAuthStateChanged(() => calls.push(['dropped']));
    dropped();
    const duringCall = calls.length;
    // Proves that the dropped listener is never called: by the end of the pause the others were.
    await new Promise((resolve) => setTimeout(resolve, 20));
    const afterTimer = calls.length;
    const signIn = await auth.signInWithEmailAndPassword('x@example.com', 'pw');
    const afterSignIn = calls.length;
    unsubscribe();
    await auth.signOut();
    await auth.setPersistence('local');
    const reset = await auth.sendPasswordResetEmail('x@example.com').then(() => null, (e) => e.message);
    return { duringCall, afterTimer, afterSignIn, calls, signedInAs: signIn.user.uid, reset, afterSignOut: calls.length };
  });
  assert.equal(result.duringCall, 0);
  assert.equal(result.afterTimer, 2);
  assert.equal(result.afterSignIn, 4);
  assert.deepEqual(result.calls.slice(0, 2), [['fn', 'local-user', '体験版ユーザー（ローカル）'], ['observer', 'local-user']]);
  assert.equal(result.signedInAs, 'local-user');
  assert.equal(result.reset, '体験版ではパスワード再設定は利用できません。');
  assert.equal(result.afterSignOut, 4);
});
