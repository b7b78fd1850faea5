/*
 * The annual report (年次点検報告書) of one site and year: its A4 pages
 * (AnnualReportSheet), printed through the web view's print dialog or, in the desktop
 * program, saved as a PDF file (ReportPdf); the year's photos follow on pages of their
 * own (ReportPhotos). Every filled cell links to the field that holds its value. On
 * screen, the year's review findings are counted, linking to the annual menu.
 * Publishes `AnnualReportPage`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const R = global.ReportSheet;
  const A = global.AnnualReportSheet;
  const P = global.ReportPdf;

  const params = F.getQueryParams();
  const companyId = params.companyId || null;
  const siteId = params.siteId || null;
  const year = U.isAnnualYear(params.year) ? params.year : null;
  // `fileName`: what the report's PDF file is named after, once the report is shown.
  const page = { db: null, userId: null, fileName: null };
  const byId = F.byId;

  function showMessage(message) {
    const paragraph = document.createElement('p');
    paragraph.className = 'annual-message';
    paragraph.setAttribute('role', 'alert');
    paragraph.textContent = message;
    byId('annual-pages').replaceChildren(paragraph);
    document.body.dataset.reportState = 'message';
  }

  // ---- Reading ---------------------------------------------------------------------------

  async function readReport() {
    const sites = F.sitesCollection(page.db, page.userId, companyId);
    const records = global.StorePaths.annualInspectionsCollection(page.db, page.userId, companyId, siteId);
    const previousYear = String(Number(year) - 1);
    const [company, site, record, previous, inspectorInfo, photos] = await Promise.all([
      F.companiesCollection(page.db, page.userId).doc(companyId).get(),
      sites.doc(siteId).get(),
      records.doc(year).get(),
      records.doc(previousYear).get(),
      R.loadInspectorInfo(page.db, page.userId),
      global.ReportPhotos.loadFrom(records.doc(year).collection('photos')),
    ]);
    if (!company.exists || !site.exists || !F.isReadableRecord(company.data()) || !F.isReadableRecord(site.data())) return null;
    return {
      company: company.data(),
      site: site.data(),
      record: record.exists ? record.data() : null,
      previous: previous.exists ? previous.data() : null,
      inspectorInfo,
      photos,
    };
  }

  // ---- Showing ----------------------------------------------------------------------------

  function showReview(count) {
    byId('report-review-link').textContent = '確認が必要な項目（' + count + '件）';
    byId('report-review-link').href = U.annualMenuUrl(companyId, siteId, year);
    byId('report-review').hidden = count === 0;
  }

  async function showPhotos(model, photos) {
    const holder = byId('report-photo-pages');
    const pages = global.ReportPhotos.buildPages({
      siteLabel: (model.companyName + ' ' + model.siteName).trim(),
      periodLabel: year + '年 年次点検',
      photos,
    });
    holder.replaceChildren(...pages);
    document.body.classList.toggle('has-photo-pages', pages.length > 0);
    await global.ReportPhotos.decoded(pages);
  }

  async function renderReport() {
    if (!year) {
      showMessage('年の指定が正しくありません（「' + String(params.year || '') + '」）。4桁の西暦年を指定してください。');
      return;
    }
    if (!companyId || !siteId) {
      showMessage('事業場が指定されていません。');
      return;
    }
    const read = await readReport();
    if (!read) {
      showMessage('データが見つかりません。');
      return;
    }
    const model = A.reportModel({ ...read, year });
    byId('context-label').textContent = year + '年 年次点検 / ' + (model.companyName + ' ' + model.siteName).trim();
    F.setPageTitle('年次点検報告書（' + year + '年 ' + (model.companyName + ' ' + model.siteName).trim() + '）');
    // The rows are measured in the sheet's font.
    await A.fontsLoaded();
    const holder = byId('annual-pages');
    holder.replaceChildren();
    A.buildPages(holder, model, { link: A.editLinks({ companyId, siteId, year, returnTo: 'annual-print' }) });
    showReview(model.reviewCount);
    await showPhotos(model, read.photos);
    page.fileName = A.fileNameOf(model);
    byId('pdf-save-btn').disabled = false;
    byId('print-btn').disabled = false;
    document.body.dataset.reportState = 'shown';
    // For the benchmarks: the report shown, from the start of the navigation.
    performance.mark('report-shown');
  }

  // ---- Start ---------------------------------------------------------------------------------

  function goBack() {
    const fallback = companyId && siteId && year ? U.annualMenuUrl(companyId, siteId, year) : U.annualListUrl(year || '');
    global.location.href = U.resolveReturnUrl(params, companyId, siteId, null, fallback);
  }

  function bind() {
    byId('back-link').addEventListener('click', (event) => {
      event.preventDefault();
      goBack();
    });
    P.bindReportPage(() => page.fileName);
    R.bindEditLinks(byId('annual-pages'));
  }

  global.AnnualReportPage = { year };

  F.startPage({
    page,
    bind,
    load: renderReport,
    errorMessage: '報告書の読み込みに失敗しました',
    onError: () => showMessage('報告書の読み込みに失敗しました。'),
  });
})(window);
