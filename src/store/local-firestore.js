/*
 * The local document store: keeps every document in this web view's IndexedDB and
 * offers the pages the calls of the hosted document database's compatibility client
 * (firebase.firestore(), firebase.auth()), always signed in as the one local user.
 * Publishes `firebase` and `LocalDb`. Built in layers, each a file loaded before this one:
 * store-rows.js (rows and transactions), store-references.js (references and queries),
 * store-batches.js (write batches) and store-transfer.js (the whole store exported and
 * replaced).
 */
(function (global) {
  'use strict';

  const layers = global.LocalStoreLayers;
  if (!layers || !layers.WriteBatch || !layers.replaceAll || !layers.DocumentReference) {
    throw new Error('local-firestore.js needs store-rows.js, store-references.js, store-batches.js and store-transfer.js loaded before it');
  }
  delete global.LocalStoreLayers;
  const {
    DOCS_STORE,
    META_STORE,
    LOCAL_UID,
    LOCAL_EMAIL,
    SERVER_TIMESTAMP,
    DELETE_FIELD,
    DOCUMENT_ID,
    CHANGE_MARK,
    splitPath,
    openDb,
    runTransaction,
    onRequest,
    markChanged,
    DocumentReference,
    CollectionReference,
    CollectionGroupQuery,
    WriteBatch,
    documentPathProblem,
    exportAll,
    documentPaths,
    replaceAll,
  } = layers;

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
      return runTransaction(
        META_STORE,
        'readonly',
        (transaction, fail) =>
          new Promise((resolve) => {
            onRequest(transaction.objectStore(META_STORE).get(key), fail, (row) => resolve(row ? row.value : null));
          }),
      ).then((value) => (value === undefined ? null : value));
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
})(globalThis);
