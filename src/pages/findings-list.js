/*
 * The office's list of findings (指摘事項一覧, findings.html): every finding of every
 * site, the open ones first, with filters (status, severity, site, range of months) and
 * the lists' search, each row linking to its site's month; and the rows shown saved as a
 * CSV file (UTF-8 with a BOM, so that spreadsheet programs read it; columns in
 * Japanese), handed over as a download, which the desktop program saves through its
 * save dialog as it does the data page's export. Publishes `FindingsListPage`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const S = global.SiteSearch;
  const Fi = global.Findings;
  const byId = F.byId;

  // `entries`: { finding, companyName, siteName, node, shown } in the list's order; the
  // list shows the first `limit` of those that pass the filters and the search.
  const state = { db: null, userId: null, entries: [], search: null, downloadUrl: null, limit: 0 };
  // An office's thousands of findings would take the page a second to lay out as rows,
  // and each keystroke of the search as long again: the list shows the first PAGE_ROWS
  // (the count line and the CSV file hold all that pass, and one button shows the rest)
  // and builds a row the first time it is shown.
  const PAGE_ROWS = 50;

  // ---- Reading -------------------------------------------------------------------------------

  // The findings with their companies' and sites' names; a finding whose site is gone
  // (left by an older deletion) still shows, its site unknown.
  async function readEntries() {
    const [findings, { companies, sitesOf }] = await Promise.all([Fi.readAll(state.db), F.readCompaniesWithSites(state.db, state.userId)]);
    const names = new Map();
    for (const company of companies) {
      for (const site of sitesOf.get(company.ref.path) || []) {
        names.set(Fi.siteKey(company.id, site.id), { companyName: text(company.data().name), siteName: text(site.data().name) });
      }
    }
    const order = (finding) => (finding.status === 'done' ? 1 : 0);
    return findings
      .map((finding) => ({
        finding,
        ...(names.get(Fi.siteKey(finding.companyId, finding.siteId)) || { companyName: Fi.UNKNOWN, siteName: '' }),
      }))
      .sort(
        (a, b) =>
          order(a.finding) - order(b.finding) ||
          (b.finding.openedMonth || '').localeCompare(a.finding.openedMonth || '') ||
          Fi.compare(a.finding, b.finding),
      );
  }

  const text = (value) => (value === null || value === undefined ? '' : String(value));

  // ---- Rows ---------------------------------------------------------------------------------

  function cell(className, value) {
    const node = document.createElement('td');
    node.className = className;
    node.textContent = value;
    return node;
  }

  // The month whose menu a row opens: this month for a finding still open (it is carried
  // there), else the month it was closed, or found.
  function menuMonth(finding) {
    const now = U.getMonthKey();
    if (finding.status === 'done' && finding.closedMonth) return finding.closedMonth;
    return finding.openedMonth && finding.openedMonth > now ? finding.openedMonth : now;
  }

  function row(entry) {
    const { finding } = entry;
    const node = document.createElement('tr');
    node.className = 'finding-list-row severity-' + (finding.severity || 'unknown');
    const site = document.createElement('td');
    site.className = 'findings-col-site';
    const link = document.createElement('a');
    link.className = 'findings-site-link';
    link.href = U.menuUrl(finding.companyId, finding.siteId, menuMonth(finding));
    link.textContent = (entry.companyName + ' ' + entry.siteName).trim();
    site.append(link);
    const what = cell('findings-col-text', Fi.describe(finding));
    if (finding.advice) what.append(document.createElement('br'), '助言：' + finding.advice);
    if (finding.closedNote) what.append(document.createElement('br'), '対応：' + finding.closedNote);
    node.append(
      cell('findings-col-month', Fi.monthLabel(finding.openedMonth)),
      site,
      cell('findings-col-severity', Fi.severityLabel(finding.severity)),
      cell('findings-col-status', Fi.statusText(finding)),
      what,
    );
    return node;
  }

  // ---- Filters and search -----------------------------------------------------------------

  function filters() {
    return {
      status: byId('filter-status').value,
      severity: byId('filter-severity').value,
      site: byId('filter-site').value,
      from: byId('filter-from').value.trim(),
      to: byId('filter-to').value.trim(),
    };
  }

  // A month bound typed that is no month filters nothing, and the line under the filters says so.
  function monthBound(value) {
    return U.isMonthKey(value) ? value : null;
  }

  function passes(finding, chosen) {
    if (chosen.status === 'active' ? finding.status === 'done' : chosen.status && finding.status !== chosen.status) return false;
    if (chosen.severity && finding.severity !== chosen.severity) return false;
    if (chosen.site && Fi.siteKey(finding.companyId, finding.siteId) !== chosen.site) return false;
    const from = monthBound(chosen.from);
    const to = monthBound(chosen.to);
    if ((from || to) && finding.openedMonth === null) return false;
    if (from && finding.openedMonth < from) return false;
    if (to && finding.openedMonth > to) return false;
    return true;
  }

  // A row's text as the search reads it, made when a query or the warming first needs it.
  function searchText(entry) {
    if (entry.searchText === undefined) entry.searchText = S.rowText(searchFields(entry));
    return entry.searchText;
  }

  // Once the list shows, the rows' texts are made a slice at a time between frames, so
  // that the first keystroke finds them made.
  const WARM_SLICE = 500;

  function warmSearchTexts(from = 0) {
    const end = Math.min(state.entries.length, from + WARM_SLICE);
    for (let index = from; index < end; index += 1) searchText(state.entries[index]);
    if (end < state.entries.length) setTimeout(() => warmSearchTexts(end), 0);
  }

  const searchFields = (entry) => [
    entry.companyName,
    entry.siteName,
    entry.finding.text,
    entry.finding.place,
    entry.finding.advice,
    entry.finding.closedNote,
  ];

  function nodeOf(entry) {
    if (!entry.node) entry.node = row(entry);
    return entry.node;
  }

  // The first `limit` entries that pass, and the line offering the rest.
  function showRows() {
    const passing = state.entries.filter((entry) => entry.shown);
    const rows = passing.slice(0, state.limit).map(nodeOf);
    const body = byId('findings-rows');
    // The same rows (a space typed, a filter that keeps them) are left as they are laid out.
    if (rows.length !== body.children.length || rows.some((node, index) => body.children[index] !== node)) body.replaceChildren(...rows);
    const rest = passing.length - Math.min(passing.length, state.limit);
    byId('findings-more').hidden = rest === 0;
    byId('findings-more-btn').textContent = '残り ' + rest + '件を表示';
    byId('findings-table').hidden = passing.length === 0;
  }

  // The rows are shown here rather than by the search's own slices: only the first
  // page of them is ever in the document.
  function applySearch(words) {
    const chosen = filters();
    let shown = 0;
    for (const entry of state.entries) {
      entry.shown = passes(entry.finding, chosen) && (words.length === 0 || S.matches(searchText(entry), words));
      if (entry.shown) shown += 1;
    }
    state.limit = PAGE_ROWS;
    showRows();
    byId('csv-btn').disabled = shown === 0;
    return { changes: [], shown, total: state.entries.length };
  }

  function showMore() {
    const first = state.limit;
    state.limit = Infinity;
    showRows();
    // The focus goes on to the first row that came in, where reading goes on.
    const next = byId('findings-rows').children[first];
    if (next) next.querySelector('a').focus();
  }

  function isFiltered() {
    const chosen = filters();
    return chosen.status !== 'active' || Boolean(chosen.severity || chosen.site || chosen.from || chosen.to);
  }

  function resetFilters() {
    byId('findings-filters').reset();
  }

  function showFilterProblem() {
    const chosen = filters();
    const wrong = [chosen.from, chosen.to].some((value) => value !== '' && !U.isMonthKey(value));
    byId('filter-error').hidden = !wrong;
    byId('filter-error').textContent = wrong ? '指摘月は 2026-01 のように年-月で入力してください（この条件は使われていません）。' : '';
  }

  function siteOptions() {
    const seen = new Map();
    for (const entry of state.entries) {
      const key = Fi.siteKey(entry.finding.companyId, entry.finding.siteId);
      if (!seen.has(key)) seen.set(key, (entry.companyName + ' ' + entry.siteName).trim());
    }
    const sorted = [...seen].sort((a, b) => a[1].localeCompare(b[1], 'ja'));
    return sorted.map(([key, label]) => {
      const option = document.createElement('option');
      option.value = key;
      option.textContent = label;
      return option;
    });
  }

  // ---- CSV ---------------------------------------------------------------------------------

  const CSV_COLUMNS = [
    '設置者',
    '事業場',
    '指摘月',
    '区分',
    '対応状況',
    '場所・設備',
    '指摘内容',
    '助言',
    '対応予定月',
    '完了月',
    '対応内容',
  ];

  // A cell as a spreadsheet program reads it back: quoted when it holds a comma, a quote
  // or a line break (quotes doubled). A text a spreadsheet would take for a formula
  // (=, +, -, @ first) gets an apostrophe before it, so that opening the file never runs one.
  function csvCell(value) {
    let cellText = text(value);
    if (/^[=+\-@\t\r]/.test(cellText)) cellText = "'" + cellText;
    return /[",\r\n]/.test(cellText) ? '"' + cellText.replace(/"/g, '""') + '"' : cellText;
  }

  function csvRow(entry) {
    const { finding } = entry;
    const month = (key) => (key ? Fi.monthLabel(key) : '');
    return [
      entry.companyName,
      entry.siteName,
      Fi.monthLabel(finding.openedMonth),
      Fi.severityLabel(finding.severity),
      Fi.statusLabel(finding.status),
      finding.place,
      finding.text,
      finding.advice,
      finding.status === 'planned' ? month(finding.plannedMonth) : '',
      finding.status === 'done' ? month(finding.closedMonth) : '',
      finding.closedNote,
    ].map(csvCell);
  }

  function csvText(entries) {
    return '\uFEFF' + [CSV_COLUMNS.map(csvCell), ...entries.map(csvRow)].map((cells) => cells.join(',')).join('\r\n') + '\r\n';
  }

  // A file name any system can hold: characters none allows become "_", no name of dots
  // alone, at most FILE_NAME_CHARS characters.
  const FILE_NAME_CHARS = 80;

  function safeFileName(name) {
    // eslint-disable-next-line no-control-regex
    let safe = text(name).replace(/[\u0000-\u001f\u007f\\/:*?"<>|]/g, '_');
    safe = Array.from(safe.replace(/^[\s.]+|[\s.]+$/g, ''))
      .slice(0, FILE_NAME_CHARS)
      .join('');
    return safe === '' ? '_' : safe;
  }

  function fileName(now) {
    const chosen = byId('filter-site');
    const site = chosen.value ? '_' + safeFileName(chosen.selectedOptions[0].textContent) : '';
    const stamp = String(now.getFullYear()) + String(now.getMonth() + 1).padStart(2, '0') + String(now.getDate()).padStart(2, '0');
    return '指摘事項一覧' + site + '_' + stamp + '.csv';
  }

  function saveCsv() {
    const shown = state.entries.filter((entry) => entry.shown);
    if (shown.length === 0) return;
    const blob = new Blob([csvText(shown)], { type: 'text/csv;charset=utf-8' });
    if (state.downloadUrl) URL.revokeObjectURL(state.downloadUrl);
    state.downloadUrl = URL.createObjectURL(blob);
    global.DataFile.startDownload(state.downloadUrl, fileName(new Date()));
    // The program's save dialog decides where it goes (or the browser's download).
    byId('csv-status').textContent = shown.length + '件のCSVファイルを作成しました。';
  }

  // ---- Start ----------------------------------------------------------------------------------

  async function load() {
    state.entries = await readEntries();
    // For the benchmarks: where the store's part ends and the rows' begins.
    performance.mark('list-read');
    byId('filter-site').append(...siteOptions());
    byId('empty-state').hidden = state.entries.length > 0;
    state.search.refresh();
    document.body.dataset.listState = 'shown';
    warmSearchTexts();
  }

  function bind() {
    state.search = S.bindField({
      apply: applySearch,
      openFirst: () => {
        const first = state.entries.find((entry) => entry.shown);
        if (first) nodeOf(first).querySelector('a').click();
      },
      reset: resetFilters,
      isFiltered,
      noun: '指摘事項',
    });
    const form = byId('findings-filters');
    form.addEventListener('input', () => {
      showFilterProblem();
      state.search.refresh(true);
    });
    form.addEventListener('change', () => state.search.refresh(true));
    form.addEventListener('submit', (event) => event.preventDefault());
    F.bindEnterNavigation(form);
    byId('csv-btn').addEventListener('click', saveCsv);
    byId('findings-more-btn').addEventListener('click', showMore);
  }

  global.FindingsListPage = { csvText, safeFileName, CSV_COLUMNS };

  F.startPage({ page: state, bind, load, errorMessage: '指摘事項の読み込みに失敗しました' });
})(window);
