/*
 * The monthly report: one site's inspection month written into the A4 form, printed
 * through the web view's print dialog. Every filled cell of a real report links to the
 * page that edits it; with demo=1 the page shows a built-in sample report instead. The
 * sheet itself (slot texts, fitting, edit links, loading) is ReportSheet's. "PDFで保存" has
 * the desktop program save the sheet as a PDF file (ReportPdf); a browser prints instead.
 * The findings that do not fit the notes area (ReportNotes) and the month's photos
 * (ReportPhotos) follow the sheet on pages of their own.
 * Publishes `MonthlyReportPage.reportSlots`, the slot texts of a report's data.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const R = global.ReportSheet;
  const P = global.ReportPdf;

  const params = F.getQueryParams();
  const isDemo = params.demo === '1';
  const companyId = params.companyId || null;
  const siteId = params.siteId || null;
  const month = params.month || (isDemo ? '2026-07' : U.getMonthKey());
  // `fileName`: what the report's PDF file is named after, once the report is shown.
  const page = { db: null, userId: null, editContext: null, fileName: null, record: null };

  const { mapOf } = global.ValueHelpers;
  const plain = (value) => (value === null || value === undefined ? '' : String(value));
  const byId = F.byId;

  // ---- The sheet ---------------------------------------------------------------------------

  function showSheetMessage(message) {
    const sheet = byId('report-container');
    const paragraph = document.createElement('p');
    paragraph.textContent = message;
    sheet.replaceChildren(paragraph);
  }

  async function renderSheet(data) {
    const sheet = R.fillSheet(byId('report-container'), await R.loadTemplate(), data);
    R.fitSheetsToPaper([sheet]);
    page.fileName = { month, company: plain(mapOf(data.company).name), site: plain(mapOf(data.site).name) };
    byId('pdf-save-btn').disabled = false;
    return sheet;
  }

  function setContext(prefix, company, site) {
    byId('context-label').textContent =
      prefix + U.formatMonthTitle(month) + ' / ' + plain(mapOf(company).name) + ' ' + plain(mapOf(site).name);
  }

  async function renderReport() {
    if (isDemo) {
      await renderDemoReport();
      return;
    }
    if (!companyId || !siteId) {
      showSheetMessage('事業場が指定されていません。');
      return;
    }
    const [data, earlier, photos] = await Promise.all([
      R.loadReportData(page.db, page.userId, companyId, siteId, month).catch(
        F.onMissingRecord(() => showSheetMessage('データが見つかりません。')),
      ),
      U.readEarlierRecords(page.db, page.userId, companyId, siteId, month),
      global.ReportPhotos.load(page.db, page.userId, companyId, siteId, month),
    ]);
    if (!data) return;
    setContext('', data.company, data.site);
    const sheet = await renderSheet(data);
    page.editContext = R.editContext(data, { companyId, siteId }, 'print');
    R.enableFieldEditLinks(sheet, page.editContext);
    showReview(R.reviewFindings(data, earlier));
    page.record = data.inspection;
    global.ReportReceipt.showTrail(byId('report-trail'), data.inspection);
    byId('receipt-btn').disabled = false;
    await sheet.receiptDrawn;
    await renderPhotoPages(data, photos);
    // For the benchmarks: the report shown, from the start of the navigation.
    performance.mark('report-shown');
  }

  // The notes area's continuation, then the month's photos, on pages of their own after
  // the sheet; the print waits for none of them once they are shown.
  async function renderPhotoPages(data, photos) {
    const holder = byId('report-photo-pages');
    const siteLabel = (plain(mapOf(data.company).name) + ' ' + plain(mapOf(data.site).name)).trim();
    const lines = global.ReportNotes.compose(data).extra;
    const pages = [
      ...global.ReportNotes.buildPages({ siteLabel, month, lines }),
      ...global.ReportPhotos.buildPages({ siteLabel, month, photos }),
    ];
    holder.replaceChildren(...pages);
    document.body.classList.toggle('has-photo-pages', pages.length > 0);
    await global.ReportPhotos.decoded(pages);
    holder.dataset.state = 'ready';
  }

  // On screen only: how many findings the month has, linking to the menu that lists them.
  function showReview(findings) {
    byId('report-review-link').textContent = '確認が必要な項目（' + findings.length + '件）';
    byId('report-review-link').href = U.menuUrl(companyId, siteId, month);
    byId('report-review').hidden = findings.length === 0;
  }

  // The customer's confirmation: saved into the month's record, then the report is shown
  // again with it.
  function openReceipt() {
    const ref = F.monthlyInspectionsCollection(page.db, page.userId, companyId, siteId).doc(month);
    global.ReportReceipt.open(byId('receipt-holder'), {
      receipt: page.record ? page.record.receipt : null,
      save: (receipt) => global.ReportReceipt.saveReceipt(ref, month, receipt),
      onSaved: () => renderReport().then(() => byId('report-trail').focus()),
    });
  }

  // ---- The sample report ------------------------------------------------------------------

  function getDemoReportData() {
    const below = (value) => ({ value, below: true });
    const plainCurrent = (value) => ({ value, below: false });
    const transformerEntry = (voltages, currents, temperature, ig) => ({
      voltage: { rS: voltages[0], sT: voltages[1], tR: voltages[2] },
      current: { r: currents[0], s: currents[1], t: currents[2] },
      temperature,
      ig,
    });
    const marks = [
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '〇',
      '－',
      '〇',
      '－',
      '－',
      '〇',
      '〇',
      '〇',
      '－',
      '－',
      '－',
      '－',
      '〇',
    ];
    const items = {};
    U.INSPECTION_POINT_ITEMS.forEach((item, index) => {
      items[item.id] = marks[index];
    });
    const site = {
      name: '東京本社',
      contractPower: 110,
      contractEquipmentPowerKw: null,
      powerCompanyConfirmedDay: 5,
      multiplier: 10000,
      contractPowerConfirmedYear: 2026,
      contractPowerConfirmedMonth: 2,
      contractPowerYearDisplay: 'reiwa',
    };
    const energyMeter = {
      id: 'demo-meter',
      spec: {
        contractPower: 110,
        contractEquipmentPowerKw: null,
        powerCompanyConfirmedDay: 5,
        contractPowerConfirmedYear: 2026,
        contractPowerConfirmedMonth: 2,
        contractPowerYearDisplay: 'reiwa',
      },
    };
    const transformers = [
      ['demo-tr-1', '電灯用1号変圧器', '灯①', '1Φ', 100, 476.2, 0],
      ['demo-tr-2', '電灯用2号変圧器', '灯②', '1Φ', 100, 476.2, 1],
      ['demo-tr-3', '動力用1号変圧器', '動①', '3Φ', 150, 413.8, 2],
      ['demo-tr-4', '動力用2号変圧器', '動②', '3Φ', 200, 545.5, 3],
    ].map(([id, name, shortName, phase, capacity, ratedAmps, sortOrder]) =>
      U.ledgerTransformer(id, {
        name,
        shortName,
        sortOrder,
        spec: { phase, capacity, capacityUnit: 'kVA', ratedAmps },
      }),
    );
    const inspection = {
      month,
      sections: {
        datetime: {
          referenceNumber: '',
          inspectionDate: '2026-07-06',
          inspectionHour: 18,
          inspectionMinute: 41,
          weather: '雨',
          outdoorTemp: 23,
          humidity: 60,
        },
        meterReading: {
          thisTime: { readingMonth: 7, confirmed: { demand: 0.012, powerFactor: 100 }, current: { demand: 0.01 } },
          difference: { dailyEnergyUsage: 6913 },
        },
        hvPanel: {
          voltage: { rS: 6.6, sT: 6.6, tR: 6.6 },
          current: { r: plainCurrent(5), s: below(5), t: plainCurrent(5) },
        },
        transformer: {
          entries: {
            'demo-tr-1': transformerEntry([100, 100, 200], [below(10), below(10), below(10)], '32.0', '8.5'),
            'demo-tr-2': transformerEntry([102, 102, 203], [plainCurrent(30), plainCurrent(10), plainCurrent(20)], '33.1', '1.2'),
            'demo-tr-3': transformerEntry([200, 200, 200], [plainCurrent(10), plainCurrent(12), plainCurrent(11)], '31.8', '20'),
            'demo-tr-4': transformerEntry([208, 208, 208], [plainCurrent(30), plainCurrent(30), plainCurrent(30)], '38.2', '2.1'),
          },
        },
        points: { items },
        notes: { body: '特に異常ありません\n〇太陽光発電 出力 8.1ｋW' },
      },
    };
    return R.reportData({
      company: { name: 'サンプル株式会社' },
      site,
      inspection,
      energyMeter,
      transformers,
      inspectorInfo: { companyName: 'サンプル電気管理事務所', inspectorName: '点検 一郎' },
      month,
    });
  }

  function setupDemoChrome() {
    document.body.classList.add('report-demo-mode');
    byId('report-edit-hint').hidden = true;
    byId('receipt-btn').hidden = true;
    byId('demo-banner').hidden = false;
    F.setPageTitle('サンプル報告書（印刷）');
  }

  async function renderDemoReport() {
    setupDemoChrome();
    const data = getDemoReportData();
    setContext('サンプル / ', data.company, data.site);
    await renderSheet(data);
  }

  // ---- Start ---------------------------------------------------------------------------------

  // Back to the page that opened the report when it says so (returnTo), else the menu.
  function goBack() {
    global.location.href =
      !isDemo && companyId && siteId
        ? U.resolveReturnUrl(params, companyId, siteId, month, U.menuUrl(companyId, siteId, month))
        : F.versionedPageUrl(isDemo ? 'home.html' : 'monthly-inspection.html');
  }

  function bind() {
    byId('back-link').addEventListener('click', (event) => {
      event.preventDefault();
      goBack();
    });
    P.bindReportPage(() => page.fileName);
    byId('receipt-btn').addEventListener('click', openReceipt);
    // Fit once more just before printing (fonts may have arrived since the report was
    // filled).
    global.addEventListener('beforeprint', () => R.fitSheetsToPaper([byId('report-container')]));
    R.bindEditLinks(byId('report-container'));
  }

  global.MonthlyReportPage = { reportSlots: R.reportSlots };

  // The sample report needs no store.
  F.startPage({
    page,
    bind,
    load: renderReport,
    options: { useFirestore: !isDemo, useAnalytics: true },
    errorMessage: '報告書の読み込みに失敗しました',
    onError: () => showSheetMessage('報告書の読み込みに失敗しました。'),
  });
})(window);
