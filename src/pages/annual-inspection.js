/*
 * The annual inspection editor (年次点検) of one site and year: the year's record as a
 * kind of record for the section frame (section-frame.js), its 日時・立会者 and 記事
 * sections (the tables are annual-table.js). A year opened for the first time starts
 * with last year's rows, or with the ledger's in a site's first year.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const { isBlank, isMap } = U.helpers;
  const FORM_IDS = ['annual-datetime-form', 'annual-table-form', 'annual-notes-form'];
  const SHORT_LABELS = Object.freeze({
    datetime: '日時',
    lowVoltage: '低圧',
    highVoltage: '高圧',
    earthing: '接地',
    relays: '継電器',
    other: 'その他',
    notes: '記事',
  });
  const pad = (number) => String(number).padStart(2, '0');

  // ---- 日時・立会者 -------------------------------------------------------------------------

  function datetimeSection(frame) {
    const { byId } = frame;

    // An hour or minute as typed: a whole number in its range, null when blank, false when not.
    function clockPart(input, max) {
      const text = input.value.trim();
      if (text === '') return null;
      const number = Number(text);
      return /^\d{1,2}$/.test(text) && number <= max ? number : false;
    }

    function read() {
      const hour = clockPart(byId('annual-inspection-hour'), 23);
      const minute = clockPart(byId('annual-inspection-minute'), 59);
      byId('annual-time-error').textContent =
        hour === false || minute === false ? '時刻は 0〜23 時、0〜59 分で入力してください（この値は保存されません）' : '';
      const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(byId('annual-inspection-date').value);
      const inspectionDate = match
        ? {
            year: Number(match[1]),
            month: Number(match[2]),
            day: Number(match[3]),
            hour: hour === false ? null : hour,
            minute: minute === false ? null : minute,
          }
        : null;
      const outage = document.querySelector('input[name="annual-outage"]:checked');
      return { inspectionDate, outage: outage ? outage.value === 'true' : null, attendee: byId('annual-attendee').value };
    }

    function fill(record) {
      const current = U.normalizeAnnualRecord(record);
      const date = current.inspectionDate;
      const whole = (value) => (Number.isInteger(Number(value)) && !isBlank(value) ? Number(value) : null);
      const [year, month, day] = date ? [whole(date.year), whole(date.month), whole(date.day)] : [null, null, null];
      F.setDateValue(byId('annual-inspection-date'), year && month && day ? year + '-' + pad(month) + '-' + pad(day) : '');
      byId('annual-inspection-hour').value = date && !isBlank(date.hour) ? String(date.hour) : '';
      byId('annual-inspection-minute').value = date && !isBlank(date.minute) ? pad(date.minute) : '';
      for (const radio of document.querySelectorAll('input[name="annual-outage"]')) radio.checked = radio.value === String(current.outage);
      byId('annual-attendee').value = current.attendee;
    }

    return {
      formId: 'annual-datetime-form',
      errorId: 'annual-datetime-error',
      cancelId: 'annual-datetime-cancel',
      bind() {},
      fill,
      read,
    };
  }

  // ---- 記事 ---------------------------------------------------------------------------------

  function notesSection(frame) {
    const { byId } = frame;
    return {
      formId: 'annual-notes-form',
      errorId: 'annual-notes-error',
      cancelId: 'annual-notes-cancel',
      bind() {},
      fill(record) {
        byId('annual-notes').value = U.normalizeAnnualRecord(record).notes;
      },
      read: () => ({ notes: byId('annual-notes').value }),
    };
  }

  global.AnnualSections = Object.assign(global.AnnualSections || {}, { datetime: datetimeSection, notes: notesSection });

  // ---- The year's record for the frame ------------------------------------------------------

  global.SectionFrame.start((page, params) => {
    page.year = isBlank(params.year) ? String(new Date().getFullYear()) : params.year;
    page.previousRecord = null;
    const order = U.ANNUAL_SECTIONS.map((section) => section.key);
    const sectionOf = (id) => U.ANNUAL_SECTIONS.find((section) => section.key === id) || null;
    const previousYear = () => String(Number(page.year) - 1);

    // The way the menu was opened (from a month's menu) goes along, for the menu's way back.
    const withFlow = (url) =>
      ['returnTo', 'month'].reduce(
        (result, key) => (isBlank(params[key]) ? result : U.appendQueryParam(result, key, params[key])),
        U.withListFilter(url, params),
      );
    const menuUrl = () => withFlow(U.annualMenuUrl(page.companyId, page.siteId, page.year));

    // What a new year starts with: last year's rows, else the ledger's.
    async function startingRecord() {
      const previous = page.previousRecord;
      const equipments = previous
        ? []
        : (await F.equipmentsCollection(page.db, page.userId, page.companyId, page.siteId).get()).docs.map((doc) => ({
            id: doc.id,
            data: doc.data(),
          }));
      return U.startAnnualRecord(page.year, previous, equipments);
    }

    // Last year's record is read first: the rows carried and the values shown beside the
    // fields both come from it. The record is marked (and a new one started) before the
    // form fills, so that the form holds what the store holds.
    async function readRecord() {
      page.previousRecord = await U.readAnnualRecord(page.db, page.userId, page.companyId, page.siteId, previousYear());
      return U.markAnnualInProgress(page.db, page.userId, page.companyId, page.siteId, page.year, startingRecord);
    }

    return {
      formIds: FORM_IDS,
      sections: global.AnnualSections,
      title: (id) => (sectionOf(id) ? sectionOf(id).label : null),
      order,
      shortLabel: (id) => SHORT_LABELS[id] || id,
      isSaved: (record, id) => isMap(record) && isMap(record.savedSections) && record.savedSections[id] === true,
      readRecord,
      storedSection: (record) => record,
      save: (fields) => U.saveAnnualFields(page.db, page.userId, page.companyId, page.siteId, page.year, page.sectionId, fields),
      mark: () => Promise.resolve(),
      menuUrl,
      sectionUrl: (id) => withFlow(U.annualSectionUrl(page.companyId, page.siteId, page.year, id)),
      returnUrl: menuUrl,
      returnsToReport: false,
      // A year that is no four-digit year names no record: the monthly list opens, nothing is written.
      invalidUrl(hasTitle) {
        if (!page.companyId || !page.siteId || !U.isAnnualYear(page.year)) return U.listUrl();
        return hasTitle ? null : menuUrl();
      },
      contextLabel: (context) => page.year + '年 年次点検 / ' + (context.company.name || '') + ' ' + (context.site.name || ''),
      lastFormId: 'annual-notes-form',
    };
  });
})(window);
