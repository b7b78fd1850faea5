/*
 * The annual inspection (年次点検) of a site: the sections of its record, a stored record
 * read into one shape whatever was written, each row against the trade's limit, the
 * review of a year's record before its report leaves, and the addresses of its pages.
 * One document a site and year, `…/sites/{siteId}/annualInspections/{YYYY}`.
 * Extends `InspectionUtils`; loaded after the vocabulary and the flow, and needs no form
 * utilities, so that the report and the tests of the rules load no form machinery.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { own, isBlank, isMap, isMissing, shown } = U.helpers;
  const { numericInputToNumber: toNumber, encodeQueryValue: encode, versionedPageUrl: versioned } = global.ValueHelpers;

  // ---- Vocabulary -------------------------------------------------------------------------

  const ANNUAL_SECTIONS = Object.freeze(
    [
      { key: 'datetime', label: '日時・立会者', field: 'inspectionDate' },
      { key: 'lowVoltage', label: '低圧絶縁抵抗', field: 'lowVoltageInsulation' },
      { key: 'highVoltage', label: '高圧絶縁抵抗', field: 'highVoltageInsulation' },
      { key: 'earthing', label: '接地抵抗', field: 'earthing' },
      { key: 'relays', label: '保護継電器', field: 'relays' },
      { key: 'other', label: 'その他の点検', field: 'otherChecks' },
      { key: 'notes', label: '記事', field: 'notes' },
    ].map((section) => Object.freeze(section)),
  );

  // The sections whose record field is a list of rows, and the fields of their rows with
  // the value a new row starts with.
  const ROW_FIELDS = Object.freeze({
    lowVoltage: Object.freeze({ panel: '', circuit: '', voltageClass: 'le150', megohm: null, leakageMa: null }),
    highVoltage: Object.freeze({ equipment: '', testVoltageV: null, megohm: null }),
    earthing: Object.freeze({ kind: 'D', place: '', ohm: null, faultCurrentA: null, disconnect: 'none', fastBreaker: false }),
    relays: Object.freeze({
      kind: 'OCR',
      name: '',
      setCurrentA: null,
      setVoltageV: null,
      setLever: null,
      measuredCurrentA: null,
      measuredVoltageV: null,
      timeAt130S: null,
      timeAt400S: null,
      tripTest: null,
    }),
    other: Object.freeze({ group: '', label: '' }),
  });
  // Every row also holds the inspector's own mark (良 / 否, or 該当なし on the checks),
  // the remark that goes with it and the judgement stored with the row.
  const COMMON_ROW_FIELDS = Object.freeze({ mark: null, remark: '', judgement: null });
  const ROW_SECTIONS = Object.freeze(Object.keys(ROW_FIELDS));

  const VOLTAGE_CLASSES = Object.freeze({
    le150: Object.freeze({ label: '対地150V以下', megohm: 0.1 }),
    le300: Object.freeze({ label: '300V以下', megohm: 0.2 }),
    gt300: Object.freeze({ label: '300V超', megohm: 0.4 }),
  });
  // Where a circuit's insulation cannot be measured, its leakage current stands in.
  const LEAKAGE_PER_CIRCUIT_MA = 1;

  // Earth resistance by kind; C and D allow 500 Ω where a leakage breaker disconnects
  // within 0.5 s. B is 150 / I, 300 / I or 600 / I by how fast the fault is disconnected.
  const EARTHING_KINDS = Object.freeze({
    A: Object.freeze({ label: 'A種', ohm: 10 }),
    B: Object.freeze({ label: 'B種' }),
    C: Object.freeze({ label: 'C種', ohm: 10, fastOhm: 500 }),
    D: Object.freeze({ label: 'D種', ohm: 100, fastOhm: 500 }),
  });
  const B_DISCONNECT = Object.freeze({
    none: Object.freeze({ label: '自動遮断なし', volts: 150 }),
    within2s: Object.freeze({ label: '2秒以内に自動遮断', volts: 300 }),
    within1s: Object.freeze({ label: '1秒以内に自動遮断', volts: 600 }),
  });

  // Which settings and readings belong to each kind of relay: `current` and `voltage` are
  // the operating values, `times` the times at 130 % and 400 % of the setting.
  const RELAY_KINDS = Object.freeze({
    OCR: Object.freeze({ label: '過電流継電器', current: true, voltage: false, times: 'recorded' }),
    GR: Object.freeze({ label: '地絡継電器', current: true, voltage: false, times: 'judged' }),
    DGR: Object.freeze({ label: '地絡方向継電器', current: true, voltage: true, times: 'judged' }),
    UVR: Object.freeze({ label: '不足電圧継電器', current: false, voltage: 'recorded', times: 'recorded' }),
    OVGR: Object.freeze({ label: '地絡過電圧継電器', current: false, voltage: 'recorded', times: 'recorded' }),
  });
  const CURRENT_TOLERANCE = 0.1;
  const VOLTAGE_TOLERANCE = 0.25;
  const TIME_RANGES = Object.freeze({ timeAt130S: Object.freeze([0.1, 0.3]), timeAt400S: Object.freeze([0.1, 0.2]) });
  const TRIP_TESTS = Object.freeze({ good: '良', bad: '否' });

  const JUDGEMENT_LABEL = Object.freeze({ good: '良', bad: '否' });
  const OTHER_CHECK_MARKS = Object.freeze({ good: '良', bad: '否', na: '該当なし' });

  // No reading of a tester or relay set reaches these: a larger value is a slip of the keys.
  const MOST = Object.freeze({ megohm: 100000, leakageMa: 10000, ohm: 100000, amperes: 10000, volts: 100000, seconds: 60, lever: 100 });

  // Each numeric field: its label, unit and the most it can be.
  const NUMBER_FIELDS = Object.freeze({
    megohm: ['絶縁抵抗', 'MΩ', MOST.megohm],
    leakageMa: ['漏れ電流', 'mA', MOST.leakageMa],
    testVoltageV: ['試験電圧', 'V', MOST.volts],
    ohm: ['接地抵抗', 'Ω', MOST.ohm],
    faultCurrentA: ['1線地絡電流', 'A', MOST.amperes],
    setCurrentA: ['整定電流', 'A', MOST.amperes],
    setVoltageV: ['整定電圧', 'V', MOST.volts],
    setLever: ['レバー', '', MOST.lever],
    measuredCurrentA: ['動作電流', 'A', MOST.amperes],
    measuredVoltageV: ['動作電圧', 'V', MOST.volts],
    timeAt130S: ['130 % の動作時間', 's', MOST.seconds],
    timeAt400S: ['400 % の動作時間', 's', MOST.seconds],
  });
  // The test voltages of a high-voltage insulation tester.
  const HV_TEST_VOLTAGES = Object.freeze([1000, 2000]);

  // ---- Small helpers ------------------------------------------------------------------------

  const sectionOf = (key) => ANNUAL_SECTIONS.find((section) => section.key === key) || null;
  const text = (value) => (typeof value === 'string' ? value : isMissing(value) ? '' : String(value));
  const isEmptyValue = (value) => isBlank(value) || (typeof value === 'string' && value.trim() === '');

  // A limit figure as printed: at most two decimals, rounded towards the safe side.
  function figure(number, towards) {
    const scaled = number * 100;
    const rounded = towards === 'down' ? Math.floor(scaled + 1e-9) : Math.ceil(scaled - 1e-9);
    return String(rounded / 100);
  }

  // Comparisons that a binary fraction (0.2 × 0.9) does not tip over.
  const EPSILON = 1e-9;
  const atMost = (value, limit) => value <= limit + EPSILON * Math.max(1, Math.abs(limit));
  const atLeast = (value, limit) => value >= limit - EPSILON * Math.max(1, Math.abs(limit));

  // The id of the input that holds a value: a row's field, or a field of the datetime section.
  function annualFieldId(sectionKey, rowId, field) {
    return isMissing(rowId) ? 'annual-' + field : sectionKey + '-' + rowId + '-' + field;
  }

  // ---- The record in one shape ------------------------------------------------------------------

  function normalizeRows(sectionKey, list, damage) {
    const field = sectionOf(sectionKey).field;
    if (isMissing(list)) return [];
    if (!Array.isArray(list)) {
      damage.push({ sectionKey, text: '記録が一覧になっていないため読み取れません（「' + shown(list) + '」）' });
      return [];
    }
    const seen = new Set();
    return list.map((raw, index) => {
      const base = isMap(raw) ? { ...ROW_FIELDS[sectionKey], ...COMMON_ROW_FIELDS, ...raw } : { ...COMMON_ROW_FIELDS };
      let id = isMap(raw) && (typeof raw.id === 'string' || typeof raw.id === 'number') && raw.id !== '' ? String(raw.id) : '';
      if (id === '' || seen.has(id)) id = field + '-' + (index + 1) + (id === '' ? '' : '-' + id);
      seen.add(id);
      const row = { ...base, id };
      if (!isMap(raw)) {
        row.damaged = true;
        row.original = raw;
      }
      return row;
    });
  }

  // A stored record (or anything written in its place) with every field present and every
  // list a list. Rows that are not maps are kept at their place and marked `damaged`;
  // rows without an id get one from their place. Lists that were not lists read as empty,
  // and say so in `damage`. Fields this program does not know are kept. Never throws.
  function normalizeAnnualRecord(raw) {
    const source = isMap(raw) ? raw : {};
    const damage = [];
    const record = {
      ...source,
      year: text(source.year),
      status: U.getStatus(source),
      outage: typeof source.outage === 'boolean' ? source.outage : null,
      inspectionDate: isMap(source.inspectionDate) ? { ...source.inspectionDate } : null,
      attendee: text(source.attendee),
      notes: text(source.notes),
    };
    for (const key of ROW_SECTIONS) record[sectionOf(key).field] = normalizeRows(key, source[sectionOf(key).field], damage);
    record.damage = damage;
    return record;
  }

  // A new row of a table section, with a fresh id.
  function newAnnualRow(sectionKey, fields = {}) {
    const id = 'r' + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
    return { ...ROW_FIELDS[sectionKey], ...COMMON_ROW_FIELDS, ...fields, id };
  }

  // The visual check of the parts, the generator and the batteries: one row per point of
  // the inspection point catalogue, in its order.
  function defaultOtherChecks() {
    return U.INSPECTION_POINT_GROUPS.flatMap((group) =>
      group.items.map((item) => ({ ...COMMON_ROW_FIELDS, id: item.id, group: group.label, label: item.label })),
    );
  }

  // A row as the review and the sheet name it.
  function annualRowName(sectionKey, row, index) {
    const entry = isMap(row) ? row : {};
    let parts;
    if (sectionKey === 'lowVoltage') parts = [entry.panel, entry.circuit];
    else if (sectionKey === 'highVoltage') parts = [entry.equipment];
    else if (sectionKey === 'earthing') parts = [own(EARTHING_KINDS, entry.kind) ? EARTHING_KINDS[entry.kind].label : '', entry.place];
    else if (sectionKey === 'relays') parts = [own(RELAY_KINDS, entry.kind) ? entry.kind : '', entry.name];
    else parts = [entry.label];
    const name = parts
      .map((part) => text(part).trim())
      .filter((part) => part !== '')
      .join(' ');
    return name === '' ? (Number.isInteger(index) ? index + 1 + '行目' : '名前のない行') : name;
  }

  // ---- Each row against its limit ---------------------------------------------------------------

  // A row's checks: each field's limit and judgement, and the problems found, each
  // { kind: 'missing' | 'check', field, text }.
  function rowChecker(row) {
    const fields = {};
    const problems = [];
    let bad = false;
    let open = false;
    const problem = (kind, field, message) => {
      problems.push({ kind, field, text: message });
      if (kind === 'missing') open = true;
    };
    // A numeric field: null when blank (a finding when `required`), unreadable, negative or
    // beyond any reading (a finding each, and the row stays unjudged).
    const read = (field, required) => {
      const [label, unit, most] = NUMBER_FIELDS[field];
      const value = row[field];
      if (isEmptyValue(value)) {
        if (required) problem('missing', field, label + 'が入力されていません');
        return null;
      }
      const number = toNumber(value);
      const withUnit = shown(value) + (unit ? ' ' + unit : '');
      let trouble = null;
      if (number === null) trouble = label + '「' + shown(value) + '」は読み取れない値です';
      else if (number < 0) trouble = label + ' ' + withUnit + ' は負の値です';
      else if (number > most)
        trouble = label + ' ' + withUnit + ' は測定値としてありえません（' + most + (unit ? ' ' + unit : '') + ' 以下）';
      if (trouble) {
        problem('check', field, trouble);
        open = true;
        return null;
      }
      return number;
    };
    const judge = (field, limitText, good, message) => {
      fields[field] = { limitText, judgement: good ? 'good' : 'bad' };
      if (!good) {
        bad = true;
        problem('check', field, message);
      }
    };
    const limitOnly = (field, limitText) => {
      fields[field] = { limitText, judgement: null };
    };
    const computed = () => (bad ? 'bad' : open ? null : 'good');
    return { fields, problems, read, judge, limitOnly, problem, computed, markOpen: () => (open = true) };
  }

  function checkLowVoltage(row, c) {
    const voltageClass = row.voltageClass;
    const limit = own(VOLTAGE_CLASSES, voltageClass) ? VOLTAGE_CLASSES[voltageClass].megohm : null;
    if (limit === null) {
      if (isEmptyValue(voltageClass)) c.problem('missing', 'voltageClass', '電圧区分が選ばれていません');
      else c.problem('check', 'voltageClass', '電圧区分「' + shown(voltageClass) + '」は読み取れない値です');
    }
    const measuredInsulation = !isEmptyValue(row.megohm);
    const megohm = c.read('megohm', false);
    const leakage = c.read('leakageMa', false);
    if (!measuredInsulation && isEmptyValue(row.leakageMa)) {
      c.problem('missing', 'megohm', '絶縁抵抗（測れない回路は漏れ電流）が入力されていません');
      return limit === null ? '' : limit + ' MΩ以上';
    }
    if (measuredInsulation) {
      if (limit === null) return '';
      const limitText = limit + ' MΩ以上';
      if (megohm === null) c.limitOnly('megohm', limitText);
      else c.judge('megohm', limitText, atLeast(megohm, limit), shown(row.megohm) + ' MΩ が基準値 ' + limit + ' MΩ を下回っています');
      return limitText;
    }
    const limitText = LEAKAGE_PER_CIRCUIT_MA + ' mA以下';
    if (leakage === null) c.limitOnly('leakageMa', limitText);
    else
      c.judge(
        'leakageMa',
        limitText,
        atMost(leakage, LEAKAGE_PER_CIRCUIT_MA),
        '漏れ電流 ' + shown(row.leakageMa) + ' mA が基準値 ' + LEAKAGE_PER_CIRCUIT_MA + ' mA を超えています',
      );
    return limitText;
  }

  // High-voltage insulation has no figure of law: the inspector judges the reading.
  function checkHighVoltage(row, c) {
    const volts = c.read('testVoltageV', true);
    if (volts !== null && !HV_TEST_VOLTAGES.includes(volts)) {
      c.problem('check', 'testVoltageV', '試験電圧 ' + shown(row.testVoltageV) + ' V は 1000 V または 2000 V ではありません');
    }
    c.read('megohm', true);
    return '';
  }

  function earthingLimit(row, c) {
    const kind = EARTHING_KINDS[row.kind];
    if (row.kind !== 'B') {
      const fast = row.fastBreaker === true && own(kind, 'fastOhm');
      const ohm = fast ? kind.fastOhm : kind.ohm;
      return { ohm, text: ohm + ' Ω以下' + (fast ? '（0.5秒以内の漏電遮断器）' : '') };
    }
    const disconnect = isEmptyValue(row.disconnect) ? 'none' : row.disconnect;
    if (!own(B_DISCONNECT, disconnect)) {
      c.problem('check', 'disconnect', '遮断時間「' + shown(row.disconnect) + '」は読み取れない値です');
      return null;
    }
    const current = c.read('faultCurrentA', true);
    if (current === null) return null;
    if (current === 0) {
      c.problem('check', 'faultCurrentA', '1線地絡電流 0 A では基準値を計算できません');
      c.markOpen();
      return null;
    }
    const volts = B_DISCONNECT[disconnect].volts;
    const ohm = volts / current;
    return { ohm, text: figure(ohm, 'down') + ' Ω以下（' + volts + '/' + shown(row.faultCurrentA) + ' A）' };
  }

  function checkEarthing(row, c) {
    if (!own(EARTHING_KINDS, row.kind)) {
      if (isEmptyValue(row.kind)) c.problem('missing', 'kind', '接地の種別が選ばれていません');
      else c.problem('check', 'kind', '接地の種別「' + shown(row.kind) + '」は読み取れない値です');
      c.read('ohm', true);
      return '';
    }
    if (row.kind !== 'B' && !isEmptyValue(row.disconnect) && row.disconnect !== 'none') {
      c.problem('check', 'disconnect', '遮断時間は B種接地にだけ記録します（種別を確かめてください）');
    }
    if ((row.kind === 'A' || row.kind === 'B') && row.fastBreaker === true) {
      c.problem('check', 'fastBreaker', '0.5秒以内の漏電遮断器は C種・D種接地にだけ記録します（種別を確かめてください）');
    }
    const ohm = c.read('ohm', true);
    const limit = earthingLimit(row, c);
    if (limit === null) return '';
    if (ohm === null) c.limitOnly('ohm', limit.text);
    else {
      const shownLimit = limit.text.replace('以下', '');
      c.judge('ohm', limit.text, atMost(ohm, limit.ohm), shown(row.ohm) + ' Ω が基準値 ' + shownLimit + ' を超えています');
    }
    return limit.text;
  }

  // A reading within ±tolerance of its setting.
  function checkAround(row, c, { setField, measuredField, tolerance, unit }) {
    const setting = c.read(setField, true);
    const measured = c.read(measuredField, true);
    if (setting === null) return '';
    const low = setting * (1 - tolerance);
    const high = setting * (1 + tolerance);
    const percent = Math.round(tolerance * 100);
    const limitText = '±' + percent + ' %（' + figure(low, 'up') + '〜' + figure(high, 'down') + ' ' + unit + '）';
    if (measured === null) c.limitOnly(measuredField, limitText);
    else {
      const label = NUMBER_FIELDS[measuredField][0];
      c.judge(
        measuredField,
        limitText,
        atLeast(measured, low) && atMost(measured, high),
        label +
          ' ' +
          shown(row[measuredField]) +
          ' ' +
          unit +
          ' が整定値 ' +
          shown(row[setField]) +
          ' ' +
          unit +
          ' の ' +
          limitText +
          'を外れています',
      );
    }
    return '動作' + (unit === 'A' ? '電流' : '電圧') + limitText;
  }

  // Values a kind of relay does not have, typed in anyway: the row is of the wrong kind.
  function checkRelayKindFields(row, c, kind) {
    const foreign = [];
    if (!kind.current) foreign.push('setCurrentA', 'measuredCurrentA');
    if (!kind.voltage) foreign.push('setVoltageV', 'measuredVoltageV');
    const typed = foreign.filter((field) => !isEmptyValue(row[field]));
    if (typed.length > 0) {
      const labels = typed.map((field) => NUMBER_FIELDS[field][0]).join('・');
      c.problem('check', typed[0], labels + 'は ' + row.kind + ' にはありません（種別を確かめてください）');
    }
  }

  function checkRelay(row, c) {
    if (!own(RELAY_KINDS, row.kind)) {
      if (isEmptyValue(row.kind)) c.problem('missing', 'kind', '継電器の種別が選ばれていません');
      else c.problem('check', 'kind', '継電器の種別「' + shown(row.kind) + '」は読み取れない値です');
      c.markOpen();
      return '';
    }
    const kind = RELAY_KINDS[row.kind];
    checkRelayKindFields(row, c, kind);
    const limits = [];
    if (kind.current)
      limits.push(
        checkAround(row, c, { setField: 'setCurrentA', measuredField: 'measuredCurrentA', tolerance: CURRENT_TOLERANCE, unit: 'A' }),
      );
    if (kind.voltage === true)
      limits.push(
        checkAround(row, c, { setField: 'setVoltageV', measuredField: 'measuredVoltageV', tolerance: VOLTAGE_TOLERANCE, unit: 'V' }),
      );
    if (kind.voltage === 'recorded') c.read('measuredVoltageV', true);
    c.read('setLever', false);
    for (const field of Object.keys(TIME_RANGES)) {
      const seconds = c.read(field, kind.times === 'judged');
      if (kind.times !== 'judged') continue;
      const [low, high] = TIME_RANGES[field];
      const limitText = low + '〜' + high + ' s';
      if (seconds === null) c.limitOnly(field, limitText);
      else
        c.judge(
          field,
          limitText,
          atLeast(seconds, low) && atMost(seconds, high),
          NUMBER_FIELDS[field][0] + ' ' + shown(row[field]) + ' s が基準 ' + limitText + ' を外れています',
        );
      limits.push(field === 'timeAt130S' ? '130 % ' + limitText : '400 % ' + limitText);
    }
    if (isEmptyValue(row.tripTest)) c.problem('missing', 'tripTest', '遮断器の動作試験（良・否）が選ばれていません');
    else if (!own(TRIP_TESTS, row.tripTest))
      c.problem('check', 'tripTest', '遮断器の動作試験「' + shown(row.tripTest) + '」は読み取れない値です');
    else c.judge('tripTest', '', row.tripTest === 'good', '遮断器の動作試験が否です');
    return limits.filter((entry) => entry !== '').join('、');
  }

  const SECTION_CHECKS = Object.freeze({
    lowVoltage: checkLowVoltage,
    highVoltage: checkHighVoltage,
    earthing: checkEarthing,
    relays: checkRelay,
  });

  // A row's limits and problems: { limitText, judgement, computed, fields, problems }.
  // `computed` is what the limits say ('good' | 'bad', null while a value is missing or
  // where no limit applies); `judgement` adds the inspector's mark: 否 always stands, 良
  // stands where no limit says otherwise.
  function inspectRow(sectionKey, row) {
    const entry = isMap(row) ? row : {};
    const c = rowChecker(entry);
    if (entry.damaged === true) {
      c.problem('check', null, '読み取れない行です（「' + shown(entry.original) + '」）');
      return { limitText: '', judgement: null, computed: null, fields: {}, problems: c.problems };
    }
    const check = own(SECTION_CHECKS, sectionKey) ? SECTION_CHECKS[sectionKey] : null;
    const limitText = check ? check(entry, c) : '';
    const hasLimit = Object.values(c.fields).some((field) => field.judgement !== null || field.limitText !== '');
    const computed = hasLimit ? c.computed() : null;
    const mark = entry.mark;
    const marks = sectionKey === 'other' ? OTHER_CHECK_MARKS : JUDGEMENT_LABEL;
    if (!isEmptyValue(mark) && !own(marks, mark)) c.problem('check', 'mark', '判定「' + shown(mark) + '」は読み取れない値です');
    let judgement = computed;
    if (mark === 'bad') judgement = 'bad';
    else if (!hasLimit && own(marks, mark)) judgement = mark;
    else if (!hasLimit && sectionKey !== 'other' && c.problems.length === 0) {
      c.problem('missing', 'mark', '判定（良・否）が選ばれていません');
    }
    return { limitText, judgement, computed, fields: c.fields, problems: c.problems };
  }

  // A row's limit as the sheet prints it ("0.2 MΩ以上") and its judgement ('good' | 'bad' |
  // null), with each field's own `{ limitText, judgement }` in `fields`. `record` is the
  // row's record, for rules that read beyond the row.
  function annualRowLimit(sectionKey, row, record) {
    void record;
    const { limitText, judgement, fields } = inspectRow(sectionKey, row);
    return { limitText, judgement, fields };
  }

  // ---- The review -------------------------------------------------------------------------------

  function isCalendarDate(year, month, day) {
    const date = new Date(2000, 0, 1);
    date.setFullYear(year, month - 1, day);
    return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day;
  }

  // A stored date as typed: 2027-2-30 9:30.
  function shownDate(date) {
    const part = (key) => (isEmptyValue(date[key]) ? '' : shown(date[key]));
    const time = part('hour') === '' && part('minute') === '' ? '' : ' ' + part('hour') + ':' + part('minute');
    return part('year') + '-' + part('month') + '-' + part('day') + time;
  }

  function reviewDatetime(out, record) {
    const where = sectionOf('datetime').label;
    const date = record.inspectionDate;
    if (!isMap(date) || ['year', 'month', 'day'].every((key) => isEmptyValue(date[key]))) {
      out.add('missing', 'datetime', annualFieldId('datetime', null, 'inspection-date'), where, '点検日が入力されていません');
    } else {
      const [year, month, day, hour, minute] = ['year', 'month', 'day', 'hour', 'minute'].map((key) =>
        isEmptyValue(date[key]) ? null : toNumber(date[key]),
      );
      const dateOk = [year, month, day].every(Number.isInteger) && isCalendarDate(year, month, day);
      const timeOk =
        (hour === null || (Number.isInteger(hour) && hour >= 0 && hour <= 23)) &&
        (minute === null || (Number.isInteger(minute) && minute >= 0 && minute <= 59));
      if (!dateOk || !timeOk) {
        out.add(
          'check',
          'datetime',
          annualFieldId('datetime', null, 'inspection-date'),
          where,
          '点検日時「' + shownDate(date) + '」は読み取れない値です',
        );
      }
    }
    if (record.outage === null)
      out.add('missing', 'datetime', annualFieldId('datetime', null, 'outage'), where, '停電・無停電が選ばれていません');
    if (record.attendee.trim() === '')
      out.add('missing', 'datetime', annualFieldId('datetime', null, 'attendee'), where, '立会者が入力されていません');
  }

  // A site whose annual inspection takes the outage every year, inspected without it. Where
  // two years of three may go without, a third would show only over three records, more
  // than the review reads.
  function reviewOutageCycle(out, record, site) {
    if (!isMap(site) || record.outage !== false) return;
    const field = annualFieldId('datetime', null, 'outage');
    const where = sectionOf('datetime').label;
    if (site.annualOutageCycle !== 'every_third_year') {
      out.add('check', 'datetime', field, where, '無停電で点検しています。この事業場の停電年次点検の周期は毎年です');
    }
  }

  // Settings carried from last year that now read differently: a slip of the keys, or a
  // relay reset since, which the record should say.
  function reviewSettings(out, row, previousRow, name) {
    const where = sectionOf('relays').label + '「' + name + '」';
    for (const field of ['setCurrentA', 'setVoltageV', 'setLever']) {
      const now = toNumber(row[field]);
      const before = toNumber(previousRow[field]);
      if (now === null || before === null || now === before) continue;
      const [label, unit] = NUMBER_FIELDS[field];
      out.add(
        'check',
        'relays',
        annualFieldId('relays', row.id, field),
        where,
        label +
          'が前年（' +
          shown(previousRow[field]) +
          (unit ? ' ' + unit : '') +
          '）と違います。整定を変えた場合はその旨を記事に記入してください',
      );
    }
  }

  const EMPTY_SECTION_TEXT = Object.freeze({
    lowVoltage: '測定した回路がありません',
    highVoltage: '測定した機器がありません',
    earthing: '測定した接地がありません',
    relays: '試験した継電器がありません',
  });

  function reviewRows(out, record, previous) {
    for (const key of ROW_SECTIONS) {
      const section = sectionOf(key);
      const rows = record[section.field];
      for (const damage of record.damage.filter((entry) => entry.sectionKey === key)) {
        out.add('check', key, null, section.label, damage.text);
      }
      if (rows.length === 0 && own(EMPTY_SECTION_TEXT, key)) {
        out.add('missing', key, null, section.label, EMPTY_SECTION_TEXT[key]);
      }
      const previousRows = new Map(previous[section.field].map((row) => [row.id, row]));
      const unset = [];
      rows.forEach((row, index) => {
        const name = annualRowName(key, row, index);
        const where = section.label + '「' + name + '」';
        const result = inspectRow(key, row);
        if (key === 'other' && isEmptyValue(row.mark) && !row.damaged) unset.push(row);
        for (const found of result.problems) {
          out.add(found.kind, key, found.field === null ? null : annualFieldId(key, row.id, found.field), where, found.text);
        }
        if (row.mark === 'bad') {
          const remark = text(row.remark).trim();
          out.add(
            'check',
            key,
            annualFieldId(key, row.id, 'mark'),
            where,
            '否と判定されています' + (remark ? '（' + shown(remark) + '）' : ''),
          );
        }
        if (key === 'relays' && previousRows.has(row.id)) reviewSettings(out, row, previousRows.get(row.id), name);
      });
      if (unset.length > 0) {
        out.add(
          'missing',
          key,
          annualFieldId(key, unset[0].id, 'mark'),
          section.label,
          '選ばれていない項目が ' +
            unset.length +
            ' 件あります（' +
            annualRowName(key, unset[0]) +
            (unset.length > 1 ? ' ほか' : '') +
            '）',
        );
      }
    }
  }

  // The findings of a site's year, in section order, each { sectionId, field, kind:
  // 'missing' | 'check', message } as the month's review gives them; `sectionId` is a key
  // of ANNUAL_SECTIONS and `field` the id of the input holding the value (null where the
  // finding is of the whole section). `previous` is last year's record, or null; `site`,
  // when given, the site's document, whose outage cycle the year's outage is held to.
  // Any may be damaged or absent: the review reads what it can and never throws.
  function reviewAnnual(record, previous, site = null) {
    const current = normalizeAnnualRecord(record);
    const before = normalizeAnnualRecord(previous);
    const findings = [];
    const out = {
      add(kind, sectionId, field, where, message) {
        findings.push({ sectionId, field, kind, message: where + ': ' + message });
      },
    };
    reviewDatetime(out, current);
    reviewOutageCycle(out, current, site);
    reviewRows(out, current, before);
    const rank = (finding) => ANNUAL_SECTIONS.findIndex((section) => section.key === finding.sectionId);
    return findings
      .map((finding, at) => ({ finding, at }))
      .sort((a, b) => rank(a.finding) - rank(b.finding) || a.at - b.at)
      .map(({ finding }) => finding);
  }

  // ---- Addresses --------------------------------------------------------------------------------

  function siteQuery(companyId, siteId, year) {
    return '?companyId=' + encode(companyId) + '&siteId=' + encode(siteId) + '&year=' + encode(year);
  }

  function annualMenuUrl(companyId, siteId, year) {
    return versioned('annual-inspection-menu.html' + siteQuery(companyId, siteId, year));
  }

  function annualSectionUrl(companyId, siteId, year, sectionKey) {
    return versioned('annual-inspection.html' + siteQuery(companyId, siteId, year) + '&section=' + encode(sectionKey));
  }

  // The section that holds a finding's value, opened with that field focused.
  function annualFindingUrl(companyId, siteId, year, finding) {
    const url = annualSectionUrl(companyId, siteId, year, finding.sectionId);
    return isBlank(finding.field) ? url : U.appendQueryParam(url, 'field', finding.field);
  }

  // A year as the id of its record: four digits.
  const isAnnualYear = (value) => typeof value === 'string' && /^\d{4}$/.test(value);

  Object.assign(global.InspectionUtils, {
    ANNUAL_SECTIONS,
    ANNUAL_ROW_FIELDS: ROW_FIELDS,
    VOLTAGE_CLASSES,
    LEAKAGE_PER_CIRCUIT_MA,
    EARTHING_KINDS,
    B_DISCONNECT,
    RELAY_KINDS,
    TRIP_TESTS,
    JUDGEMENT_LABEL,
    OTHER_CHECK_MARKS,
    normalizeAnnualRecord,
    newAnnualRow,
    defaultOtherChecks,
    annualRowName,
    annualFieldId,
    annualRowLimit,
    reviewAnnual,
    annualMenuUrl,
    annualSectionUrl,
    annualFindingUrl,
    isAnnualYear,
  });
})(window);
