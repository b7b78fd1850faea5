/*
 * The month's reports printed together: one report sheet for every site with a record
 * of the month, in the monthly list's order, printed as one job of one A4 page per
 * site. "完了のみ" (the default) keeps the completed months, "記録のあるすべて" every
 * record. Each sheet is ReportSheet's, as on the single report, and its edit links
 * come back here; on screen, a sheet whose month has review findings says how many.
 * "PDFで一括保存" has the desktop program save every sheet shown as a PDF file of its own
 * into a folder (ReportPdf), one sheet at a time; a browser prints instead. A month's
 * photos follow its sheet on pages of their own (ReportPhotos), in the print and its file.
 * Publishes `MonthlyBatchPrintPage`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const R = global.ReportSheet;
  const P = global.ReportPdf;
  const SCOPE_STORAGE_KEY = 'monthlyBatchPrintScope';
  const SCOPE_ALL = 'all';
  const SCOPE_COMPLETED = 'completed';

  const params = F.getQueryParams();
  // A month that is no month key (a mistyped address) shows the current month.
  const month = U.isMonthKey(params.month) ? params.month : U.getMonthKey();
  // `shown`: the reports whose sheets the page shows, in order; `saving`: PDF files are
  // being saved, and `stopRequested` once the user has stopped it.
  const page = { db: null, userId: null, scope: SCOPE_COMPLETED, loadCounter: 0, shown: [], saving: false, stopRequested: false };
  const byId = F.byId;
  const nameOf = (data) => (typeof data.name === 'string' ? data.name : '');

  // ---- The choice, remembered for the session (the editors return without it) ---------

  function readStoredScope() {
    try {
      return global.sessionStorage.getItem(SCOPE_STORAGE_KEY) === SCOPE_ALL ? SCOPE_ALL : SCOPE_COMPLETED;
    } catch (error) {
      return SCOPE_COMPLETED;
    }
  }

  function storeScope(scope) {
    try {
      global.sessionStorage.setItem(SCOPE_STORAGE_KEY, scope);
    } catch (error) {
      // Not remembered; the choice still applies now.
    }
  }

  // ---- Which sites: those with a record of the month, in the list's order ---------------

  async function readSites(company) {
    const sites = await company.ref.collection('sites').get();
    const readable = sites.docs.filter((site) => F.isReadableRecord(site.data()));
    const ordered = F.sortBySortOrder(readable.map((site) => ({ site, sortOrder: site.data().sortOrder })));
    return Promise.all(
      ordered.map(async ({ site }) => {
        const record = await site.ref.collection('monthlyInspections').doc(month).get();
        return {
          companyId: company.id,
          companyName: nameOf(company.data()),
          siteId: site.id,
          siteName: nameOf(site.data()),
          hasRecord: record.exists,
          inspection: record.exists ? record.data() : null,
        };
      }),
    );
  }

  // Every site with a record of the month. A company or site whose own record is
  // damaged has no report (the single report cannot open it either) and is left out.
  async function readMonthEntries() {
    const companies = await F.companiesCollection(page.db, page.userId).get();
    const readable = companies.docs.filter((company) => F.isReadableRecord(company.data()));
    const ordered = F.sortBySortOrder(readable.map((company) => ({ company, sortOrder: company.data().sortOrder })));
    const perCompany = await Promise.all(ordered.map(({ company }) => readSites(company)));
    return perCompany.flat().filter((entry) => entry.hasRecord);
  }

  // Every site's records of the months before that the review reads, one read a month,
  // each by the site's path.
  function readEarlierRecords() {
    const byDocumentId = global.firebase.firestore.FieldPath.documentId();
    return Promise.all(
      U.earlierMonthKeys(month).map((key) =>
        page.db.collectionGroup('monthlyInspections').where(byDocumentId, '==', key).get().then(F.groupByParent),
      ),
    );
  }

  // One site's { previousRecord, olderRecords }, as InspectionUtils.readEarlierRecords reads them.
  function earlierRecordsOf(earlierRecords, entry) {
    const path = F.sitesCollection(page.db, page.userId, entry.companyId).doc(entry.siteId).path;
    const [previousRecord, ...olderRecords] = earlierRecords.map((byPath) => {
      const docs = byPath.get(path);
      return docs && docs.length > 0 ? docs[0].data() : null;
    });
    return { previousRecord, olderRecords };
  }

  function chosenEntries(entries, scope) {
    const chosen = scope === SCOPE_ALL ? entries : entries.filter((entry) => U.getStatus(entry.inspection) === U.STATUS.COMPLETED);
    return U.sortSites(chosen);
  }

  // ---- Assembling the reports -------------------------------------------------------------

  // Each site's report is loaded on its own: a site deleted since the list was read,
  // or one that cannot be read, is reported and the others still print.
  async function assembleReports(entries) {
    const [inspectorInfo, template] = await Promise.all([R.loadInspectorInfo(page.db, page.userId), R.loadTemplate()]);
    const results = await Promise.all(
      entries.map((entry) =>
        Promise.all([
          R.loadReportData(page.db, page.userId, entry.companyId, entry.siteId, month, inspectorInfo),
          global.ReportPhotos.load(page.db, page.userId, entry.companyId, entry.siteId, month),
        ]).then(
          ([data, photos]) => ({ entry, data, photos }),
          (error) => ({ entry, error }),
        ),
      ),
    );
    return { template, reports: results.filter((result) => result.data), failed: results.filter((result) => result.error) };
  }

  // The sheet's status and site; with findings, their count linking to the site's menu.
  function sheetCaption(entry, data, findings) {
    const caption = document.createElement('div');
    caption.className = 'batch-sheet-caption no-print';
    const name = document.createElement('span');
    name.textContent = '[' + U.statusLabel(U.getStatus(data.inspection)) + '] ' + (entry.companyName + ' ' + entry.siteName).trim();
    caption.appendChild(name);
    if (findings.length > 0) {
      const review = document.createElement('a');
      review.className = 'batch-sheet-review';
      review.href = U.menuUrl(entry.companyId, entry.siteId, month);
      review.textContent = '確認が必要な項目（' + findings.length + '件）';
      caption.appendChild(review);
    }
    return caption;
  }

  function buildSheet(template, { entry, data, findings }) {
    const holder = document.createElement('section');
    holder.className = 'batch-sheet-page' + (findings.length > 0 ? ' has-findings' : '');
    holder.dataset.companyId = entry.companyId;
    holder.dataset.siteId = entry.siteId;
    holder.dataset.findings = String(findings.length);
    const sheet = R.fillSheet(document.createElement('div'), template, data);
    sheet.className = 'report-sheet';
    R.enableFieldEditLinks(sheet, R.editContext(data, entry, 'batch-print'));
    holder.append(sheetCaption(entry, data, findings), sheet);
    return holder;
  }

  // ---- Showing ---------------------------------------------------------------------------

  function sheets() {
    return Array.from(byId('batch-sheets').querySelectorAll('.report-sheet'));
  }

  const siteLabel = (entry) => (entry.companyName + ' ' + entry.siteName).trim();

  function showNotice(failed) {
    const notice = byId('batch-notice');
    notice.hidden = failed.length === 0;
    notice.textContent =
      failed.length === 0
        ? ''
        : '次の事業場の報告書は作成できませんでした（削除されたか、読み込めません）：' +
          failed.map(({ entry }) => siteLabel(entry)).join('、');
  }

  function emptyText(entries) {
    const title = U.formatMonthTitle(month);
    if (entries.length === 0) return title + 'に記録のある事業場はありません。';
    return title + 'に完了した報告書はありません。入力中の記録も印刷するには「記録のあるすべて」を選んでください。';
  }

  function showEmpty(text) {
    byId('batch-empty').hidden = text === '';
    byId('batch-empty-text').textContent = text;
  }

  function showCount(reports) {
    const count = reports.length;
    const withFindings = reports.filter((report) => report.findings.length > 0).length;
    byId('batch-count').textContent = count + '件の報告書';
    byId('batch-review-count').textContent = '確認が必要な報告書 ' + withFindings + '件';
    byId('batch-review-count').hidden = withFindings === 0;
    byId('print-btn').disabled = count === 0;
    byId('pdf-save-btn').disabled = count === 0;
    byId('report-edit-hint').hidden = count === 0;
  }

  // A report's sheet, the continuation of its notes area and its photo pages, each
  // marked with the report's place in the list; its last page ends the report's file.
  function reportPages(template, report, index) {
    const label = siteLabel(report.entry);
    const notePages = global.ReportNotes.buildPages({ siteLabel: label, month, lines: global.ReportNotes.compose(report.data).extra });
    const photoPages = global.ReportPhotos.buildPages({ siteLabel: label, month, photos: report.photos });
    const pages = [buildSheet(template, report), ...notePages, ...photoPages];
    pages.forEach((node) => {
      node.dataset.report = String(index);
    });
    pages[pages.length - 1].classList.add('batch-report-end');
    return pages;
  }

  // The print buttons wait until every photo is decoded and every signature drawn.
  async function showReports(template, reports) {
    const list = byId('batch-sheets');
    list.replaceChildren(...reports.flatMap((report, index) => reportPages(template, report, index)));
    page.shown = reports;
    R.fitSheetsToPaper(sheets());
    await Promise.all([global.ReportPhotos.decoded([list]), ...sheets().map((sheet) => sheet.receiptDrawn)]);
    showCount(reports);
  }

  // Only the latest load is shown, so that two choices never mix.
  async function loadReports() {
    const load = ++page.loadCounter;
    byId('batch-count').textContent = '読み込み中…';
    byId('print-btn').disabled = true;
    byId('pdf-save-btn').disabled = true;
    const [entries, earlierRecords] = await Promise.all([readMonthEntries(), readEarlierRecords()]);
    const chosen = chosenEntries(entries, page.scope);
    const { template, reports, failed } = await assembleReports(chosen);
    if (load !== page.loadCounter) return;
    for (const report of reports) report.findings = R.reviewFindings(report.data, earlierRecordsOf(earlierRecords, report.entry));
    failed
      .filter(({ error }) => !error.missing)
      .forEach(({ entry, error }) => console.error('報告書の読み込みに失敗しました', entry.siteId, error));
    showNotice(failed);
    showEmpty(reports.length === 0 && failed.length === 0 ? emptyText(entries) : '');
    await showReports(template, reports);
    if (load !== page.loadCounter) return;
    document.body.dataset.batchState = 'shown';
  }

  function showLoadError() {
    byId('batch-count').textContent = '報告書の読み込みに失敗しました。';
    showEmpty('報告書の読み込みに失敗しました。');
  }

  // ---- Saving every sheet as a PDF file of its own ------------------------------------------------

  const progressLine = () => P.statusLine(byId('pdf-progress-text'), byId('pdf-progress'));

  const PRINTING_ONE = 'pdf-printing';
  const PRINTED_SHEET = 'pdf-current';

  function sheetHolders() {
    return Array.from(byId('batch-sheets').querySelectorAll('.batch-sheet-page'));
  }

  // The print style then leaves out every sheet but `holder` and its photo pages; null
  // prints them all again.
  function printOnly(holder) {
    byId('batch-sheets')
      .querySelectorAll('[data-report]')
      .forEach((node) => {
        node.classList.toggle(PRINTED_SHEET, holder !== null && node.dataset.report === holder.dataset.report);
      });
    document.body.classList.toggle(PRINTING_ONE, holder !== null);
  }

  function sheetsToPrint() {
    const only = document.body.classList.contains(PRINTING_ONE) ? byId('batch-sheets').querySelector('.' + PRINTED_SHEET) : null;
    return only ? [only.querySelector('.report-sheet')] : sheets();
  }

  // While saving, the choice and both buttons wait; 中止 shows.
  function setSaving(saving) {
    page.saving = saving;
    page.stopRequested = false;
    byId('pdf-save-btn').disabled = saving || page.shown.length === 0;
    byId('print-btn').disabled = saving || page.shown.length === 0;
    document.querySelectorAll('input[name="batch-scope"]').forEach((input) => {
      input.disabled = saving;
    });
    byId('pdf-stop-btn').hidden = !saving;
    byId('pdf-stop-btn').disabled = false;
  }

  function saveAll() {
    const reports = page.shown;
    if (P.canSave() && (page.saving || P.isSaving() || reports.length === 0)) return;
    const holders = sheetHolders();
    P.saveFromPage({
      request: {
        kind: 'folder',
        reports: reports.map(({ entry }) => ({ month, company: entry.companyName, site: entry.siteName })),
        show: (index) => printOnly(holders[index]),
        onProgress: (saved, total) => progressLine().show({ text: P.TEXT.progress(saved, total), failed: false }),
        stopRequested: () => page.stopRequested,
      },
      result: (answer) => P.batchResult(answer, reports.length, (index) => siteLabel(reports[index].entry)),
      setSaving,
      line: progressLine(),
      finish: () => printOnly(null),
    });
  }

  function stopSaving() {
    page.stopRequested = true;
    byId('pdf-stop-btn').disabled = true;
  }

  // ---- Start -------------------------------------------------------------------------------

  function onScopeChange(event) {
    page.scope = event.target.value === SCOPE_ALL ? SCOPE_ALL : SCOPE_COMPLETED;
    storeScope(page.scope);
    delete document.body.dataset.batchState;
    loadReports().catch((error) => {
      console.error('報告書の読み込みに失敗しました', error);
      showLoadError();
    });
  }

  function bind() {
    const listUrl = U.listUrl(month);
    byId('back-link').href = listUrl;
    byId('batch-empty-back').href = listUrl;
    byId('context-label').textContent = U.formatMonthTitle(month) + ' / まとめて印刷';
    F.setPageTitle('月次点検報告書 まとめて印刷（' + U.formatMonthTitle(month) + '）');
    page.scope = readStoredScope();
    document.querySelectorAll('input[name="batch-scope"]').forEach((input) => {
      input.checked = input.value === page.scope;
      input.addEventListener('change', onScopeChange);
    });
    byId('print-btn').addEventListener('click', () => global.print());
    byId('pdf-save-btn').addEventListener('click', saveAll);
    byId('pdf-stop-btn').addEventListener('click', stopSaving);
    // The window showed the page again after its display stopped during a saving.
    P.interruptedSaving().then((interrupted) => {
      if (interrupted && !page.saving) progressLine().show(P.interruptedResult(interrupted));
    });
    // Fit once more just before printing (fonts may have arrived since the sheets were filled).
    global.addEventListener('beforeprint', () => R.fitSheetsToPaper(sheetsToPrint()));
    R.bindEditLinks(byId('batch-sheets'));
  }

  global.MonthlyBatchPrintPage = { chosenEntries };

  F.startPage({
    page,
    bind,
    load: loadReports,
    errorMessage: '報告書の読み込みに失敗しました',
    onError: showLoadError,
  });
})(window);
