/*
 * The monthly inspection list: every site of every company for one month, with its
 * status, meter reading day and planned date, which is edited in place; the search and
 * the status filter narrow it. Publishes `MonthlyInspectionPage`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const S = global.SiteSearch;
  const MONTH_NAV_RANGE = 3;
  const FILTER_STORAGE_KEY = 'monthlyInspectionScheduledOnly';

  const state = {
    db: null,
    userId: null,
    currentMonth: null,
    shownMonth: null,
    entries: [],
    scheduledOnly: true,
    savedScheduledOnly: true,
    adjustMonths: false,
    loadCounter: 0,
    // The rendered rows: { node, entry, status, link, shown }.
    rows: [],
    status: '',
    statusFilter: null,
    search: null,
  };
  const el = {};

  function readStoredFilter() {
    try {
      return global.sessionStorage.getItem(FILTER_STORAGE_KEY) !== '0';
    } catch (error) {
      return true;
    }
  }

  function storeFilter(on) {
    try {
      global.sessionStorage.setItem(FILTER_STORAGE_KEY, on ? '1' : '0');
    } catch (error) {
      // Not remembered for the session; the filter still applies now.
    }
  }

  function bounds() {
    return U.getMonthNavBounds(state.currentMonth, MONTH_NAV_RANGE);
  }

  function clamp(monthKey) {
    return U.clampMonthKeyToNavRange(monthKey, state.currentMonth, MONTH_NAV_RANGE);
  }

  // ---- Month display and address bar -------------------------------------------------

  function showMonth() {
    const { min, max } = bounds();
    const title = U.formatMonthTitle(state.shownMonth);
    el.monthLabel.textContent = title;
    el.prev.disabled = U.compareMonthKeys(state.shownMonth, min) <= 0;
    el.next.disabled = U.compareMonthKeys(state.shownMonth, max) >= 0;
    el.today.hidden = state.shownMonth === state.currentMonth;
    F.setPageTitle('月次点検（' + title + '）');
  }

  function updateAddressBar() {
    const url = new URL(global.location.href);
    if (state.shownMonth === state.currentMonth) url.searchParams.delete('month');
    else url.searchParams.set('month', state.shownMonth);
    global.history.replaceState(global.history.state, '', url.pathname + url.search + url.hash);
  }

  function changeMonth(requested) {
    const month = clamp(requested);
    if (month === state.shownMonth) {
      showMonth();
      return;
    }
    state.shownMonth = month;
    showMonth();
    updateAddressBar();
    loadSites();
  }

  // ---- Loading -------------------------------------------------------------------------

  function setStatus(text) {
    el.status.textContent = text;
    el.status.hidden = text === '';
  }

  // The meter reading day of a site without its own: that of its first energy meter.
  // The day that prints (InspectionUtils.resolveContractSpec): the site's own day, else
  // the energy meter's, else the day of a confirmation date.
  function meterReadingDayOf(site, equipment) {
    const meter = equipment.map((doc) => doc.data()).find((data) => F.isMap(data) && data.equipmentType === 'energy_meter');
    return U.resolveMeterReadingDay(U.resolveContractSpec(site, meter && F.isMap(meter.spec) ? meter.spec : null));
  }

  // A damaged company or site is listed without its link and planned date: the pages
  // behind them need both records.
  function unreadableEntry(company, companyName, site, data) {
    return {
      companyId: company.id,
      companyName,
      siteId: site.id,
      siteName: F.isReadableRecord(data) ? data.name || '' : F.UNREADABLE_RECORD_LABEL,
      unreadable: true,
      monthlyInspectionMonths: U.normalizeMonthlyInspectionMonths(null),
      inspection: null,
      meterReadingDay: null,
    };
  }

  // `read.records` holds the month's records by the path of their site; a site without a
  // meter reading day of its own is added to `read.withoutDay`, for its meter's.
  function siteEntry(company, companyName, site, data, read) {
    const record = (read.records.get(site.ref.path) || [])[0];
    const ownDay = U.helpers.isBlank(data.powerCompanyConfirmedDay) ? null : data.powerCompanyConfirmedDay;
    const entry = {
      companyId: company.id,
      companyName,
      siteId: site.id,
      siteName: data.name || '',
      monthlyInspectionMonths: U.normalizeMonthlyInspectionMonths(data.monthlyInspectionMonths),
      inspection: record && record.exists ? record.data() : null,
      meterReadingDay: ownDay,
      searchFields: S.siteFields(data),
    };
    if (ownDay === null) read.withoutDay.push({ entry, data, path: site.ref.path });
    return entry;
  }

  function companyEntries(company, sites, read) {
    const companyData = company.data();
    const companyReadable = F.isReadableRecord(companyData);
    const companyName = companyReadable ? companyData.name || '' : F.UNREADABLE_RECORD_LABEL;
    return sites.map((site) => {
      const data = site.data();
      return companyReadable && F.isReadableRecord(data)
        ? siteEntry(company, companyName, site, data, read)
        : unreadableEntry(company, companyName, site, data);
    });
  }

  // Every read is a round trip to the web view's storage, so the month is read whole in
  // three: the companies, every site and every site's record of the month; a fourth, every
  // site's equipment, only when a site has no meter reading day of its own. Entries follow
  // the companies, then their sites.
  async function readEntries(monthKey) {
    const db = state.db;
    const [{ companies, sitesOf }, records] = await Promise.all([
      F.readCompaniesWithSites(db, state.userId),
      db.collectionGroup('monthlyInspections').where(global.firebase.firestore.FieldPath.documentId(), '==', monthKey).get(),
    ]);
    const read = { records: F.groupByParent(records), withoutDay: [] };
    const entries = companies.flatMap((company) => companyEntries(company, sitesOf.get(company.ref.path) || [], read));
    if (read.withoutDay.length > 0) {
      const equipment = F.groupByParent(await db.collectionGroup('equipments').get());
      for (const { entry, data, path } of read.withoutDay) entry.meterReadingDay = meterReadingDayOf(data, equipment.get(path) || []);
    }
    return entries;
  }

  // Only the latest load is applied, so records of two months are never mixed.
  function loadSites() {
    const load = ++state.loadCounter;
    const monthKey = state.shownMonth;
    setStatus('読み込み中…');
    return Promise.all([readEntries(monthKey), global.FindingsCounts.load(state.db)]).then(
      ([entries]) => {
        if (load !== state.loadCounter) return;
        // For the office benchmarks: where the store's part ends and the rows' begins.
        performance.mark('list-read');
        state.entries = U.sortSites(entries);
        setStatus('');
        render();
      },
      (error) => {
        if (load !== state.loadCounter) return;
        console.error('事業場一覧の読み込みに失敗しました', error);
        setStatus('事業場一覧の読み込みに失敗しました。');
      },
    );
  }

  // ---- Rendering ---------------------------------------------------------------------

  function rowUrl(entry) {
    if (state.adjustMonths) {
      let url =
        'site-form.html?companyId=' +
        F.encodeQueryValue(entry.companyId) +
        '&siteId=' +
        F.encodeQueryValue(entry.siteId) +
        '&returnTo=monthly-inspection&month=' +
        F.encodeQueryValue(state.shownMonth);
      url = F.versionedPageUrl(url);
      return url + '#inspection-info';
    }
    return U.menuUrl(entry.companyId, entry.siteId, state.shownMonth);
  }

  function renderRow(entry) {
    const status = U.getStatus(entry.inspection);
    const item = document.createElement('li');
    item.className = 'inspection-site-item inspection-status-' + status;

    const link = document.createElement(entry.unreadable ? 'div' : 'a');
    link.className = 'inspection-site-link';
    if (!entry.unreadable) link.href = rowUrl(entry);
    const badge = document.createElement('span');
    badge.className = 'inspection-badge';
    const label = Object.prototype.hasOwnProperty.call(U.STATUS_LABEL, status) ? U.STATUS_LABEL[status] : '未';
    badge.textContent = '[' + label + ']';
    const body = document.createElement('div');
    body.className = 'inspection-site-body';
    const title = document.createElement('div');
    title.className = 'inspection-site-title';
    title.textContent = (entry.companyName + ' ' + entry.siteName).trim();
    const meta = document.createElement('div');
    meta.className = 'inspection-site-meta';
    meta.textContent = '検針日: ' + U.formatMeterReadingDay(entry.meterReadingDay);
    body.append(title, meta);
    // The customer's confirmation of the month's report.
    if (global.RecordTrail.normalizeReceipt(F.isMap(entry.inspection) ? entry.inspection.receipt : null)) {
      const confirmed = document.createElement('span');
      confirmed.className = 'inspection-receipt-mark';
      confirmed.textContent = '受領確認済み';
      meta.append(' ', confirmed);
    }
    link.append(badge, body, ...global.FindingsCounts.badge(entry.companyId, entry.siteId));

    const cell = document.createElement('div');
    cell.className = 'inspection-schedule-input';
    const input = document.createElement('input');
    input.type = 'date';
    input.className = 'inspection-date-input';
    input.setAttribute('aria-label', '点検予定日');
    F.setDateValue(input, entry.inspection && entry.inspection.scheduledDate ? String(entry.inspection.scheduledDate) : '');
    input.disabled = state.adjustMonths || Boolean(entry.unreadable);
    input.addEventListener('change', () => saveScheduledDate(entry, input.value));
    // The date cell is not part of the row link.
    for (const type of ['click', 'mousedown']) cell.addEventListener(type, (event) => event.stopPropagation());
    cell.appendChild(input);

    item.append(link, cell);
    return item;
  }

  function renderEmptyState(shownCount) {
    el.empty.textContent = '';
    el.empty.hidden = shownCount > 0;
    if (shownCount > 0) return;
    if (state.entries.length === 0) {
      const guide = document.createElement('a');
      guide.href = F.versionedPageUrl('input-guide.html');
      guide.textContent = '入力方法のガイド';
      el.empty.append(
        '登録された事業場はありません。',
        document.createElement('br'),
        '顧客管理から事業場を追加してください。',
        document.createElement('br'),
        guide,
      );
    } else if (!state.scheduledOnly) {
      el.empty.textContent = '表示する事業場がありません。';
    } else if (U.compareMonthKeys(state.shownMonth, state.currentMonth) < 0) {
      el.empty.textContent = 'この月に実施記録のある事業場はありません。';
    } else {
      el.empty.textContent = 'この月の実施対象事業場はありません。';
    }
  }

  // A row that cannot be built is shown as a damaged one (without its link), and never
  // keeps the rows after it from showing.
  function safeRow(entry) {
    try {
      return renderRow(entry);
    } catch (error) {
      console.error('事業場の行を表示できませんでした', entry.companyId, entry.siteId, error);
      return renderRow({ ...entry, unreadable: true });
    }
  }

  function render() {
    const options = { scheduledOnly: state.scheduledOnly, currentMonthKey: state.currentMonth };
    const shown = state.entries.filter((entry) => U.shouldShowInspectionSite(entry, state.shownMonth, options));
    el.list.textContent = '';
    renderEmptyState(shown.length);
    state.rows = shown.map((entry) => {
      const node = safeRow(entry);
      el.list.appendChild(node);
      return { node, entry, status: statusGroup(entry), link: node.querySelector('a.inspection-site-link'), shown: true };
    });
    state.search.refresh();
  }

  // ---- Search and status filter ---------------------------------------------------------

  // A status this program does not know is shown, and so filtered, as not started.
  function statusGroup(entry) {
    const status = U.getStatus(entry.inspection);
    return Object.prototype.hasOwnProperty.call(U.STATUS_LABEL, status) ? status : U.STATUS.NOT_STARTED;
  }

  const searchFields = (entry) => () => [entry.companyName, ...(entry.searchFields || [entry.siteName])];

  function applySearch(words) {
    let shown = 0;
    const changes = state.rows.map((row) => {
      row.shown = (state.status === '' || row.status === state.status) && S.rowMatches(row.entry, searchFields(row.entry), words);
      if (row.shown) shown += 1;
      return [row.node, !row.shown];
    });
    return { changes, shown, total: state.rows.length };
  }

  function filterParams() {
    return state.status ? { ...state.search.params(), status: state.status } : state.search.params();
  }

  // A row's page opens with the list's filter in its address, for the way back; the
  // filter is added as the row is opened, so that typing never touches the rows' links.
  function openRow(link) {
    global.location.href = U.withListFilter(link.getAttribute('href'), filterParams());
  }

  // Enter in the search opens the first shown site's menu, as its row does.
  function openFirstMatch() {
    const first = state.rows.find((row) => row.shown && row.link);
    if (first) openRow(first.link);
  }

  function setStatusFilter(status) {
    state.status = status;
    state.statusFilter.set(status);
  }

  // ---- Planned dates ---------------------------------------------------------------------

  function saveScheduledDate(entry, value) {
    if (state.adjustMonths) return;
    if (!value && !entry.inspection) return;
    const monthKey = state.shownMonth;
    U.saveScheduledDate(state.db, state.userId, entry.companyId, entry.siteId, monthKey, value).then(
      () => {
        if (!entry.inspection) {
          entry.inspection = { month: monthKey, status: U.STATUS.NOT_STARTED, scheduledDate: value };
        } else {
          entry.inspection = { ...entry.inspection, month: monthKey };
          if (value) entry.inspection.scheduledDate = value;
          else delete entry.inspection.scheduledDate;
        }
        state.entries = U.sortSites(state.entries);
        render();
      },
      (error) => {
        console.error('予定日の保存に失敗しました', error);
        global.AppDialog.alert('予定日の保存に失敗しました。').then(loadSites);
      },
    );
  }

  // ---- Filter and adjust-months mode -----------------------------------------------------

  function onFilterChange() {
    if (state.adjustMonths) {
      el.filter.checked = false;
      return;
    }
    state.scheduledOnly = el.filter.checked;
    storeFilter(state.scheduledOnly);
    render();
  }

  function applyMode() {
    document.body.classList.toggle('adjust-months-mode', state.adjustMonths);
    el.hint.hidden = !state.adjustMonths;
    el.adjust.textContent = state.adjustMonths ? 'キャンセル' : '実施月の調整';
    el.filter.disabled = state.adjustMonths;
    el.filter.checked = state.adjustMonths ? false : state.scheduledOnly;
  }

  function toggleAdjustMonths() {
    if (!state.adjustMonths) {
      state.savedScheduledOnly = state.scheduledOnly;
      state.scheduledOnly = false;
      state.adjustMonths = true;
    } else {
      state.scheduledOnly = state.savedScheduledOnly;
      state.adjustMonths = false;
    }
    applyMode();
    render();
  }

  // ---- Add-site dialog ---------------------------------------------------------------------

  function flowUrl(page, firstParams) {
    return F.versionedPageUrl(page + '?' + firstParams + '&returnTo=monthly-inspection&month=' + F.encodeQueryValue(state.shownMonth));
  }

  function bindAddSiteDialog() {
    const modal = document.getElementById('add-site-choice-modal');
    const close = () => modal.classList.remove('open');
    document.getElementById('add-site-from-list-btn').addEventListener('click', () => modal.classList.add('open'));
    document.getElementById('add-site-choice-cancel').addEventListener('click', close);
    modal.addEventListener('click', (event) => {
      if (event.target === modal) close();
    });
    document.getElementById('add-site-choice-new-company').addEventListener('click', () => {
      global.location.href = flowUrl('company-form.html', 'next=add-site');
    });
    document.getElementById('add-site-choice-existing-company').addEventListener('click', () => {
      global.location.href = flowUrl('customers.html', 'pickSiteCompany=1');
    });
  }

  function bind() {
    el.monthLabel = document.getElementById('month-label');
    el.prev = document.getElementById('month-prev-btn');
    el.next = document.getElementById('month-next-btn');
    el.today = document.getElementById('month-today-btn');
    el.filter = document.getElementById('scheduled-only-checkbox');
    el.adjust = document.getElementById('adjust-months-btn');
    el.hint = document.getElementById('adjust-months-hint');
    el.status = document.getElementById('status-msg');
    el.empty = document.getElementById('empty-state');
    el.list = document.getElementById('inspection-site-list');
    el.statusFilter = document.getElementById('status-filter');

    state.currentMonth = U.getMonthKey();
    const requested = F.getQueryParams().month;
    state.shownMonth = clamp(requested ? requested : state.currentMonth);
    state.scheduledOnly = readStoredFilter();
    showMonth();
    updateAddressBar();

    el.prev.addEventListener('click', () => changeMonth(U.shiftMonthKey(state.shownMonth, -1)));
    el.next.addEventListener('click', () => changeMonth(U.shiftMonthKey(state.shownMonth, 1)));
    el.today.addEventListener('click', () => changeMonth(state.currentMonth));
    el.filter.addEventListener('change', onFilterChange);
    el.adjust.addEventListener('click', toggleAdjustMonths);
    document.getElementById('batch-print-btn').addEventListener('click', () => {
      global.location.href = U.batchPrintUrl(state.shownMonth);
    });
    bindAddSiteDialog();
    applyMode();
    state.statusFilter = S.bindStatusFilter(el.statusFilter, () => {
      state.status = state.statusFilter.status();
      state.search.refresh(true);
    });
    state.status = state.statusFilter.status();
    S.bindRowLinks(el.list, openRow);
    F.bindBlankDates(el.list);
    state.search = S.bindField({
      apply: applySearch,
      openFirst: openFirstMatch,
      reset: () => setStatusFilter(''),
      isFiltered: () => state.status !== '',
    });
  }

  // Called by the page's start script with the services it opened.
  function init(auth, db) {
    F.startPage({ page: state, services: { auth, db }, bind, load: loadSites, errorMessage: '事業場一覧の読み込みに失敗しました' });
  }

  global.MonthlyInspectionPage = { init };
})(window);
