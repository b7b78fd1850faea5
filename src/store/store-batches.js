/*
 * The local document store's write batches: operations recorded, checked as they are
 * recorded, and committed together in one transaction. Builds on store-rows.js and
 * store-references.js.
 */
(function (global) {
  'use strict';

  const { prepareOperation, applyOperations } = global.LocalStoreLayers;

  // ---- Write batches ---------------------------------------------------------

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

  Object.assign(global.LocalStoreLayers, {
    WriteBatch,
  });
})(globalThis);
