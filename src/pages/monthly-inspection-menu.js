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
  const COMPLETION_FINDINGS_SHOWN = 5;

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

  function findingItem(finding) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.className = 'inspection-review-link';
    link.href = U.withListFilter(U.findingUrl(companyId, siteId, month, finding), params);
    const kind = document.createElement('span');
    kind.className = 'inspection-review-kind kind-' + finding.kind;
    kind.textContent = U.FINDING_KIND_LABEL[finding.kind] || '';
    const message = document.createElement('span');
    message.className = 'inspection-review-message';
    message.textContent = finding.message;
    link.append(kind, message);
    item.appendChild(link);
    return item;
  }

  function renderReview() {
    const findings = page.findings;
    const panel = document.getElementById('review-panel');
    panel.classList.toggle('has-findings', findings.length > 0);
    document.getElementById('review-heading').textContent =
      findings.length > 0 ? '確認が必要な項目（' + findings.length + '件）' : '確認が必要な項目はありません';
    const list = document.getElementById('review-list');
    list.replaceChildren(...findings.map(findingItem));
    list.hidden = findings.length === 0;
    panel.hidden = false;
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
      global.RecordTrail.readAlarms(page.db, page.userId, companyId, siteId),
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
    const [context, record, equipments, earlier, inspectorInfo, alarms] = await readMonth();
    if (!context) return;
    page.record = record;
    page.findings = U.reviewMonth({ site: context.site, equipments, record, ...earlier, inspectorInfo, alarms, month });
    const trail = { record, site: context.site, alarms, month, companyId, siteId };
    global.MenuRecordTrail.render(document.getElementById('record-trail'), trail);
    const companyName = context.company.name || '';
    const siteName = context.site.name || '';
    document.getElementById('context-label').textContent = U.formatMonthTitle(month) + ' / ' + companyName + ' ' + siteName;
    document.title = '月次点検 - ' + siteName + ' - 電気保安管理業務　報告書作成ツール';
    renderSectionButtons();
    renderReview();
    document.getElementById('print-report-btn').href = U.printUrl(companyId, siteId, month);
    showProgress();
  }

  // With findings the question says how many and names the first few, one a line.
  function completionQuestion(findings) {
    if (findings.length === 0) return '今月の点検を完了として記録しますか？';
    const shown = findings.slice(0, COMPLETION_FINDINGS_SHOWN).map((finding) => '・' + finding.message);
    if (findings.length > shown.length) shown.push('ほか ' + (findings.length - shown.length) + ' 件');
    return '確認が必要な項目が ' + findings.length + ' 件あります。このまま完了にしますか？\n\n' + shown.join('\n');
  }

  // Cancelling leaves the month as it was: nothing is written. Once recorded, the button
  // is disabled, so the focus goes on to the report, the next thing to do.
  async function complete() {
    const button = document.getElementById('complete-btn');
    if (button.disabled) return;
    if (!(await global.AppDialog.confirm(completionQuestion(page.findings), { okLabel: '完了にする' }))) return;
    button.disabled = true;
    try {
      await U.markCompleted(page.db, page.userId, companyId, siteId, month);
    } catch (error) {
      console.error('完了の記録に失敗しました', error);
      button.disabled = false;
      showProgress();
      await global.AppDialog.alert('完了の記録に失敗しました。');
      button.focus();
      return;
    }
    page.record = { ...(page.record || {}), month, status: U.STATUS.COMPLETED };
    showProgress();
    await global.AppDialog.alert('今月の点検を完了として記録しました。');
    document.getElementById('print-report-btn').focus();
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
