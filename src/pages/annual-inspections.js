/*
 * The year's annual inspections (年次点検): every site with its annual month, the status
 * of its record of the year, the inspection's date, 停電 / 無停電 and the count of 否,
 * marked 期限超過 when its month has passed without a completed record and 今月実施 in
 * its month; the review's findings counted on each row. The year is chosen with ◀ ▶ as
 * the monthly list's month; the search, the status filter and the keys are the monthly
 * list's. A row opens the site's annual inspection; "まとめて印刷・PDFで一括保存" prints or
 * saves the reports of the sites shown. Publishes `AnnualInspectionsPage`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const S = global.SiteSearch;
  // The years the list reaches: the records regulators ask for go back a few years.
  const YEARS_BACK = 5;
  const YEARS_AHEAD = 1;

  const state = {
    db: null,
    userId: null,
    currentYear: null,
    shownYear: null,
    today: null,
    entries: [],
    loadCounter: 0,
    // The rendered rows: { node, entry, link, shown }.
    rows: [],
    statusFilter: null,
    search: null,
  };
  const el = {};
  const byId = F.byId;

  // ---- The year ---------------------------------------------------------------------------

  function clampYear(year) {
    const number = Math.min(Math.max(Number(year), Number(state.currentYear) - YEARS_BACK), Number(state.currentYear) + YEARS_AHEAD);
    return String(number);
  }

  function showYear() {
    el.label.textContent = state.shownYear + '年';
    el.prev.disabled = Number(state.shownYear) <= Number(state.currentYear) - YEARS_BACK;
    el.next.disabled = Number(state.shownYear) >= Number(state.currentYear) + YEARS_AHEAD;
    el.today.hidden = state.shownYear === state.currentYear;
    F.setPageTitle('年次点検（' + state.shownYear + '年）');
  }

  function updateAddressBar() {
    S.writeParam('year', state.shownYear === state.currentYear ? '' : state.shownYear);
  }

  function changeYear(requested) {
    const year = clampYear(requested);
    if (year === state.shownYear) return;
    state.shownYear = year;
    showYear();
    updateAddressBar();
    loadSites();
  }

  // A year in the address that is no year is said, and the current year shown.
  function requestedYear() {
    const requested = F.getQueryParams().year;
    if (requested === undefined || requested === '') return state.currentYear;
    if (U.isAnnualYear(requested)) return clampYear(requested);
    el.notice.textContent = '「' + requested + '」は年として読めないため、' + state.currentYear + '年を表示しています。';
    el.notice.hidden = false;
    return state.currentYear;
  }

  // ---- Loading ----------------------------------------------------------------------------

  function setStatus(text) {
    el.status.textContent = text;
    el.status.hidden = text === '';
  }

  // The rows show as soon as the year's records are read; the 否 counts and the review's
  // marks, which read every row of every record and last year's records, follow.
  function loadSites() {
    const load = ++state.loadCounter;
    const year = state.shownYear;
    setStatus('読み込み中…');
    delete el.list.dataset.reviewed;
    const previous = U.readAnnualPrevious(state.db, year);
    return U.readAnnualYear(state.db, state.userId, year, { withPrevious: false })
      .then((entries) => {
        if (load !== state.loadCounter) return null;
        // For the office benchmarks: where the store's part ends and the rows' begins.
        performance.mark('list-read');
        state.entries = U.sortAnnualEntries(entries);
        setStatus('');
        render();
        return previous;
      })
      .then((previousGroups) => {
        if (previousGroups && load === state.loadCounter) showReviews(previousGroups);
      })
      .catch((error) => {
        if (load !== state.loadCounter) return;
        console.error('事業場一覧の読み込みに失敗しました', error);
        setStatus('事業場一覧の読み込みに失敗しました。');
      });
  }

  function showReviews(previousGroups) {
    for (const row of state.rows) {
      if (!row.entry.record) continue;
      try {
        const { findings, bad } = U.annualEntryReview(row.entry, previousGroups);
        row.node.querySelector('.annual-bad-count').textContent = '否 ' + bad + '件';
        if (findings > 0)
          row.node.querySelector('.inspection-site-body').appendChild(span('annual-review-mark', '確認が必要な項目 ' + findings + '件'));
      } catch (error) {
        console.error('年次点検の確認ができませんでした', row.entry.siteId, error);
      }
    }
    el.list.dataset.reviewed = 'true';
  }

  // ---- Rendering --------------------------------------------------------------------------

  function span(className, text) {
    const node = document.createElement('span');
    node.className = className;
    node.textContent = text;
    return node;
  }

  // The date and outage at once; the count of 否 once the review has read the rows.
  function meta(entry) {
    const node = document.createElement('div');
    node.className = 'inspection-site-meta';
    if (!entry.record) {
      node.textContent = '記録なし';
      return node;
    }
    node.append(
      ['点検日: ' + (U.annualDateText(entry.record) || '—'), U.annualOutageLabel(entry.record) || '停電・無停電: —', ''].join('　'),
      span('annual-bad-count', '否 —'),
    );
    return node;
  }

  function renderRow(entry) {
    const status = U.annualStatusGroup(entry);
    const due = U.annualDue(entry.annualMonth, status, state.shownYear, state.today);
    const item = document.createElement('li');
    item.className = 'inspection-site-item inspection-status-' + status + ' annual-due-' + due;
    item.dataset.due = due;
    const link = document.createElement(entry.unreadable ? 'div' : 'a');
    link.className = 'inspection-site-link';
    if (!entry.unreadable) link.href = U.annualMenuUrl(entry.companyId, entry.siteId, state.shownYear);
    const body = document.createElement('div');
    body.className = 'inspection-site-body';
    const title = document.createElement('div');
    title.className = 'inspection-site-title';
    title.textContent = (entry.companyName + ' ' + entry.siteName).trim();
    body.append(title, meta(entry));
    if (Object.prototype.hasOwnProperty.call(U.ANNUAL_DUE_LABEL, due)) body.appendChild(span('annual-due-mark', U.ANNUAL_DUE_LABEL[due]));
    link.append(span('inspection-badge', '[' + U.ANNUAL_STATUS_LABEL[status] + ']'), body);
    const month = document.createElement('div');
    month.className = 'inspection-schedule-input annual-month-cell';
    month.textContent = entry.annualMonth === null ? '—' : entry.annualMonth + '月';
    item.append(link, month);
    return item;
  }

  function safeRow(entry) {
    try {
      return renderRow(entry);
    } catch (error) {
      console.error('事業場の行を表示できませんでした', entry.companyId, entry.siteId, error);
      return renderRow({ ...entry, unreadable: true, record: null, previous: null });
    }
  }

  function renderEmptyState() {
    el.empty.hidden = state.entries.length > 0;
    el.empty.textContent = state.entries.length > 0 ? '' : '登録された事業場はありません。顧客管理から事業場を追加してください。';
  }

  // The year at a glance: how many are late, due, done, of all.
  function renderSummary() {
    const count = (due) => state.rows.filter((row) => row.node.dataset.due === due).length;
    el.summary.textContent =
      '期限超過 ' +
      count(U.ANNUAL_DUE.OVERDUE) +
      '件・今月実施 ' +
      count(U.ANNUAL_DUE.DUE) +
      '件・完了 ' +
      count(U.ANNUAL_DUE.COMPLETED) +
      '件 / 全' +
      state.rows.length +
      '件';
  }

  function render() {
    el.list.textContent = '';
    renderEmptyState();
    state.rows = state.entries.map((entry) => {
      const node = safeRow(entry);
      el.list.appendChild(node);
      return { node, entry, link: node.querySelector('a.inspection-site-link'), shown: true };
    });
    renderSummary();
    state.search.refresh();
  }

  // ---- Search, status filter and opening a row -----------------------------------------------

  function applySearch(words) {
    const status = state.statusFilter.status();
    let shown = 0;
    const changes = state.rows.map((row) => {
      row.shown = U.annualEntryShown(row.entry, { status, words });
      if (row.shown) shown += 1;
      return [row.node, !row.shown];
    });
    return { changes, shown, total: state.rows.length };
  }

  function filterParams() {
    const status = state.statusFilter.status();
    return status ? { ...state.search.params(), status } : state.search.params();
  }

  // The annual pages return to this list with its year and filter.
  function withReturn(url) {
    const back = U.appendQueryParam(U.appendQueryParam(url, 'returnTo', 'annual-inspections'), 'year', state.shownYear);
    return U.withListFilter(back, filterParams());
  }

  function openRow(link) {
    global.location.href = withReturn(link.getAttribute('href'));
  }

  function openFirstMatch() {
    const first = state.rows.find((row) => row.shown && row.link);
    if (first) openRow(first.link);
  }

  // ---- Start ------------------------------------------------------------------------------------

  function bind() {
    el.label = byId('year-label');
    el.prev = byId('year-prev-btn');
    el.next = byId('year-next-btn');
    el.today = byId('year-today-btn');
    el.notice = byId('year-notice');
    el.status = byId('status-msg');
    el.empty = byId('empty-state');
    el.list = byId('inspection-site-list');
    el.summary = byId('annual-due-summary');

    state.today = U.annualToday();
    state.currentYear = String(state.today.year);
    state.shownYear = requestedYear();
    showYear();
    updateAddressBar();

    el.prev.addEventListener('click', () => changeYear(Number(state.shownYear) - 1));
    el.next.addEventListener('click', () => changeYear(Number(state.shownYear) + 1));
    el.today.addEventListener('click', () => changeYear(state.currentYear));
    byId('batch-print-btn').addEventListener('click', () => {
      global.location.href = U.withListFilter(U.annualBatchPrintUrl(state.shownYear), filterParams());
    });
    state.statusFilter = S.bindStatusFilter(byId('status-filter'), () => state.search.refresh(true));
    S.bindRowLinks(el.list, openRow);
    state.search = S.bindField({
      apply: applySearch,
      openFirst: openFirstMatch,
      reset: () => state.statusFilter.set(''),
      isFiltered: () => state.statusFilter.status() !== '',
    });
  }

  F.startPage({ page: state, bind, load: loadSites, errorMessage: '事業場一覧の読み込みに失敗しました' });

  global.AnnualInspectionsPage = { year: () => state.shownYear };
})(window);
