/*
 * The inspection menu of one site and month: progress, one button per section with its
 * saved marker, the report, and recording the month as completed.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const params = F.getQueryParams();
  const companyId = params.companyId || null;
  const siteId = params.siteId || null;
  const month = params.month || U.getMonthKey();
  const page = { db: null, userId: null, record: null };

  // The list's search and status filter, which came along from the list, go back to it
  // and along to the sections, whose way back leads here.
  const listUrl = () => U.withListFilter(U.listUrl(month), params);

  function goToList() {
    global.location.href = listUrl();
  }

  function statusLabel(status) {
    return Object.prototype.hasOwnProperty.call(U.STATUS_LABEL, status) ? U.STATUS_LABEL[status] : '未';
  }

  function showProgress() {
    const status = U.getStatus(page.record);
    document.getElementById('inspection-status-note').textContent = '進捗: [' + statusLabel(status) + ']';
    const button = document.getElementById('complete-btn');
    const completed = status === U.STATUS.COMPLETED;
    button.disabled = completed;
    button.textContent = completed ? '今月の点検は完了済みです' : '今月の点検を完了';
  }

  function renderSectionButtons() {
    const menu = document.getElementById('section-menu');
    const sections = page.record && page.record.sections ? page.record.sections : {};
    menu.textContent = '';
    for (const [sectionId, title] of Object.entries(U.SECTIONS)) {
      const link = document.createElement('a');
      link.className = 'menu-btn';
      link.href = U.withListFilter(U.sectionUrl(companyId, siteId, month, sectionId), params);
      const label = document.createElement('span');
      label.className = 'menu-btn-label';
      label.textContent = title;
      link.appendChild(label);
      if (U.isInputSection(sectionId)) {
        const saved = U.isSectionSaved(sections, sectionId);
        const marker = document.createElement('span');
        marker.className = 'menu-btn-status' + (saved ? ' saved' : '');
        marker.textContent = saved ? '済' : '未';
        link.appendChild(marker);
      }
      menu.appendChild(link);
    }
  }

  async function load() {
    // A month that is no month key names no record: the list opens instead.
    if (!U.isMonthKey(month)) {
      global.location.href = U.listUrl();
      return;
    }
    if (!companyId || !siteId) {
      global.alert('事業場が指定されていません。');
      goToList();
      return;
    }
    const context = await F.loadSiteContext(page.db, page.userId, companyId, siteId).catch(F.onMissingRecord((message) => {
      global.alert(message);
      goToList();
    }));
    if (!context) return;
    const record = await F.monthlyInspectionsCollection(page.db, page.userId, companyId, siteId).doc(month).get();
    page.record = record.exists ? record.data() : null;
    const companyName = context.company.name || '';
    const siteName = context.site.name || '';
    document.getElementById('context-label').textContent = U.formatMonthTitle(month) + ' / ' + companyName + ' ' + siteName;
    document.title = '月次点検 - ' + siteName + ' - 電気保安管理業務　報告書作成ツール';
    renderSectionButtons();
    document.getElementById('print-report-btn').href = U.printUrl(companyId, siteId, month);
    showProgress();
  }

  function complete() {
    if (!global.confirm('今月の点検を完了として記録しますか？')) return;
    const button = document.getElementById('complete-btn');
    button.disabled = true;
    U.markCompleted(page.db, page.userId, companyId, siteId, month).then(() => {
      page.record = { ...(page.record || {}), month, status: U.STATUS.COMPLETED };
      showProgress();
      global.alert('今月の点検を完了として記録しました。');
    }, (error) => {
      console.error('完了の記録に失敗しました', error);
      global.alert('完了の記録に失敗しました。');
      button.disabled = false;
      showProgress();
    });
  }

  function bind() {
    document.getElementById('back-link').addEventListener('click', (event) => {
      event.preventDefault();
      goToList();
    });
    document.getElementById('back-link').href = listUrl();
    document.getElementById('complete-btn').addEventListener('click', complete);
  }

  F.startPage({ page, bind, load, errorMessage: '点検メニューの読み込みに失敗しました' });
})(window);
