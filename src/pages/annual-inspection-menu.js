/*
 * The annual inspection menu (年次点検) of one site and year: progress, one button per
 * section with its saved marker, the review's findings against last year's record (each a
 * link to its field), and recording the year as completed (asked again when findings
 * remain). Opened from the month's menu, whose way back it keeps.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const params = F.getQueryParams();
  const companyId = params.companyId || null;
  const siteId = params.siteId || null;
  const year = params.year || String(new Date().getFullYear());
  const page = { db: null, userId: null, record: null, findings: [] };

  // Back to the month's menu it was opened from, else to the monthly list; the flow
  // parameters go along to the sections, whose way back leads here.
  function backUrl() {
    if (params.returnTo === 'inspection-menu' && U.isMonthKey(params.month) && companyId && siteId) {
      return U.withListFilter(U.menuUrl(companyId, siteId, params.month), params);
    }
    return U.withListFilter(U.listUrl(U.isMonthKey(params.month) ? params.month : undefined), params);
  }

  function withFlow(url) {
    let result = U.withListFilter(url, params);
    for (const key of ['returnTo', 'month']) if (params[key]) result = U.appendQueryParam(result, key, params[key]);
    return result;
  }

  function showProgress() {
    const status = U.getStatus(page.record);
    document.getElementById('inspection-status-note').textContent = '進捗: [' + U.statusLabel(status) + ']';
    const button = document.getElementById('complete-btn');
    const completed = status === U.STATUS.COMPLETED;
    button.disabled = completed;
    button.textContent = completed ? year + '年の年次点検は完了済みです' : year + '年の年次点検を完了';
  }

  function renderSectionButtons() {
    const menu = document.getElementById('section-menu');
    const saved = page.record && F.isMap(page.record.savedSections) ? page.record.savedSections : {};
    menu.textContent = '';
    for (const section of U.ANNUAL_SECTIONS) {
      const link = document.createElement('a');
      link.className = 'menu-btn';
      link.href = withFlow(U.annualSectionUrl(companyId, siteId, year, section.key));
      const label = document.createElement('span');
      label.className = 'menu-btn-label';
      label.textContent = section.label;
      const marker = document.createElement('span');
      marker.className = 'menu-btn-status' + (saved[section.key] === true ? ' saved' : '');
      marker.textContent = saved[section.key] === true ? '済' : '未';
      link.append(label, marker);
      menu.appendChild(link);
    }
  }

  function renderReview() {
    global.ReviewPanel.render(page.findings, (finding) => withFlow(U.annualFindingUrl(companyId, siteId, year, finding)));
  }

  async function load() {
    if (!companyId || !siteId) {
      global.AppDialog.alert('事業場が指定されていません。').then(() => global.location.assign(backUrl()));
      return;
    }
    // A year that is no four-digit year names no record.
    if (!U.isAnnualYear(year)) {
      global.location.href = backUrl();
      return;
    }
    const [context, record, previous] = await Promise.all([
      F.loadSiteContext(page.db, page.userId, companyId, siteId).catch(
        F.onMissingRecord((message) => {
          global.AppDialog.alert(message).then(() => global.location.assign(backUrl()));
        }),
      ),
      U.readAnnualRecord(page.db, page.userId, companyId, siteId, year),
      U.readAnnualRecord(page.db, page.userId, companyId, siteId, String(Number(year) - 1)),
    ]);
    if (!context) return;
    page.record = record;
    page.findings = U.reviewAnnual(record, previous, context.site);
    const siteName = context.site.name || '';
    document.getElementById('context-label').textContent = year + '年 / ' + (context.company.name || '') + ' ' + siteName;
    document.title = '年次点検 - ' + siteName + ' - 電気保安管理業務　報告書作成ツール';
    renderSectionButtons();
    renderReview();
    showProgress();
  }

  function complete() {
    return global.ReviewPanel.complete({
      findings: page.findings,
      question: year + '年の年次点検を完了として記録しますか？',
      write: () => U.markAnnualCompleted(page.db, page.userId, companyId, siteId, year),
      shown(written) {
        if (written) page.record = { ...(page.record || {}), year, status: U.STATUS.COMPLETED };
        showProgress();
      },
      done: year + '年の年次点検を完了として記録しました。',
      next: 'back-link',
    });
  }

  function bind() {
    const back = document.getElementById('back-link');
    back.href = backUrl();
    back.addEventListener('click', (event) => {
      event.preventDefault();
      global.location.href = backUrl();
    });
    document.getElementById('complete-btn').addEventListener('click', complete);
  }

  F.startPage({ page, bind, load, errorMessage: '年次点検メニューの読み込みに失敗しました' });
})(window);
