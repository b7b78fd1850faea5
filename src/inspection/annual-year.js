/*
 * The year's annual inspections as the year list and the year's batch print read them:
 * every site with its annual month (年次点検月) and its record of the year, whether the
 * inspection is due this month or late (its month passed without a completed record),
 * the count of rows judged 否, and which sites the list's search and status filter show.
 * Both pages show the same sites from the same rules. Extends `InspectionUtils`.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { isMap } = global.ValueHelpers;

  // Whether a site's annual inspection of the shown year is done, late or due.
  const ANNUAL_DUE = Object.freeze({
    COMPLETED: 'completed',
    OVERDUE: 'overdue',
    DUE: 'due',
    UPCOMING: 'upcoming',
    UNSET: 'unset',
  });
  const ANNUAL_DUE_LABEL = Object.freeze({ overdue: '期限超過', due: '今月実施', unset: '年次点検月未設定' });
  const ANNUAL_STATUS_LABEL = Object.freeze({ not_started: '未着手', in_progress: '入力中', completed: '完了' });

  // A site's 年次点検月 as a month number 1–12 (stored as a number or its text), else null.
  function normalizeAnnualMonth(value) {
    const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
    return Number.isInteger(number) && number >= 1 && number <= 12 ? number : null;
  }

  // `today` is { year, month } of the local date. An inspection whose month has passed
  // (an earlier month of this year, any month of an earlier year) without a completed
  // record is late; one of this month is due.
  function annualDue(annualMonth, status, year, today) {
    if (status === U.STATUS.COMPLETED) return ANNUAL_DUE.COMPLETED;
    if (annualMonth === null) return ANNUAL_DUE.UNSET;
    const shownYear = Number(year);
    if (shownYear < today.year || (shownYear === today.year && annualMonth < today.month)) return ANNUAL_DUE.OVERDUE;
    if (shownYear === today.year && annualMonth === today.month) return ANNUAL_DUE.DUE;
    return ANNUAL_DUE.UPCOMING;
  }

  function todayOf(date = new Date()) {
    return { year: date.getFullYear(), month: date.getMonth() + 1 };
  }

  // The rows of a record judged 否 (by their limits or by the inspector), all sections.
  function annualBadCount(record) {
    if (!isMap(record)) return 0;
    const normalized = U.normalizeAnnualRecord(record);
    let count = 0;
    for (const section of U.ANNUAL_SECTIONS) {
      const rows = normalized[section.field];
      if (!Array.isArray(rows)) continue;
      for (const row of rows) if (U.annualRowLimit(section.key, row, normalized).judgement === 'bad') count += 1;
    }
    return count;
  }

  // The day of the inspection as "M/D", or null.
  function annualDateText(record) {
    const stamp = isMap(record) ? U.normalizeTimestamp(record.inspectionDate) : null;
    if (!stamp) return null;
    const [month, day] = [Number(stamp.month), Number(stamp.day)];
    return Number.isInteger(month) && Number.isInteger(day) ? month + '/' + day : null;
  }

  function outageLabel(record) {
    if (!isMap(record) || typeof record.outage !== 'boolean') return null;
    return record.outage ? '停電' : '無停電';
  }

  // ---- Reading the year ------------------------------------------------------------------

  const nameOf = (data) => (isMap(data) && typeof data.name === 'string' ? data.name : '');

  const readYear = (db, year) =>
    db.collectionGroup('annualInspections').where(global.firebase.firestore.FieldPath.documentId(), '==', year).get();

  // The first of a collection-group read's documents under the site at `path`, or null.
  function recordUnder(groups, path) {
    const docs = groups.get(path);
    return docs && docs.length > 0 ? docs[0].data() : null;
  }

  // Every site of the office with its record of `year` (and with `withPrevious`, for the
  // review, that of the year before): three or four reads whatever the office's size. A
  // damaged company or site is listed without its record (`unreadable`), as the monthly
  // list lists it.
  async function readAnnualYear(db, userId, year, { withPrevious = true } = {}) {
    const [{ companies, sitesOf }, records, previous] = await Promise.all([
      global.StorePaths.readCompaniesWithSites(db, userId),
      readYear(db, year),
      withPrevious ? readAnnualPrevious(db, year) : null,
    ]);
    const recordsOf = global.StorePaths.groupByParent(records);
    return companies.flatMap((company) => {
      const companyData = company.data();
      const companyReadable = global.FormUtils.isReadableRecord(companyData);
      return (sitesOf.get(company.ref.path) || []).map((site) => {
        const data = site.data();
        const readable = companyReadable && global.FormUtils.isReadableRecord(data);
        const label = global.FormUtils.UNREADABLE_RECORD_LABEL;
        return {
          companyId: company.id,
          companyName: companyReadable ? nameOf(companyData) : label,
          siteId: site.id,
          sitePath: site.ref.path,
          siteName: readable ? nameOf(data) : label,
          unreadable: !readable,
          site: readable ? data : null,
          annualMonth: readable ? normalizeAnnualMonth(data.annualInspectionMonth) : null,
          record: readable ? recordUnder(recordsOf, site.ref.path) : null,
          previous: readable && previous ? recordUnder(previous, site.ref.path) : null,
          searchFields: readable && global.SiteSearch ? global.SiteSearch.siteFields(data) : [nameOf(data)],
        };
      });
    });
  }

  // Every site's record of the year before `year`, by the site's path: what the review of
  // `year` compares with (a relay's settings).
  async function readAnnualPrevious(db, year) {
    return global.StorePaths.groupByParent(await readYear(db, String(Number(year) - 1)));
  }

  // The review's findings of an entry's year, and the rows judged 否, from one reading of
  // the record.
  function annualEntryReview(entry, previousGroups) {
    if (!isMap(entry.record)) return { findings: 0, bad: 0 };
    const previous = previousGroups ? recordUnder(previousGroups, entry.sitePath) : entry.previous;
    return { findings: U.reviewAnnual(entry.record, previous).length, bad: annualBadCount(entry.record) };
  }

  // The entries in the order of their annual months (sites without one last), the
  // companies' and sites' own order within a month.
  function sortAnnualEntries(entries) {
    const rank = (entry) => (entry.annualMonth === null ? 13 : entry.annualMonth);
    return entries
      .map((entry, at) => ({ entry, at }))
      .sort((a, b) => rank(a.entry) - rank(b.entry) || a.at - b.at)
      .map(({ entry }) => entry);
  }

  // A status this program does not know counts, and so filters, as not started.
  function annualStatusGroup(entry) {
    const status = U.getStatus(entry.record);
    return Object.prototype.hasOwnProperty.call(U.STATUS_LABEL, status) ? status : U.STATUS.NOT_STARTED;
  }

  const annualSearchFields = (entry) => () => [entry.companyName, ...entry.searchFields];

  // Whether the list shows `entry` under the status filter (`status`, '' for all) and the
  // search's words.
  function annualEntryShown(entry, { status = '', words = [] } = {}) {
    return (status === '' || annualStatusGroup(entry) === status) && global.SiteSearch.rowMatches(entry, annualSearchFields(entry), words);
  }

  Object.assign(global.InspectionUtils, {
    ANNUAL_DUE,
    ANNUAL_DUE_LABEL,
    ANNUAL_STATUS_LABEL,
    normalizeAnnualMonth,
    annualDue,
    annualToday: todayOf,
    annualBadCount,
    annualDateText,
    annualOutageLabel: outageLabel,
    readAnnualYear,
    readAnnualPrevious,
    annualEntryReview,
    sortAnnualEntries,
    annualStatusGroup,
    annualSearchFields,
    annualEntryShown,
  });
})(window);
