/*
 * The inspection flow: the addresses of its pages (the monthly list, a site's menu, a
 * section, the printed reports), the return rule of a page opened from another, and
 * which sites a month's list shows and in what order. Extends `InspectionUtils`.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { own, isMissing, isBlank, isMap, japaneseCollator } = U.helpers;
  const UNDATED = '0000-00-00';

  const { encodeQueryValue: encode, versionedPageUrl: versioned } = global.ValueHelpers;

  // ---- URLs of the inspection flow -----------------------------------------------------

  function listUrl(monthKey) {
    return versioned('monthly-inspection.html' + (isBlank(monthKey) ? '' : '?month=' + encode(monthKey)));
  }

  function menuUrl(companyId, siteId, monthKey) {
    return versioned(
      'monthly-inspection-menu.html?companyId=' + encode(companyId) + '&siteId=' + encode(siteId) + '&month=' + encode(monthKey),
    );
  }

  function sectionUrl(companyId, siteId, monthKey, sectionId) {
    return versioned(
      'inspection-section.html?companyId=' +
        encode(companyId) +
        '&siteId=' +
        encode(siteId) +
        '&month=' +
        encode(monthKey) +
        '&section=' +
        encode(sectionId),
    );
  }

  function printUrl(companyId, siteId, monthKey) {
    return versioned(
      'monthly-report-print.html?companyId=' + encode(companyId) + '&siteId=' + encode(siteId) + '&month=' + encode(monthKey),
    );
  }

  // The month's reports printed together; the page remembers its own choice of sites.
  function batchPrintUrl(monthKey) {
    return versioned('monthly-batch-print.html?month=' + encode(monthKey));
  }

  // The year's annual inspections (年次点検) and a site's annual report; the year list's
  // shown sites printed together, with the list's search and filter.
  function annualListUrl(year) {
    return versioned('annual-inspections.html' + (isBlank(year) ? '' : '?year=' + encode(year)));
  }

  function annualPrintUrl(companyId, siteId, year) {
    return versioned('annual-report-print.html?companyId=' + encode(companyId) + '&siteId=' + encode(siteId) + '&year=' + encode(year));
  }

  function annualBatchPrintUrl(year) {
    return versioned('annual-batch-print.html?year=' + encode(year));
  }

  function appendQueryParam(url, key, value) {
    if (isBlank(url)) return url;
    const text = String(url);
    const hashAt = text.indexOf('#');
    const base = hashAt >= 0 ? text.slice(0, hashAt) : text;
    const fragment = hashAt >= 0 ? text.slice(hashAt) : '';
    return base + (base.includes('?') ? '&' : '?') + encode(key) + '=' + encode(value) + fragment;
  }

  // A list's search and status filter travel with the pages opened from it (its menu,
  // a section, the site form), so that their way back reopens the list as it was left.
  const LIST_FILTER_PARAMS = Object.freeze(['q', 'status']);

  // A filter the address carries already stays as it is.
  function withListFilter(url, params) {
    const query = isMap(params) ? params : {};
    const carries = (text, key) => new RegExp('[?&]' + key + '=').test(String(text).split('#')[0]);
    return LIST_FILTER_PARAMS.reduce(
      (result, key) =>
        isBlank(query[key]) || isBlank(result) || carries(result, key) ? result : appendQueryParam(result, key, query[key]),
      url,
    );
  }

  function withReturnToPrint(url) {
    return appendQueryParam(url, 'returnTo', 'print');
  }

  // Whether a page opened with this returnTo was opened from a printed report's edit
  // link, and so goes back to that report when done.
  function returnsToReport(returnTo) {
    return returnTo === 'print' || returnTo === 'batch-print';
  }

  function resolveReturnUrl(params, companyId, siteId, monthKey, fallbackUrl) {
    const query = isMap(params) ? params : {};
    const month = !isBlank(monthKey) ? monthKey : !isBlank(query.month) ? query.month : U.getMonthKey();
    const bothIds = !isBlank(companyId) && !isBlank(siteId);
    switch (query.returnTo) {
      case 'print':
        if (bothIds) return printUrl(companyId, siteId, month);
        break;
      case 'batch-print':
        return batchPrintUrl(month);
      case 'annual-print':
        if (bothIds && !isBlank(query.year)) return annualPrintUrl(companyId, siteId, query.year);
        break;
      case 'annual-batch-print':
        if (!isBlank(query.year)) return withListFilter(annualBatchPrintUrl(query.year), query);
        break;
      case 'annual-inspections':
        return withListFilter(annualListUrl(query.year), query);
      case 'monthly-inspection':
        return withListFilter(listUrl(month), query);
      case 'inspection':
        if (bothIds) return sectionUrl(companyId, siteId, month, isBlank(query.section) ? 'transformer' : query.section);
        break;
      // The past records of the month they were opened for (historyMonth), which need not
      // be the month of the page that goes back.
      case 'history':
        if (bothIds) return sectionUrl(companyId, siteId, U.isMonthKey(query.historyMonth) ? query.historyMonth : month, 'history');
        break;
      default:
        break;
    }
    // The fallback is the page the user came from: a list, or the menu on the way to one.
    return isMissing(fallbackUrl) ? null : withListFilter(fallbackUrl, query);
  }

  // ---- Which sites a month shows, and in what order -------------------------------------

  function normalizeMonthlyInspectionMonths(months) {
    if (!Array.isArray(months)) return [];
    const valid = months
      .map((month) => (isBlank(month) || typeof month === 'boolean' ? NaN : Number(month)))
      .filter((month) => Number.isInteger(month) && month >= 1 && month <= 12);
    return Array.from(new Set(valid)).sort((a, b) => a - b);
  }

  function isScheduledInspectionMonth(months, monthKey) {
    const planned = normalizeMonthlyInspectionMonths(months);
    if (planned.length === 0) return true;
    const month = U.parseMonthNumber(monthKey);
    return month === null || planned.includes(month);
  }

  function hasInspectionRecord(inspection) {
    return isMap(inspection);
  }

  function shouldShowInspectionSite(site, monthKey, options) {
    const settings = isMap(options) ? options : {};
    if (!settings.scheduledOnly) return true;
    const entry = isMap(site) ? site : {};
    const current = isBlank(settings.currentMonthKey) ? U.getMonthKey() : settings.currentMonthKey;
    if (U.compareMonthKeys(monthKey, current) < 0) return hasInspectionRecord(entry.inspection);
    return isScheduledInspectionMonth(entry.monthlyInspectionMonths, monthKey);
  }

  function sortSites(sites) {
    const rank = (entry) => {
      const status = U.getStatus(isMap(entry) ? entry.inspection : null);
      return own(U.STATUS_ORDER, status) ? U.STATUS_ORDER[status] : 0;
    };
    const planned = (entry) => {
      const inspection = isMap(entry) ? entry.inspection : null;
      return isMap(inspection) && !isBlank(inspection.scheduledDate) ? String(inspection.scheduledDate) : UNDATED;
    };
    const text = (entry, field) => (isMap(entry) && !isMissing(entry[field]) ? String(entry[field]) : '');
    return (Array.isArray(sites) ? sites.slice() : []).sort((a, b) => {
      const byRank = rank(a) - rank(b);
      if (byRank !== 0) return byRank;
      const dateA = planned(a);
      const dateB = planned(b);
      if (dateA !== dateB) return dateA < dateB ? -1 : 1;
      return (
        japaneseCollator.compare(text(a, 'companyName'), text(b, 'companyName')) ||
        japaneseCollator.compare(text(a, 'siteName'), text(b, 'siteName'))
      );
    });
  }

  Object.assign(global.InspectionUtils, {
    normalizeMonthlyInspectionMonths,
    isScheduledInspectionMonth,
    hasInspectionRecord,
    shouldShowInspectionSite,
    sortSites,
    listUrl,
    menuUrl,
    sectionUrl,
    printUrl,
    appendQueryParam,
    withListFilter,
    withReturnToPrint,
    batchPrintUrl,
    returnsToReport,
    resolveReturnUrl,
    annualListUrl,
    annualPrintUrl,
    annualBatchPrintUrl,
  });
})(window);
