/*
 * The year's annual reports printed together: the report of every site the year list
 * shows (its search and status filter come in the address) that has a record of the
 * year, in the list's order, each on its own A4 pages (AnnualReportSheet) with its
 * photos after it. On screen each report says its status, its due mark and how many
 * review findings it has, linking to the site's annual menu. "PDFで一括保存" has the
 * desktop program save each report as a PDF file of its own into a folder (ReportPdf),
 * one report at a time; a browser prints instead. Publishes `AnnualBatchPrintPage`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const S = global.SiteSearch;
  const R = global.ReportSheet;
  const A = global.AnnualReportSheet;
  const P = global.ReportPdf;

  const params = F.getQueryParams();
  const year = U.isAnnualYear(params.year) ? params.year : null;
  const filter = { status: S.readParam('status'), query: S.readParam('q') };
  // `shown`: the reports shown, in order; `saving`: PDF files are being saved, and
  // `stopRequested` once the user has stopped it.
  const page = { db: null, userId: null, shown: [], saving: false, stopRequested: false };
  const byId = F.byId;

  const siteLabel = (entry) => (entry.companyName + ' ' + entry.siteName).trim();

  // ---- Which reports -------------------------------------------------------------------------

  // The list's shown sites with a record of the year; those shown without one have no
  // report yet and are counted apart.
  function chosenEntries(entries) {
    const words = S.queryWords(filter.query);
    const shown = U.sortAnnualEntries(entries).filter(
      (entry) => !entry.unreadable && U.annualEntryShown(entry, { status: filter.status, words }),
    );
    return { withRecord: shown.filter((entry) => entry.record), withoutRecord: shown.filter((entry) => !entry.record) };
  }

  function loadPhotos(entry) {
    const records = global.StorePaths.annualInspectionsCollection(page.db, page.userId, entry.companyId, entry.siteId);
    return global.ReportPhotos.loadFrom(records.doc(year).collection('photos'));
  }

  // ---- Showing ---------------------------------------------------------------------------------

  function caption(entry, findings) {
    const node = document.createElement('div');
    node.className = 'batch-sheet-caption no-print';
    const status = U.annualStatusGroup(entry);
    const due = U.annualDue(entry.annualMonth, status, year, U.annualToday());
    const name = document.createElement('span');
    const dueText = Object.prototype.hasOwnProperty.call(U.ANNUAL_DUE_LABEL, due) ? ' ' + U.ANNUAL_DUE_LABEL[due] : '';
    name.textContent = '[' + U.ANNUAL_STATUS_LABEL[status] + '] ' + siteLabel(entry) + dueText;
    node.appendChild(name);
    if (findings > 0) {
      const review = document.createElement('a');
      review.className = 'batch-sheet-review';
      review.href = U.annualMenuUrl(entry.companyId, entry.siteId, year);
      review.textContent = '確認が必要な項目（' + findings + '件）';
      node.appendChild(review);
    }
    return node;
  }

  // One site's report: its caption and pages, then its photo pages, all marked with the
  // report's place in the list.
  function showReport(list, report, index) {
    const holder = document.createElement('section');
    holder.className = 'annual-batch-report';
    const pages = document.createElement('div');
    pages.className = 'annual-pages';
    holder.append(caption(report.entry, report.model.reviewCount), pages);
    list.appendChild(holder);
    const link = A.editLinks({ companyId: report.entry.companyId, siteId: report.entry.siteId, year, returnTo: 'annual-batch-print' });
    A.buildPages(pages, report.model, { link });
    const photoPages = global.ReportPhotos.buildPages({
      siteLabel: siteLabel(report.entry),
      periodLabel: year + '年 年次点検',
      photos: report.photos,
    });
    holder.classList.toggle('has-photo-pages', photoPages.length > 0);
    if (photoPages.length > 0) photoPages[photoPages.length - 1].classList.add('annual-report-end');
    list.append(...photoPages);
    [holder, ...photoPages].forEach((node) => {
      node.dataset.report = String(index);
    });
    return holder;
  }

  function showCount(reports) {
    const withFindings = reports.filter((report) => report.model.reviewCount > 0).length;
    byId('batch-count').textContent = reports.length + '件の報告書';
    byId('batch-review-count').textContent = '確認が必要な報告書 ' + withFindings + '件';
    byId('batch-review-count').hidden = withFindings === 0;
    byId('print-btn').disabled = reports.length === 0;
    byId('pdf-save-btn').disabled = reports.length === 0;
    byId('report-edit-hint').hidden = reports.length === 0;
  }

  function showEmpty(text) {
    byId('batch-empty').hidden = text === '';
    byId('batch-empty-text').textContent = text;
  }

  function showNotice(withoutRecord) {
    const notice = byId('batch-notice');
    notice.hidden = withoutRecord.length === 0;
    notice.textContent =
      withoutRecord.length === 0 ? '' : year + '年の記録がない事業場は含まれていません：' + withoutRecord.map(siteLabel).join('、');
  }

  async function loadReports() {
    if (!year) {
      byId('batch-count').textContent = '';
      showEmpty('年の指定が正しくありません（「' + String(params.year || '') + '」）。4桁の西暦年を指定してください。');
      return;
    }
    const [entries, inspectorInfo] = await Promise.all([
      U.readAnnualYear(page.db, page.userId, year),
      R.loadInspectorInfo(page.db, page.userId),
    ]);
    const { withRecord, withoutRecord } = chosenEntries(entries);
    const photos = await Promise.all(withRecord.map(loadPhotos));
    await A.fontsLoaded();
    const reports = withRecord.map((entry, index) => ({
      entry,
      photos: photos[index],
      model: A.reportModel({
        company: { name: entry.companyName },
        site: entry.site,
        record: entry.record,
        previous: entry.previous,
        inspectorInfo,
        year,
      }),
    }));
    const list = byId('batch-sheets');
    list.replaceChildren();
    reports.forEach((report, index) => showReport(list, report, index));
    page.shown = reports;
    showNotice(withoutRecord);
    showEmpty(reports.length === 0 ? year + '年に記録のある事業場はありません（一覧で表示している事業場のうち）。' : '');
    await global.ReportPhotos.decoded([list]);
    showCount(reports);
    document.body.dataset.batchState = 'shown';
  }

  // ---- Saving every report as a PDF file of its own -----------------------------------------------

  const progressLine = () => P.statusLine(byId('pdf-progress-text'), byId('pdf-progress'));

  const PRINTING_ONE = 'pdf-printing';
  const PRINTED = 'pdf-current';

  // The print then leaves out every report but `index`'s; null prints them all again.
  function printOnly(index) {
    byId('batch-sheets')
      .querySelectorAll('[data-report]')
      .forEach((node) => {
        node.classList.toggle(PRINTED, index !== null && node.dataset.report === String(index));
      });
    document.body.classList.toggle(PRINTING_ONE, index !== null);
  }

  function setSaving(saving) {
    page.saving = saving;
    page.stopRequested = false;
    byId('pdf-save-btn').disabled = saving || page.shown.length === 0;
    byId('print-btn').disabled = saving || page.shown.length === 0;
    byId('pdf-stop-btn').hidden = !saving;
    byId('pdf-stop-btn').disabled = false;
  }

  function saveAll() {
    const reports = page.shown;
    if (P.canSave() && (page.saving || P.isSaving() || reports.length === 0)) return;
    P.saveFromPage({
      request: {
        kind: 'folder',
        reports: reports.map(({ model }) => A.fileNameOf(model)),
        show: (index) => printOnly(index),
        onProgress: (saved, total) => progressLine().show({ text: P.TEXT.progress(saved, total), failed: false }),
        stopRequested: () => page.stopRequested,
      },
      result: (answer) => P.batchResult(answer, reports.length, (index) => siteLabel(reports[index].entry)),
      setSaving,
      line: progressLine(),
      finish: () => printOnly(null),
    });
  }

  // ---- Start -------------------------------------------------------------------------------------

  function filterText() {
    const parts = [];
    if (filter.query) parts.push('検索「' + filter.query + '」');
    if (Object.prototype.hasOwnProperty.call(U.ANNUAL_STATUS_LABEL, filter.status)) parts.push(U.ANNUAL_STATUS_LABEL[filter.status]);
    return parts.length > 0 ? '一覧の絞り込み: ' + parts.join('・') : '一覧のすべての事業場';
  }

  function bind() {
    const back = U.withListFilter(U.annualListUrl(year || ''), { q: filter.query, status: filter.status });
    byId('back-link').href = back;
    byId('batch-empty-back').href = back;
    byId('context-label').textContent = (year ? year + '年' : '') + ' 年次点検 / まとめて印刷';
    byId('batch-filter').textContent = filterText();
    F.setPageTitle('年次点検報告書 まとめて印刷（' + (year || '') + '年）');
    byId('print-btn').addEventListener('click', () => global.print());
    byId('pdf-save-btn').addEventListener('click', saveAll);
    byId('pdf-stop-btn').addEventListener('click', () => {
      page.stopRequested = true;
      byId('pdf-stop-btn').disabled = true;
    });
    P.interruptedSaving().then((interrupted) => {
      if (interrupted && !page.saving) progressLine().show(P.interruptedResult(interrupted));
    });
    R.bindEditLinks(byId('batch-sheets'));
  }

  global.AnnualBatchPrintPage = { year };

  F.startPage({
    page,
    bind,
    load: loadReports,
    errorMessage: '報告書の読み込みに失敗しました',
    onError: () => showEmpty('報告書の読み込みに失敗しました。'),
  });
})(window);
