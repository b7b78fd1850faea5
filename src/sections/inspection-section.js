/*
 * The section editor of one site's inspection month: the month's record as a kind of
 * record for the section frame (section-frame.js), with the month's sections, the copy
 * and load buttons' reading of the month before, and the past records.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const FORM_IDS = ['datetime-form', 'meter-reading-form', 'hv-panel-form', 'transformer-form', 'points-form', 'notes-form'];

  global.SectionFrame.start((page, params) => {
    page.month = params.month || U.getMonthKey();
    // The corrections of a completed month's visit (SectionCorrections), else null.
    page.corrections = null;

    function recordRef(monthKey) {
      return F.monthlyInspectionsCollection(page.db, page.userId, page.companyId, page.siteId).doc(monthKey || page.month);
    }

    function readRecord(monthKey) {
      return recordRef(monthKey)
        .get()
        .then((snapshot) => (snapshot.exists ? snapshot.data() : null));
    }

    // The record of the month before, for the copy and load buttons; null (after saying why)
    // when there is none or it cannot be read.
    async function readPreviousMonth() {
      const previousMonth = U.getPreviousMonthKey(page.month);
      const title = U.formatMonthTitle(previousMonth);
      let record;
      try {
        record = await readRecord(previousMonth);
      } catch (error) {
        console.error('前月の記録の読み込みに失敗しました', error);
        return null;
      }
      if (!record) {
        await global.AppDialog.alert(title + ' の月次データは見つかりませんでした。');
        return null;
      }
      return { title, record };
    }

    // What a record stores for this page's section, under the key the vocabulary names.
    function storedSection(record) {
      return record && F.isMap(record.sections) ? record.sections[U.SECTION_STORAGE_KEYS[page.sectionId]] : undefined;
    }

    function siteRef() {
      return F.sitesCollection(page.db, page.userId, page.companyId).doc(page.siteId);
    }

    // The list's search and status filter pass through, for the menu's way back to the list.
    function menuUrl() {
      return U.withListFilter(U.menuUrl(page.companyId, page.siteId, page.month), params);
    }

    function sectionUrl(targetId) {
      const url = U.withListFilter(U.sectionUrl(page.companyId, page.siteId, page.month, targetId), params);
      return U.returnsToReport(page.returnTo) ? U.appendQueryParam(url, 'returnTo', page.returnTo) : url;
    }

    return {
      formIds: FORM_IDS,
      sections: global.InspectionSections,
      title: (id) => (Object.prototype.hasOwnProperty.call(U.SECTIONS, id) ? U.SECTIONS[id] : null),
      order: U.SECTION_ORDER,
      shortLabel: U.getSectionShortLabel,
      isSaved: (record, id) => U.isSectionSaved(record && F.isMap(record.sections) ? record.sections : {}, id),
      readRecord: () => readRecord(),
      storedSection,
      // A completed month's change is a correction: it waits for its reason, and the fields
      // it changed go into the record's revisions with the same write.
      beforeSave: () => (page.corrections ? page.corrections.ensureReason() : true),
      // The corrections are those of the form as read (the frame saves at once after
      // reading it), whatever is typed while it is written.
      save(data) {
        const corrections = page.corrections;
        const view = corrections ? corrections.view() : null;
        return U.saveSectionData(
          page.db,
          page.userId,
          page.companyId,
          page.siteId,
          page.month,
          page.sectionId,
          data,
          corrections ? (stored) => corrections.fieldsFor(stored, view) : null,
        );
      },
      opened({ form, record, section, refill }) {
        page.corrections = global.SectionCorrections.start({ form, record, section, sectionId: page.sectionId, refill });
      },
      mark: () => U.markInProgress(page.db, page.userId, page.companyId, page.siteId, page.month),
      menuUrl,
      sectionUrl,
      returnUrl: () => U.resolveReturnUrl(params, page.companyId, page.siteId, page.month, menuUrl()),
      returnsToReport: U.returnsToReport(page.returnTo),
      // A month that is no month key names no record: the list opens, nothing is written.
      invalidUrl(hasTitle) {
        if (!hasTitle || !page.companyId || !page.siteId) return U.listUrl(page.month);
        return U.isMonthKey(page.month) ? null : U.listUrl();
      },
      contextLabel: (context) => U.formatMonthTitle(page.month) + ' / ' + (context.company.name || '') + ' ' + (context.site.name || ''),
      lastFormId: 'notes-form',
      // A change a section writes at once (the notes' photos) waits for a completed month's
      // reason of correction: false when the user keeps the record as it was.
      services: {
        readPreviousMonth,
        siteRef,
        confirmCorrection: () => (page.corrections ? page.corrections.askNow() : Promise.resolve(true)),
      },
      bind() {
        if (page.sectionId === 'history') global.PastRecordsView.prepare();
      },
      // The past records have no bar and read their own months.
      async openOther(context, goBack) {
        if (page.sectionId !== 'history') return false;
        const { db, userId, companyId, siteId, month } = page;
        await global.PastRecordsView.open({
          db,
          userId,
          companyId,
          siteId,
          month,
          site: context.site,
          container: F.byId('past-records'),
          onBack: goBack,
        });
        return true;
      },
    };
  });
})(window);
