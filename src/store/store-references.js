/*
 * The local document store's references and queries: document and collection
 * references, collection-group queries, their snapshots and orderings, and the checks a
 * write passes before anything is written. Builds on store-rows.js.
 */
(function (global) {
  'use strict';

  const {
    COLLECTION_INDEX,
    GROUP_INDEX,
    GROUP_ID_INDEX,
    DOCUMENT_ID,
    isMap,
    copyValue,
    requireMap,
    splitPath,
    randomId,
    checkDocumentPath,
    checkCollectionPath,
    isLocalPath,
    batchedRead,
    readRow,
    applyOperations,
  } = global.LocalStoreLayers;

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
      return batchedRead((store) => store.index(COLLECTION_INDEX).getAllKeys(this.path)).then((paths) =>
        paths.map((path) => new DocumentReference(splitPath(path))),
      );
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
      const supported =
        field === DOCUMENT_ID &&
        operator === '==' &&
        this._id === null &&
        typeof value === 'string' &&
        value !== '' &&
        !value.includes('/');
      const problem =
        this._problem ||
        (supported
          ? null
          : new Error('collectionGroup: only one where(FieldPath.documentId(), "==", id), the id without "/", is supported'));
      return new CollectionGroupQuery(this._name, this._sort, supported ? value : this._id, problem);
    }

    orderBy(field, direction) {
      return new CollectionGroupQuery(this._name, { field, descending: direction === 'desc' }, this._id, this._problem);
    }

    get() {
      if (this._problem) return Promise.reject(this._problem);
      const { _name: name, _id: id } = this;
      return batchedRead((store) =>
        id === null ? store.index(GROUP_INDEX).getAll(name) : store.index(GROUP_ID_INDEX).getAll([name, id]),
      ).then((rows) => {
        // Each index returns the rows of one key in ascending path order.
        const docs = rows.filter((row) => isLocalPath(row.path)).map(rowSnapshot);
        return new QuerySnapshot(this._sort ? orderGroup(docs, this._sort) : docs);
      });
    }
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

  function writeOne(type, reference, data, options) {
    let operation;
    try {
      operation = prepareOperation(type, reference, data, options);
    } catch (error) {
      return Promise.reject(error);
    }
    return applyOperations([operation]);
  }

  Object.assign(global.LocalStoreLayers, {
    DocumentReference,
    CollectionReference,
    CollectionGroupQuery,
    prepareOperation,
  });
})(globalThis);
