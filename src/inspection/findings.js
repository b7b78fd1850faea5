/*
 * Findings (指摘事項): what an inspector found at a site, what the customer was advised,
 * and whether it was repaired. Each is a document of its site
 * (…/sites/{siteId}/findings/{id}) followed over the months: opened in one month, shown
 * on every later month's menu and sheet while it is open or planned, closed in a month
 * with a note. The vocabulary, the reading of a stored finding (never throwing: a damaged
 * one shows as unknown), which findings a month shows, the lines the sheet prints, and
 * the reads and writes. Loaded after the inspection vocabulary. Publishes `Findings`.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { mapOf, isBlank } = global.ValueHelpers;

  const SEVERITY_LABEL = Object.freeze({ urgent: '要改修', advise: '改善提案', note: '連絡' });
  const SEVERITIES = Object.freeze(['urgent', 'advise', 'note']);
  const STATUS_LABEL = Object.freeze({ open: '未対応', planned: '対応予定', done: '完了' });
  const STATUSES = Object.freeze(['open', 'planned', 'done']);
  const UNKNOWN = '不明';
  const TEXT_REQUIRED = '指摘事項の内容を入力してください。';
  const MONTH_INVALID = '月を正しく入力してください（例: 2026-10）。';

  const text = (value) => (isBlank(value) ? '' : String(value));
  const monthOrNull = (value) => (U.isMonthKey(value) ? value : null);

  // The month as the pages and the sheet name it; a stored month that is no month key
  // (damaged, or typed elsewhere) is unknown.
  function monthLabel(monthKey) {
    return U.isMonthKey(monthKey) ? U.formatMonthTitle(monthKey) : UNKNOWN;
  }

  function severityLabel(severity) {
    return Object.prototype.hasOwnProperty.call(SEVERITY_LABEL, severity) ? SEVERITY_LABEL[severity] : UNKNOWN;
  }

  function statusLabel(status) {
    return STATUS_LABEL[status];
  }

  // What was found and where, as one text.
  function describe(finding) {
    return finding.place ? finding.place + '：' + finding.text : finding.text;
  }

  // The status as the lists show it, with its month where it has one.
  function statusText(finding) {
    if (finding.status === 'done') return '完了（' + monthLabel(finding.closedMonth) + '）';
    if (finding.status === 'planned' && finding.plannedMonth) return '対応予定（' + monthLabel(finding.plannedMonth) + '）';
    return statusLabel(finding.status);
  }

  function timeOf(value) {
    return value instanceof Date && !Number.isNaN(value.getTime()) ? value.getTime() : 0;
  }

  // The ids of the company and site a finding's path names (…/companies/c/sites/s/findings/id).
  function idsOfPath(path) {
    const parts = String(path).split('/');
    const at = parts.lastIndexOf('findings');
    return { companyId: parts[at - 3] || '', siteId: parts[at - 1] || '', id: parts[at + 1] || '' };
  }

  // A stored finding as the pages use it. A status that is none of the three counts as
  // open, so that a damaged finding is never hidden as repaired.
  function normalize(id, raw, ids = {}) {
    const data = mapOf(raw);
    const status = STATUSES.includes(data.status) ? data.status : 'open';
    return {
      id: String(id),
      companyId: text(ids.companyId),
      siteId: text(ids.siteId),
      text: text(data.text),
      place: text(data.place),
      severity: SEVERITIES.includes(data.severity) ? data.severity : null,
      advice: text(data.advice),
      status,
      openedMonth: monthOrNull(data.openedMonth),
      plannedMonth: monthOrNull(data.plannedMonth),
      closedMonth: status === 'done' ? monthOrNull(data.closedMonth) : null,
      closedNote: status === 'done' ? text(data.closedNote) : '',
      photoIds: Array.isArray(data.photoIds) ? data.photoIds.filter((photoId) => typeof photoId === 'string') : [],
      createdAt: timeOf(data.createdAt),
      updatedAt: timeOf(data.updatedAt),
    };
  }

  function fromSnapshot(doc) {
    return normalize(doc.id, doc.data(), idsOfPath(doc.ref.path));
  }

  const isOpen = (finding) => finding.status !== 'done';

  // Where a finding stands in `month`: "opened" in it, "carried" (opened before and not
  // yet repaired then), "closed" in it, or null (not yet found, or repaired before). A
  // finding of an unknown month is carried by every month until it is closed, so that it
  // never drops out of sight.
  function placeInMonth(finding, month) {
    if (finding.openedMonth === month) return 'opened';
    if (finding.openedMonth !== null && finding.openedMonth > month) return null;
    if (finding.status !== 'done') return 'carried';
    if (finding.closedMonth === month) return 'closed';
    return finding.closedMonth !== null && finding.closedMonth > month && finding.openedMonth !== null ? 'carried' : null;
  }

  // The most pressing first, then the oldest, then in the order they were written.
  function compare(a, b) {
    const severity = (finding) => (finding.severity === null ? SEVERITIES.length : SEVERITIES.indexOf(finding.severity));
    return (
      severity(a) - severity(b) ||
      (a.openedMonth || '').localeCompare(b.openedMonth || '') ||
      a.createdAt - b.createdAt ||
      a.id.localeCompare(b.id)
    );
  }

  // The findings of one site that `month` shows, in three groups, each in order.
  function monthGroups(findings, month) {
    const groups = { opened: [], carried: [], closed: [] };
    for (const finding of findings) {
      const place = placeInMonth(finding, month);
      if (place) groups[place].push(finding);
    }
    Object.values(groups).forEach((group) => group.sort(compare));
    return groups;
  }

  // ---- The sheet's lines ---------------------------------------------------------------------

  // How many lines of the notes area's width a text takes: a full-width character counts
  // 1, a half-width one 1/2; LINE_UNITS is what one line of the 9 pt notes cell holds,
  // with a little room for the engines' different glyph widths (the sheet shrinks a line
  // that is still too wide).
  const LINE_UNITS = 48;
  const charUnits = (char) => (/[ -\u00ff\uff61-\uff9f]/.test(char) ? 0.5 : 1);

  const INDENT = '\u3000';

  // `lead` and `body` (its line breaks and runs of spaces made one space) broken into
  // lines of LINE_UNITS, the lines after the first indented.
  function wrap(lead, body) {
    const lines = [];
    let line = '';
    let units = 0;
    const flat = String(body)
      .replace(/[\t\n\r ]+/g, ' ')
      .trim();
    for (const char of Array.from(lead + flat)) {
      const width = charUnits(char);
      if (units + width > LINE_UNITS && line !== '') {
        lines.push(line);
        line = INDENT;
        units = 1;
      }
      line += char;
      units += width;
    }
    if (line !== '') lines.push(line);
    return lines;
  }

  function headline(finding, suffix) {
    const what = describe(finding);
    return wrap('・［' + severityLabel(finding.severity) + '］', what + suffix);
  }

  function stillOpenSuffix(finding) {
    const since = finding.openedMonth === null ? '（指摘月不明・未対応' : '（' + monthLabel(finding.openedMonth) + 'から未対応';
    const planned =
      finding.status !== 'planned' ? '' : finding.plannedMonth ? '、' + monthLabel(finding.plannedMonth) + '対応予定' : '、対応予定';
    return since + planned + '）';
  }

  // The lines a finding prints in `place` ("opened", "carried" or "closed"): the finding
  // with its severity, then the advice (found this month) or the repair's note (closed).
  function findingLines(finding, place) {
    const closedNow = place === 'closed' || (place === 'opened' && finding.status === 'done');
    const suffix = place === 'carried' ? stillOpenSuffix(finding) : closedNow ? '（完了）' : '';
    const lines = headline(finding, suffix);
    if (place === 'opened' && finding.advice) lines.push(...wrap(INDENT + '助言：', finding.advice));
    if (closedNow && finding.closedNote) lines.push(...wrap(INDENT + '対応：', finding.closedNote));
    return lines;
  }

  // What the notes area prints of a site's findings in `month`: the month's, then the
  // earlier ones still open, then those closed this month; none when it shows none.
  function sheetLines(findings, month) {
    const groups = monthGroups(findings, month);
    const lines = [];
    for (const place of ['opened', 'carried', 'closed']) {
      for (const finding of groups[place]) lines.push(...findingLines(finding, place));
    }
    return lines.length === 0 ? [] : ['【指摘事項】', ...lines];
  }

  // ---- Reading and writing ------------------------------------------------------------------

  function collection(db, userId, companyId, siteId) {
    return global.StorePaths.findingsCollection(db, userId, companyId, siteId);
  }

  async function readSite(db, userId, companyId, siteId) {
    const snapshot = await collection(db, userId, companyId, siteId).get();
    return snapshot.docs.map(fromSnapshot);
  }

  // Every finding of the office, in one read.
  async function readAll(db) {
    const snapshot = await db.collectionGroup('findings').get();
    return snapshot.docs.map(fromSnapshot);
  }

  const siteKey = (companyId, siteId) => companyId + '/' + siteId;

  // The number of findings not yet repaired of each site ("companyId/siteId" → count).
  async function openCounts(db) {
    const counts = new Map();
    for (const finding of await readAll(db)) {
      if (!isOpen(finding)) continue;
      const key = siteKey(finding.companyId, finding.siteId);
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    return counts;
  }

  // What keeps a finding's fields from being saved, in the user's words, or null.
  function problemOf(fields) {
    if (text(fields.text).trim() === '') return TEXT_REQUIRED;
    for (const key of ['openedMonth', 'plannedMonth', 'closedMonth']) {
      if (!isBlank(fields[key]) && !U.isMonthKey(fields[key])) return MONTH_INVALID;
    }
    return null;
  }

  function serverTimestamp() {
    return global.firebase.firestore.FieldValue.serverTimestamp();
  }

  // The stored fields of a finding from what a form holds; a finding not done keeps no
  // closing month or note.
  function storedFields(fields) {
    const status = STATUSES.includes(fields.status) ? fields.status : 'open';
    const done = status === 'done';
    return {
      text: text(fields.text).trim(),
      place: text(fields.place).trim(),
      severity: SEVERITIES.includes(fields.severity) ? fields.severity : 'advise',
      advice: text(fields.advice).trim(),
      status,
      openedMonth: text(fields.openedMonth),
      plannedMonth: status === 'planned' && U.isMonthKey(fields.plannedMonth) ? fields.plannedMonth : null,
      closedMonth: done ? text(fields.closedMonth) || null : null,
      closedNote: done ? text(fields.closedNote).trim() : '',
      photoIds: Array.isArray(fields.photoIds) ? fields.photoIds.filter((photoId) => typeof photoId === 'string') : [],
    };
  }

  // Writes a new finding (`id` null) or replaces the fields of one; rejects with the
  // problem's message (error.userMessage) when the fields cannot be saved. Resolves the id.
  async function save(db, userId, companyId, siteId, id, fields) {
    const problem = problemOf(fields);
    if (problem) throw Object.assign(new Error(problem), { userMessage: problem });
    const stored = { ...storedFields(fields), updatedAt: serverTimestamp() };
    if (id === null) {
      const ref = collection(db, userId, companyId, siteId).doc();
      await ref.set({ ...stored, createdAt: serverTimestamp() });
      return ref.id;
    }
    await collection(db, userId, companyId, siteId).doc(id).set(stored, { merge: true });
    return id;
  }

  // The quick keys of the menu: planned, done in `month` with a note, or open again.
  function setStatus(db, userId, finding, status, { month = null, note = '' } = {}) {
    const fields = { status, updatedAt: serverTimestamp() };
    fields.closedMonth = status === 'done' ? month : null;
    fields.closedNote = status === 'done' ? text(note).trim() : '';
    if (status !== 'planned') fields.plannedMonth = null;
    return collection(db, userId, finding.companyId, finding.siteId).doc(finding.id).update(fields);
  }

  global.Findings = Object.freeze({
    SEVERITY_LABEL,
    SEVERITIES,
    STATUS_LABEL,
    STATUSES,
    UNKNOWN,
    TEXT_REQUIRED,
    LINE_UNITS,
    monthLabel,
    severityLabel,
    statusLabel,
    statusText,
    describe,
    idsOfPath,
    normalize,
    fromSnapshot,
    isOpen,
    placeInMonth,
    compare,
    monthGroups,
    wrap,
    findingLines,
    sheetLines,
    readSite,
    readAll,
    siteKey,
    openCounts,
    problemOf,
    save,
    setStatus,
  });
})(window);
