/*
 * The inspection menu of one site and month: progress, one button per section with its
 * saved marker, the review's findings (each a link to its field), the report, and
 * recording the month as completed (asked again when findings remain).
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const params = F.getQueryParams();
  const companyId = params.companyId || null;
  const siteId = params.siteId || null;
  const month = params.month || U.getMonthKey();
  const page = { db: null, userId: null, record: null, findings: [] };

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

  // ---- The review beside the sections' 済 ---------------------------------------------------

  function renderReview() {
    global.ReviewPanel.render(page.findings, (finding) => U.withListFilter(U.findingUrl(companyId, siteId, month, finding), params));
  }

  // ---- Start -------------------------------------------------------------------------------

  // The site, the month's record, the ledger, the records of the months before and the
  // office's details, read together; the review needs nothing more.
  function readMonth() {
    const records = F.monthlyInspectionsCollection(page.db, page.userId, companyId, siteId);
    const dataOf = (snapshot) => (snapshot.exists ? snapshot.data() : null);
    return Promise.all([
      F.loadSiteContext(page.db, page.userId, companyId, siteId).catch(
        F.onMissingRecord((message) => {
          global.AppDialog.alert(message).then(goToList);
        }),
      ),
      records.doc(month).get().then(dataOf),
      F.equipmentsCollection(page.db, page.userId, companyId, siteId)
        .get()
        .then((snapshot) => snapshot.docs.map((doc) => ({ id: doc.id, data: doc.data() }))),
      U.readEarlierRecords(page.db, page.userId, companyId, siteId, month),
      F.userDocRef(page.db, page.userId)
        .get()
        .then((snapshot) => (snapshot.exists && F.isMap(snapshot.data()) ? snapshot.data().inspectorInfo : null)),
    ]);
  }

  async function load() {
    // A month that is no month key names no record: the list opens instead.
    if (!U.isMonthKey(month)) {
      global.location.href = U.listUrl();
      return;
    }
    if (!companyId || !siteId) {
      global.AppDialog.alert('事業場が指定されていません。').then(goToList);
      return;
    }
    const [context, record, equipments, earlier, inspectorInfo] = await readMonth();
    if (!context) return;
    page.record = record;
    page.findings = U.reviewMonth({ site: context.site, equipments, record, ...earlier, inspectorInfo });
    const companyName = context.company.name || '';
    const siteName = context.site.name || '';
    document.getElementById('context-label').textContent = U.formatMonthTitle(month) + ' / ' + companyName + ' ' + siteName;
    document.title = '月次点検 - ' + siteName + ' - 電気保安管理業務　報告書作成ツール';
    renderSectionButtons();
    renderReview();
    document.getElementById('print-report-btn').href = U.printUrl(companyId, siteId, month);
    showProgress();
  }

  // Cancelling leaves the month as it was: nothing is written. Once recorded, the button
  // is disabled, so the focus goes on to the report, the next thing to do.
  function complete() {
    return global.ReviewPanel.complete({
      findings: page.findings,
      question: '今月の点検を完了として記録しますか？',
      write: () => U.markCompleted(page.db, page.userId, companyId, siteId, month),
      shown(written) {
        if (written) page.record = { ...(page.record || {}), month, status: U.STATUS.COMPLETED };
        showProgress();
      },
      done: '今月の点検を完了として記録しました。',
      next: 'print-report-btn',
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
