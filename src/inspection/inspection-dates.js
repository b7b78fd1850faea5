/*
 * Dates of the inspections: month keys and the month navigation, clock readings with
 * their weekdays, and years of the Reiwa era. Extends `InspectionUtils`.
 */
(function (global) {
  'use strict';

  const { isMissing, isBlank, isMap, isDate, parseDateText, EM_DASH } = global.InspectionUtils.helpers;

  const WEEKDAYS = ['日', '月', '火', '水', '木', '金', '土'];
  const IDEOGRAPHIC_SPACE = '\u3000';
  const REIWA_OFFSET = 2018;
  const DEFAULT_NAV_RANGE = 3;

  const pad2 = (value) => String(value).padStart(2, '0');

  // A number written without leading zeros when it reads as an integer; other text as is.
  function plainNumber(value) {
    const number = Number(value);
    return typeof value !== 'boolean' && !isBlank(value) && Number.isInteger(number) ? String(number) : String(value);
  }

  function toInteger(value) {
    if (isBlank(value) || typeof value === 'boolean') return null;
    const number = Number(typeof value === 'string' ? value.trim() : value);
    return Number.isInteger(number) ? number : null;
  }

  // ---- Month keys ------------------------------------------------------------------

  function getMonthKey(date) {
    const source = isDate(date) && !Number.isNaN(date.getTime()) ? date : new Date();
    return String(source.getFullYear()).padStart(4, '0') + '-' + pad2(source.getMonth() + 1);
  }

  // Whether the text is a month key: a four-digit year (not 0000), "-", a month 01 to 12.
  function isMonthKey(text) {
    return typeof text === 'string' && /^\d{4}-(0[1-9]|1[0-2])$/.test(text) && !text.startsWith('0000');
  }

  function splitMonthKey(monthKey) {
    if (isMissing(monthKey)) return null;
    const parts = String(monthKey).split('-');
    return parts.length === 2 ? parts : null;
  }

  function formatMonthTitle(monthKey) {
    const parts = splitMonthKey(monthKey);
    if (!parts) return monthKey;
    return parts[0] + '年' + parts[1].replace(/^0+(?=.)/, '') + '月';
  }

  // The month in the era form the report sheet prints its dates in (令和9年1月).
  function formatReiwaMonthTitle(monthKey) {
    const parts = splitMonthKey(monthKey);
    const year = parts ? toInteger(parts[0]) : null;
    const month = parts ? toInteger(parts[1]) : null;
    if (year === null || month === null) return monthKey;
    return '令和' + toReiwaYear(year) + '年' + month + '月';
  }

  function shiftMonthKey(monthKey, delta) {
    const parts = splitMonthKey(monthKey);
    if (!parts) return monthKey;
    const year = toInteger(parts[0]);
    const month = toInteger(parts[1]);
    if (year === null || month === null) return monthKey;
    const steps = Number.isFinite(Number(delta)) && !isBlank(delta) ? Math.trunc(Number(delta)) : 0;
    const total = year * 12 + (month - 1) + steps;
    const newYear = Math.floor(total / 12);
    return String(newYear).padStart(4, '0') + '-' + pad2(total - newYear * 12 + 1);
  }

  function getPreviousMonthKey(monthKey) {
    return shiftMonthKey(monthKey, -1);
  }

  function getNextMonthKey(monthKey) {
    return shiftMonthKey(monthKey, 1);
  }

  function compareMonthKeys(a, b) {
    const left = String(a);
    const right = String(b);
    if (left === right) return 0;
    return left < right ? -1 : 1;
  }

  function getMonthNavBounds(centerMonthKey, range) {
    const center = isBlank(centerMonthKey) ? getMonthKey() : centerMonthKey;
    const span = isBlank(range) || !Number.isFinite(Number(range)) ? DEFAULT_NAV_RANGE : Number(range);
    return { min: shiftMonthKey(center, -span), max: shiftMonthKey(center, span), center };
  }

  function clampMonthKeyToNavRange(monthKey, centerMonthKey, range) {
    const bounds = getMonthNavBounds(centerMonthKey, range);
    if (compareMonthKeys(monthKey, bounds.min) < 0) return bounds.min;
    if (compareMonthKeys(monthKey, bounds.max) > 0) return bounds.max;
    return monthKey;
  }

  function parseMonthNumber(monthKey) {
    const parts = splitMonthKey(monthKey);
    if (!parts) return null;
    const month = toInteger(parts[1]);
    return month !== null && month >= 1 && month <= 12 ? month : null;
  }

  function formatScheduledDisplay(isoDate) {
    if (isBlank(isoDate)) return EM_DASH;
    const parts = String(isoDate).split('-');
    if (parts.length !== 3) return isoDate;
    return plainNumber(parts[1]) + '/' + plainNumber(parts[2]);
  }

  // ---- Clock readings and weekdays ---------------------------------------------------

  function timestampOf(date) {
    return {
      year: date.getFullYear(),
      month: date.getMonth() + 1,
      day: date.getDate(),
      hour: date.getHours(),
      minute: date.getMinutes(),
    };
  }

  function createCurrentTimestamp() {
    return timestampOf(new Date());
  }

  function normalizeTimestamp(value) {
    if (isBlank(value)) return null;
    if (typeof value === 'string') {
      const date = parseDateText(value);
      return date ? timestampOf(date) : null;
    }
    if (isDate(value)) return Number.isNaN(value.getTime()) ? null : timestampOf(value);
    if (!isMap(value) || isBlank(value.year) || isBlank(value.month) || isBlank(value.day)) return null;
    return {
      year: value.year,
      month: value.month,
      day: value.day,
      hour: isBlank(value.hour) ? 0 : value.hour,
      minute: isBlank(value.minute) ? 0 : value.minute,
    };
  }

  function formatTimestampDisplay(timestamp) {
    const value = normalizeTimestamp(timestamp);
    if (!value) return EM_DASH;
    return (
      plainNumber(value.month) + '月' + plainNumber(value.day) + '日 ' + plainNumber(value.hour) + ':' + pad2(plainNumber(value.minute))
    );
  }

  function getJapaneseWeekday(year, month, day) {
    const parts = [year, month, day].map((part) => (isBlank(part) || typeof part === 'boolean' ? NaN : Number(part)));
    if (!parts.every(Number.isFinite)) return '';
    const date = new Date(2000, 0, 1);
    date.setFullYear(parts[0], parts[1] - 1, parts[2]);
    return Number.isNaN(date.getTime()) ? '' : WEEKDAYS[date.getDay()];
  }

  function formatReiwaDateTime(timestamp) {
    const value = normalizeTimestamp(timestamp);
    if (!value) return '';
    const weekday = getJapaneseWeekday(value.year, value.month, value.day);
    return (
      IDEOGRAPHIC_SPACE +
      '令和' +
      toReiwaYear(value.year) +
      '年' +
      plainNumber(value.month) +
      '月' +
      plainNumber(value.day) +
      '日' +
      (weekday ? '(' + weekday + ')' : '') +
      IDEOGRAPHIC_SPACE +
      plainNumber(value.hour) +
      ':' +
      pad2(plainNumber(value.minute))
    );
  }

  // ---- Years of the Reiwa era ----------------------------------------------------------

  function toReiwaYear(year) {
    return Number(year) - REIWA_OFFSET;
  }

  function fromReiwaYear(reiwaYear) {
    return Number(reiwaYear) + REIWA_OFFSET;
  }

  Object.assign(global.InspectionUtils, {
    getMonthKey,
    isMonthKey,
    formatMonthTitle,
    formatReiwaMonthTitle,
    formatScheduledDisplay,
    getPreviousMonthKey,
    getNextMonthKey,
    shiftMonthKey,
    compareMonthKeys,
    getMonthNavBounds,
    clampMonthKeyToNavRange,
    parseMonthNumber,
    normalizeTimestamp,
    formatTimestampDisplay,
    formatReiwaDateTime,
    getJapaneseWeekday,
    createCurrentTimestamp,
    toReiwaYear,
    fromReiwaYear,
  });
})(window);
