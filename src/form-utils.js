/*
 * The core every data page shares: query parameters, versioned page addresses, numeric
 * inputs and the page start-up. Publishes `FormUtils`; the files loaded after it
 * (form-keys.js, store-paths.js, form-saving.js, site-records.js, contacts-addresses.js,
 * row-controls.js) extend it with one job each.
 */
(function (global) {
  'use strict';

  // A malformed escape ("%", "%E3%81", "%zz") is kept as typed: the page then meets an
  // unknown value and says so, instead of failing as it starts.
  function decodeQueryText(text) {
    try {
      return decodeURIComponent(text);
    } catch (error) {
      return text;
    }
  }

  // Ids in an address ("id", "companyId", "siteId", …) name one document of their
  // collection: a "/" in one stays text of the id, so that it never reaches another
  // kind of document, and the page reports the id as not found.
  const isIdParam = (name) => name === 'id' || name.endsWith('Id');

  function getQueryParams() {
    const params = Object.create(null);
    const query = global.location.search.replace(/^\?/, '');
    if (!query) return params;
    for (const part of query.split('&')) {
      const pieces = part.split('=');
      const name = decodeQueryText(pieces[0]);
      const value = decodeQueryText(pieces.length > 1 ? pieces[1] : '');
      params[name] = isIdParam(name) ? value.replaceAll('/', '%2F') : value;
    }
    return params;
  }

  // A value as a part of a page's address. Half of a character pair (a paste or an
  // import can bring one) cannot be written as UTF-8, and encodeURIComponent throws on
  // it: it becomes U+FFFD, so that building an address never throws.
  function encodeQueryValue(value) {
    return encodeURIComponent(String(value === null || value === undefined ? '' : value).toWellFormed());
  }

  function versionedPageUrl(path) {
    const version = global.APP_VERSION;
    if (!version) return path;
    const text = String(path);
    const hashAt = text.indexOf('#');
    const base = hashAt >= 0 ? text.slice(0, hashAt) : text;
    const fragment = hashAt >= 0 ? text.slice(hashAt) : '';
    if (/[?&]v=/.test(base)) return text;
    return base + (base.includes('?') ? '&' : '?') + 'v=' + encodeQueryValue(version) + fragment;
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

  // Waits for the local user and hands over its id; without a user the start page opens.
  function whenSignedIn(auth, onUser) {
    auth.onAuthStateChanged((user) => {
      if (!user) {
        global.location.href = versionedPageUrl('index.html');
        return;
      }
      onUser(user.uid);
    });
  }

  const PAGE_SERVICES = { useFirestore: true, useAnalytics: true };

  // The start of a data page, so that each page only names what it wires and loads. Once
  // the document has been parsed, `bind()` wires what needs no data; it returns false when
  // the page cannot open at all (it has told the user), and then nothing more happens.
  // Then the store opens with `options`, unless the page's start script hands over the
  // `services` it opened; the page's state object `page` gets `db` now and `userId` when
  // the local user is known, and then `load({ db, auth, userId })` runs. A failed load is
  // logged under the page's `errorMessage`; `onError(error)` may show it on the page too.
  function startPage({ page = {}, bind = null, load, errorMessage, options = PAGE_SERVICES, services = null, onError = null }) {
    const start = () => {
      if (bind && bind() === false) return;
      const { auth, db } = services || global.SorelAuth.initialize(options);
      page.db = db;
      whenSignedIn(auth, (userId) => {
        page.userId = userId;
        // A load that throws at once is reported like one that rejects later.
        new Promise((resolve) => resolve(load({ db, auth, userId }))).catch((error) => {
          console.error(errorMessage, error);
          if (onError) onError(error);
        });
      });
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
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

  // A stored map (a plain object), as opposed to null, an array or a scalar.
  function isMap(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  global.FormUtils = {
    getQueryParams,
    encodeQueryValue,
    versionedPageUrl,
    readNumericInputValue,
    numericInputToNumber,
    formatNumericInputValue,
    requireAuthAndInit,
    whenSignedIn,
    startPage,
    isMap,
  };
})(window);
