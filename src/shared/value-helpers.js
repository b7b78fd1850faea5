/*
 * The small value helpers every script after the store shares: what a stored value is
 * (missing, blank, a map), numbers as typed into fields, and values in page addresses.
 * Publishes `ValueHelpers`; it depends on nothing, so that the inspection vocabulary can
 * use it without the form utilities.
 */
(function (global) {
  'use strict';

  const isMissing = (value) => value === null || value === undefined;
  const isBlank = (value) => isMissing(value) || value === '';
  const own = (map, key) => map !== null && typeof map === 'object' && Object.prototype.hasOwnProperty.call(map, key);

  // A stored map (a plain object), as opposed to null, an array or a scalar.
  function isMap(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  const mapOf = (value) => (isMap(value) ? value : {});

  // ---- Numbers typed into fields --------------------------------------------------------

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

  // ---- Values in page addresses -----------------------------------------------------------

  // A value as a part of a page's address. Half of a character pair (a paste or an
  // import can bring one) cannot be written as UTF-8, and encodeURIComponent throws on
  // it: it becomes U+FFFD, so that building an address never throws.
  function encodeQueryValue(value) {
    return encodeURIComponent(String(value === null || value === undefined ? '' : value).toWellFormed());
  }

  // A page's address with the program's version, so that no page of an older version is
  // taken from a cache.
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

  global.ValueHelpers = Object.freeze({
    isMissing,
    isBlank,
    own,
    isMap,
    mapOf,
    readNumericInputValue,
    numericInputToNumber,
    formatNumericInputValue,
    encodeQueryValue,
    versionedPageUrl,
  });
})(window);
