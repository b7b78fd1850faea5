/*
 * What a month's record shows when the office's records are inspected: the customer's
 * person present (立会者), the interview with the customer (問診), the customer's
 * confirmation of the report (受領確認), the corrections made after completion (訂正)
 * and the insulation monitor's alarms (警報記録). Rules on plain values, which the
 * pages, the sheet and the review call, and the one reader of a site's alarms. Every reader takes whatever the store holds
 * (a hand-edited file too) and never throws.
 * Publishes `RecordTrail`; needs `InspectionUtils` and `ValueHelpers`.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { isMap, isBlank, mapOf } = global.ValueHelpers;

  const text = (value) => (isBlank(value) ? '' : typeof value === 'object' ? '' : String(value));
  const pad2 = (value) => String(value).padStart(2, '0');

  // ---- 問診 ---------------------------------------------------------------------------

  const INTERVIEW_QUESTIONS = Object.freeze([
    Object.freeze({ key: 'noise', label: '異音・異臭' }),
    Object.freeze({ key: 'outage', label: '停電・瞬時電圧低下' }),
    Object.freeze({ key: 'breakerTrip', label: '漏電遮断器などの動作' }),
    Object.freeze({ key: 'changes', label: '設備の増設・変更の予定' }),
  ]);
  const ANSWER = Object.freeze({ YES: 'yes', NO: 'no', UNCONFIRMED: 'unconfirmed' });
  const ANSWER_LABEL = Object.freeze({ yes: 'はい', no: 'いいえ', unconfirmed: '未確認' });
  const INTERVIEW_OTHER_LABEL = 'その他';

  // Every question answered (an unknown or missing answer is 未確認) and the other text.
  function normalizeInterview(raw) {
    const stored = mapOf(raw);
    const interview = {};
    for (const { key } of INTERVIEW_QUESTIONS) {
      interview[key] = stored[key] === ANSWER.YES || stored[key] === ANSWER.NO ? stored[key] : ANSWER.UNCONFIRMED;
    }
    interview.other = text(stored.other).trim();
    return interview;
  }

  // Whether anything of the interview was entered: a record from before it prints none.
  function hasInterview(raw) {
    const interview = normalizeInterview(raw);
    return interview.other !== '' || INTERVIEW_QUESTIONS.some(({ key }) => interview[key] !== ANSWER.UNCONFIRMED);
  }

  // The sheet's one line: 異常なし when every question is answered いいえ, else what the
  // customer said yes to, and what is still to be asked.
  function interviewLine(raw) {
    if (!hasInterview(raw)) return '';
    const interview = normalizeInterview(raw);
    const labelsOf = (answer) => INTERVIEW_QUESTIONS.filter(({ key }) => interview[key] === answer).map(({ label }) => label);
    const yes = labelsOf(ANSWER.YES);
    const unconfirmed = labelsOf(ANSWER.UNCONFIRMED);
    const parts = [];
    if (yes.length > 0) parts.push(yes.join('、') + 'あり');
    else if (unconfirmed.length === 0) parts.push('異常なし');
    if (unconfirmed.length > 0) parts.push('未確認: ' + unconfirmed.join('、'));
    if (interview.other !== '') parts.push(INTERVIEW_OTHER_LABEL + ': ' + interview.other.replace(/\s+/g, ' '));
    return '問診: ' + parts.join(' / ');
  }

  // ---- 受領確認 -------------------------------------------------------------------------

  const RECEIPT_METHODS = Object.freeze({ signature: '署名', seal: '押印', handed: '手渡し', mail: '送付' });
  const SIGNATURE_MAX_LENGTH = 200 * 1024;
  const PNG_DATA_URL = /^data:image\/png;base64,(iVBORw0KGgo[A-Za-z0-9+/]*={0,2})$/;

  // A signature is drawn only from a PNG data address of at most 200 KB whose data are
  // base64 beginning with PNG's signature; anything else is never handed to an image.
  function isSignatureUrl(value) {
    return typeof value === 'string' && value.length <= SIGNATURE_MAX_LENGTH && PNG_DATA_URL.test(value);
  }

  // The record's confirmation, or null when it has none. A signature that is not a PNG
  // data address within the bound is dropped and said to be (`signatureRefused`).
  function normalizeReceipt(raw) {
    if (!isMap(raw)) return null;
    const hasSignature = !isBlank(raw.signature);
    const signature = isSignatureUrl(raw.signature) ? raw.signature : null;
    return {
      name: text(raw.name).trim(),
      at: U.normalizeTimestamp(raw.at),
      method: Object.prototype.hasOwnProperty.call(RECEIPT_METHODS, raw.method) ? raw.method : '',
      signature,
      signatureRefused: hasSignature && signature === null,
      correctedAfter: raw.correctedAfter === true,
    };
  }

  function dateText(timestamp) {
    const value = U.normalizeTimestamp(timestamp);
    return value ? value.year + '/' + pad2(value.month) + '/' + pad2(value.day) : '';
  }

  function dateTimeText(timestamp) {
    const value = U.normalizeTimestamp(timestamp);
    return value ? dateText(value) + ' ' + pad2(value.hour) + ':' + pad2(value.minute) : '';
  }

  // "2027/01/15 手渡し": the date and the way it was confirmed.
  function receiptLine(receipt) {
    if (!receipt) return '';
    return [dateText(receipt.at), RECEIPT_METHODS[receipt.method] || ''].filter(Boolean).join(' ');
  }

  // What the menu, the list and the past records say of a month's confirmation.
  function receiptSummary(rawReceipt) {
    const receipt = normalizeReceipt(rawReceipt);
    if (!receipt) return '';
    const who = receipt.name ? receipt.name + ' ' : '';
    return '受領確認済み（' + who + receiptLine(receipt) + '）' + (receipt.correctedAfter ? ' 確認後に訂正あり' : '');
  }

  // ---- 訂正 -----------------------------------------------------------------------------------

  const REVISION_VALUE_SHOWN = 40;

  // { readable, entries }: a list of the record's corrections, each with its texts; a
  // value that is no list is unreadable (and none is listed), one that is absent is an
  // empty list.
  function normalizeRevisions(raw) {
    if (raw === undefined || raw === null) return { readable: true, entries: [] };
    if (!Array.isArray(raw)) return { readable: false, entries: [] };
    const entries = raw.map((entry) => {
      const stored = mapOf(entry);
      return {
        at: U.normalizeTimestamp(stored.at),
        section: text(stored.section),
        field: text(stored.field),
        from: text(stored.from),
        to: text(stored.to),
        reason: text(stored.reason),
        visit: text(stored.visit),
      };
    });
    return { readable: true, entries };
  }

  const cut = (value, length) => (value.length > length ? value.slice(0, length) + '…' : value);

  function sectionTitle(sectionId) {
    return Object.prototype.hasOwnProperty.call(U.SECTIONS, sectionId) ? U.SECTIONS[sectionId] : sectionId;
  }

  // One correction in words: when, where, what became what (each value cut to `shown`
  // characters), and why.
  function revisionText(entry, shown = REVISION_VALUE_SHOWN) {
    const value = (text) => cut(text.replace(/\s+/g, ' '), shown);
    const change = '「' + value(entry.from) + '」→「' + value(entry.to) + '」';
    return [dateTimeText(entry.at), sectionTitle(entry.section), entry.field + ':', change, '理由: ' + entry.reason]
      .filter((part) => part !== '')
      .join(' ');
  }

  // The newest correction's time, in the order they were made.
  function lastRevisionAt(entries) {
    const times = entries.map((entry) => entry.at).filter(Boolean);
    const key = (at) => [at.year, at.month, at.day, at.hour, at.minute].map((part) => String(part).padStart(4, '0')).join('');
    return times.reduce((last, at) => (last === null || key(at) >= key(last) ? at : last), null);
  }

  // The sheet's small mark: "訂正 2（2027/01/20）", nothing without corrections.
  function correctionMark(rawRevisions) {
    const revisions = normalizeRevisions(rawRevisions);
    if (!revisions.readable) return '訂正履歴 読み取れません';
    if (revisions.entries.length === 0) return '';
    const last = dateText(lastRevisionAt(revisions.entries));
    return '訂正 ' + revisions.entries.length + (last ? '（' + last + '）' : '');
  }

  // The fields that differ between two views of a form ([key, label, shown text] each).
  function changedFields(before, after) {
    const was = new Map(before.map(([key, label, shown]) => [key, { label, shown }]));
    const changes = [];
    const seen = new Set();
    for (const [key, label, shown] of after) {
      seen.add(key);
      const old = was.get(key);
      const from = old ? old.shown : '';
      if (from !== shown) changes.push({ key, field: label, from, to: shown });
    }
    for (const [key, { label, shown }] of was) {
      if (!seen.has(key) && shown !== '') changes.push({ key, field: label, from: shown, to: '' });
    }
    return changes;
  }

  // The record's list with one visit's corrections as they now stand: that visit's
  // earlier entries give way to `changes` (a field changed back drops out), an entry
  // whose value did not change again keeps its time. Throws on a list that is unreadable,
  // so that a correction never overwrites what cannot be read.
  function withVisitRevisions(storedRevisions, { visit, section, reason, changes, at }) {
    if (storedRevisions !== undefined && storedRevisions !== null && !Array.isArray(storedRevisions)) {
      throw new Error('訂正履歴を読み取れないため、訂正を保存できません');
    }
    const list = Array.isArray(storedRevisions) ? storedRevisions : [];
    const mine = (entry) => isMap(entry) && entry.visit === visit;
    const earlier = new Map(list.filter(mine).map((entry) => [entry.field + '\u0000' + entry.to, entry]));
    const others = list.filter((entry) => !mine(entry));
    const current = changes.map(({ field, from, to }) => {
      const kept = earlier.get(field + '\u0000' + to);
      return { at: kept && isMap(kept.at) ? kept.at : at, section, field, from, to, reason, visit };
    });
    return [...others, ...current];
  }

  // ---- 警報記録 ----------------------------------------------------------------------------

  // An alarm as shown (`at` null for a time that cannot be read, `valueMa` null for a value
  // that is no number).
  function normalizeAlarm(raw) {
    const stored = mapOf(raw);
    const at = U.normalizeTimestamp(stored.at);
    return {
      at,
      valueMa: global.ValueHelpers.readNumericInputValue(typeof stored.valueMa === 'object' ? null : stored.valueMa),
      circuit: text(stored.circuit).trim(),
      cause: text(stored.cause).trim(),
      action: text(stored.action).trim(),
    };
  }

  const monthKeyOf = (at) => (at ? at.year + '-' + pad2(at.month) : '');

  // The alarms ({ id, data } each) received in `monthKey`, oldest first.
  function alarmsOfMonth(alarms, monthKey) {
    const list = Array.isArray(alarms) ? alarms : [];
    return list
      .map((alarm) => ({ id: isMap(alarm) ? text(alarm.id) : '', ...normalizeAlarm(isMap(alarm) ? alarm.data : null) }))
      .filter((alarm) => monthKeyOf(alarm.at) === monthKey)
      .sort((a, b) => dateTimeText(a.at).localeCompare(dateTimeText(b.at)));
  }

  // "1/12 63 mA 動力盤 P-2 雨水の浸入 → 清掃・乾燥"
  function alarmText(alarm) {
    const when = alarm.at ? alarm.at.month + '/' + alarm.at.day : '';
    const value = alarm.valueMa === null ? '' : alarm.valueMa + ' mA';
    const what = [alarm.cause, alarm.action ? '→ ' + alarm.action : '→ 対応未記入'].filter(Boolean).join(' ');
    return [when, value, alarm.circuit, what].filter(Boolean).join(' ').replace(/\s+/g, ' ');
  }

  const SHEET_ALARMS_SHOWN = 3;

  // The sheet's lines of a month's alarms: the count with the first, the others under it,
  // and past the third the number left to the alarm log.
  function alarmLines(monthAlarms) {
    if (monthAlarms.length === 0) return [];
    const shown = monthAlarms.slice(0, SHEET_ALARMS_SHOWN).map(alarmText);
    const lines = shown.map((line, index) => (index === 0 ? '警報 ' + monthAlarms.length + '件: ' : '　　　 ') + line);
    if (monthAlarms.length > shown.length) lines[lines.length - 1] += ' ほか' + (monthAlarms.length - shown.length) + '件（警報記録）';
    return lines;
  }

  // The lines this record adds to the sheet's notes: the interview, then the month's
  // alarms of a site with an insulation monitor.
  function sheetNoteLines({ record, site, alarms, month }) {
    const notes = mapOf(mapOf(mapOf(record).sections).notes);
    const lines = [];
    const interview = interviewLine(notes.interview);
    if (interview) lines.push(interview);
    if (mapOf(site).hasInsulationMonitor === true) lines.push(...alarmLines(alarmsOfMonth(alarms, month)));
    return lines;
  }

  // ---- The review ---------------------------------------------------------------------------

  // The alarm log of a site, opened on the month (and an alarm, to edit it).
  function alarmsUrl(companyId, siteId, monthKey, alarmId) {
    const { encodeQueryValue: encode, versionedPageUrl } = global.ValueHelpers;
    const query = '?companyId=' + encode(companyId) + '&siteId=' + encode(siteId) + '&month=' + encode(monthKey);
    return versionedPageUrl('insulation-alarms.html' + query + (isBlank(alarmId) ? '' : '&alarmId=' + encode(alarmId)));
  }

  // Findings in the review's form: the questions still 未確認 (one finding naming them,
  // linked to the first) and each alarm of the month without an action (`alarmId`: its
  // link opens the alarm log).
  function reviewFindings({ record, site, alarms, month }) {
    const findings = [];
    const interview = normalizeInterview(mapOf(mapOf(mapOf(record).sections).notes).interview);
    const open = INTERVIEW_QUESTIONS.filter(({ key }) => interview[key] === ANSWER.UNCONFIRMED);
    if (open.length > 0) {
      findings.push({
        sectionId: 'notes',
        field: 'interview-' + open[0].key,
        kind: 'missing',
        message: '記事: 問診が未確認です（' + open.map(({ label }) => label).join('、') + '）',
      });
    }
    if (mapOf(site).hasInsulationMonitor === true) {
      for (const alarm of alarmsOfMonth(alarms, month)) {
        if (alarm.action !== '') continue;
        findings.push({
          sectionId: 'notes',
          field: '',
          kind: 'check',
          message: '警報記録: ' + alarmText(alarm).replace(/ → 対応未記入$/, '') + ' の対応が記入されていません',
          alarmId: alarm.id,
        });
      }
    }
    return findings;
  }

  // A site's alarms as { id, data }, the form the rules above take.
  function readAlarms(db, userId, companyId, siteId) {
    return global.StorePaths.alarmsCollection(db, userId, companyId, siteId)
      .get()
      .then((snapshot) => snapshot.docs.map((doc) => ({ id: doc.id, data: doc.data() })));
  }

  // The past records' columns of the trail: [name, heading, text of a month's values],
  // the values holding `trail` (pastRecordValues); a month without one shows `none`.
  function pastRecordValues(record) {
    const receipt = normalizeReceipt(mapOf(record).receipt);
    const revisions = normalizeRevisions(mapOf(record).revisions);
    return {
      attendee: attendeeOf(record),
      receipt: receipt ? receiptLine(receipt) + (receipt.correctedAfter ? ' 確認後に訂正あり' : '') : '',
      corrections: revisions.readable ? (revisions.entries.length > 0 ? String(revisions.entries.length) : '') : '読み取れません',
    };
  }

  function pastRecordColumns(none) {
    const shown = (key) => (values) => (values.trail && values.trail[key]) || none;
    return [
      ['attendee', '立会者', shown('attendee')],
      ['receipt', '受領確認', shown('receipt')],
      ['corrections', '訂正 (件)', shown('corrections')],
    ];
  }

  // The attendee a new month suggests: the one of the month before, if any.
  function attendeeOf(record) {
    return text(mapOf(mapOf(mapOf(record).sections).datetime).attendee).trim();
  }

  global.RecordTrail = Object.freeze({
    INTERVIEW_QUESTIONS,
    ANSWER,
    ANSWER_LABEL,
    RECEIPT_METHODS,
    SIGNATURE_MAX_LENGTH,
    normalizeInterview,
    hasInterview,
    interviewLine,
    isSignatureUrl,
    normalizeReceipt,
    receiptLine,
    receiptSummary,
    dateText,
    dateTimeText,
    normalizeRevisions,
    revisionText,
    correctionMark,
    changedFields,
    withVisitRevisions,
    normalizeAlarm,
    alarmsOfMonth,
    alarmText,
    alarmLines,
    sheetNoteLines,
    reviewFindings,
    alarmsUrl,
    readAlarms,
    pastRecordValues,
    pastRecordColumns,
    attendeeOf,
    sectionTitle,
  });
})(window);
