/*
 * Helpers every data page shares: query parameters, the store's collection
 * references, the unsaved-input guard, versioned page addresses and numeric inputs.
 * Publishes `FormUtils`.
 */
(function (global) {
  'use strict';

  const LEAVE_MESSAGE = '入力内容が保存されていません。破棄して戻りますか？';
  const POSTAL_CODE_DIGITS = 7;

  function getQueryParams() {
    const params = Object.create(null);
    const query = global.location.search.replace(/^\?/, '');
    if (!query) return params;
    for (const part of query.split('&')) {
      const pieces = part.split('=');
      params[decodeURIComponent(pieces[0])] = decodeURIComponent(pieces.length > 1 ? pieces[1] : '');
    }
    return params;
  }

  function userDocRef(db, userId) {
    return db.collection('users').doc(userId);
  }

  function companiesCollection(db, userId) {
    return userDocRef(db, userId).collection('companies');
  }

  function sitesCollection(db, userId, companyId) {
    return companiesCollection(db, userId).doc(companyId).collection('sites');
  }

  function equipmentsCollection(db, userId, companyId, siteId) {
    return sitesCollection(db, userId, companyId).doc(siteId).collection('equipments');
  }

  function monthlyInspectionsCollection(db, userId, companyId, siteId) {
    return sitesCollection(db, userId, companyId).doc(siteId).collection('monthlyInspections');
  }

  // The offline edition has no address search: this always fails, with a message
  // that tells the user what to do instead.
  function lookupPostalCode(postalCode) {
    const digits = String(postalCode === undefined || postalCode === null ? '' : postalCode).replace(/\D/g, '');
    const message = digits.length !== POSTAL_CODE_DIGITS
      ? '郵便番号は7桁で入力してください。'
      : '体験版では住所の自動検索はできません。住所を手入力してください。';
    return Promise.reject(new Error(message));
  }

  function bindDirtyFormWarning(form) {
    let dirty = false;
    // Once the user has agreed to discard, the page's own navigation must not ask again.
    let leaveConfirmed = false;
    const markDirty = () => {
      dirty = true;
      leaveConfirmed = false;
    };
    if (form) {
      form.addEventListener('input', markDirty);
      form.addEventListener('change', markDirty);
    }
    global.addEventListener('beforeunload', (event) => {
      if (!dirty || leaveConfirmed) return;
      event.preventDefault();
      event.returnValue = '';
    });
    return {
      isDirty: () => dirty,
      markClean() {
        dirty = false;
      },
      confirmLeave() {
        if (!dirty) return true;
        leaveConfirmed = global.confirm(LEAVE_MESSAGE);
        return leaveConfirmed;
      },
    };
  }

  function versionedPageUrl(path) {
    const version = global.APP_VERSION;
    if (!version) return path;
    const text = String(path);
    const hashAt = text.indexOf('#');
    const base = hashAt >= 0 ? text.slice(0, hashAt) : text;
    const fragment = hashAt >= 0 ? text.slice(hashAt) : '';
    if (/[?&]v=/.test(base)) return text;
    return base + (base.includes('?') ? '&' : '?') + 'v=' + encodeURIComponent(version) + fragment;
  }

  function readNumericInputValue(raw) {
    if (raw === null || raw === undefined) return null;
    const text = String(raw).trim();
    if (text === '') return null;
    return Number.isFinite(Number(text)) ? text : null;
  }

  function numericInputToNumber(value) {
    if (typeof value === 'number') return Number.isFinite(value) ? value : null;
    if (typeof value !== 'string' || value.trim() === '') return null;
    const number = Number(value);
    return Number.isFinite(number) ? number : null;
  }

  function formatNumericInputValue(value) {
    if (value === null || value === undefined || value === '') return '';
    return String(value);
  }

  function requireAuthAndInit(auth, options) {
    return new Promise((resolve, reject) => {
      auth.onAuthStateChanged((user) => {
        if (!user) {
          global.location.href = versionedPageUrl('index.html');
          return;
        }
        const services = global.SorelAuth.initialize(options || { useFirestore: true, useAnalytics: true });
        const seeder = global.DemoSeed;
        Promise.resolve(seeder && typeof seeder.seedIfNeeded === 'function' ? seeder.seedIfNeeded() : undefined)
          .then(() => resolve({ user, db: services.db, auth: services.auth }), reject);
      });
    });
  }

  global.FormUtils = {
    getQueryParams,
    companiesCollection,
    sitesCollection,
    equipmentsCollection,
    monthlyInspectionsCollection,
    userDocRef,
    lookupPostalCode,
    bindDirtyFormWarning,
    versionedPageUrl,
    readNumericInputValue,
    numericInputToNumber,
    formatNumericInputValue,
    requireAuthAndInit,
  };
})(window);
