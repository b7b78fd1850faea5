/*
 * The inspection vocabulary and helpers shared by the inspection pages and the report:
 * statuses, sections and inspection points; month keys, era dates, clock readings and
 * contract values; the URLs of the inspection flow, the return rule, which sites a
 * month shows and in what order; and the writers of the monthly inspection record.
 * Publishes `InspectionUtils`.
 */
(function (global) {
  'use strict';

  // ---- Vocabulary ---------------------------------------------------------------

  const STATUS = Object.freeze({
    NOT_STARTED: 'not_started',
    IN_PROGRESS: 'in_progress',
    COMPLETED: 'completed',
  });

  const STATUS_LABEL = Object.freeze({
    not_started: '未',
    in_progress: '入力中',
    completed: '済',
  });

  // Sort rank of the monthly list: being entered first, then not started, then done.
  const STATUS_ORDER = Object.freeze({
    in_progress: 0,
    not_started: 1,
    completed: 2,
  });

  const SECTIONS = Object.freeze({
    datetime: '点検日時・天候',
    'meter-reading': '検針',
    'hv-panel': '高圧受電盤',
    transformer: '変圧器',
    points: '点検箇所',
    notes: '記事',
    history: '過去の記録',
  });

  const SECTION_ORDER = Object.freeze(['datetime', 'meter-reading', 'hv-panel', 'transformer', 'points', 'notes']);

  const SECTION_SHORT_LABELS = Object.freeze({
    datetime: '日時',
    'meter-reading': '検針',
    'hv-panel': '高圧',
    transformer: '変圧器',
    points: '点検',
    notes: '記事',
  });

  const SECTION_STORAGE_KEYS = Object.freeze({
    datetime: 'datetime',
    'meter-reading': 'meterReading',
    'hv-panel': 'hvPanel',
    transformer: 'transformer',
    points: 'points',
    notes: 'notes',
  });

  const INSPECTION_POINT_OPTIONS = Object.freeze([
    '\u30EC', '\u3007', '良', '\u25B3', '\u00D7', '否', '\uFF0D',
    '\u2460', '\u2461', '\u2462', '\u2463', '\u2464', '\u2465', '\u2466', '\u2467', '\u2468', '\u2469',
  ]);

  function group(id, label, items) {
    return Object.freeze({
      id,
      label,
      items: Object.freeze(items.map(([itemId, itemLabel]) => Object.freeze({ id: itemId, label: itemLabel }))),
    });
  }

  const INSPECTION_POINT_GROUPS = Object.freeze([
    group('power_distribution', '受配電設備', [
      ['wire_support', '電線・支持物'],
      ['cable', 'ケーブル'],
      ['switchgear', '開閉器'],
      ['arrester', '避雷器'],
      ['disconnector', '断路器'],
      ['circuit_breaker', '遮断器'],
      ['power_fuse', '電力ヒューズ'],
      ['instrument_transformer', '計器用変成器'],
      ['protective_relay', '保護継電器'],
      ['transformer', '変圧器'],
      ['capacitor', 'コンデンサ'],
      ['reactor', 'リアクトル'],
      ['distribution_panel', '配電盤'],
      ['grounding', '接地装置'],
    ]),
    group('load_equipment', '負荷設備', [
      ['motor', '電動機'],
      ['power_application', '電力応用機器'],
      ['electric_heating', '電熱装置'],
      ['electric_welder', '電気溶接機'],
      ['lighting', '照明設備'],
      ['wiring', '配線・配線器具'],
      ['other_electrical', 'その他電気機器'],
    ]),
    group('storage', '蓄電設備', [
      ['charging', '充電装置'],
      ['battery', '蓄電池'],
    ]),
    group('emergency_generator', '非常用発電設備', [
      ['prime_mover', '原動機関係'],
      ['generator', '発電機関係'],
    ]),
    group('other', 'その他', [
      ['solar', '太陽光発電'],
    ]),
  ]);

  const INSPECTION_POINT_ITEMS = Object.freeze(INSPECTION_POINT_GROUPS.flatMap((entry) => entry.items));

  const CONTRACT_FIELDS = Object.freeze([
    'powerCompanyConfirmedDay',
    'powerCompanyConfirmedDate',
    'multiplier',
    'contractPower',
    'contractEquipmentPowerKw',
    'contractPowerConfirmedYear',
    'contractPowerConfirmedMonth',
    'contractPowerYearDisplay',
    'equipmentCapacityKva',
  ]);

  const WEEKDAYS = ['日', '月', '火', '水', '木', '金', '土'];
  const IDEOGRAPHIC_SPACE = '\u3000';
  const EM_DASH = '\u2014';
  const REIWA_OFFSET = 2018;
  const DEFAULT_NAV_RANGE = 3;
  const UNDATED = '0000-00-00';
  const japaneseCollator = new Intl.Collator('ja');

  // ---- Small value helpers --------------------------------------------------------

  const own = (map, key) => map !== null && typeof map === 'object' && Object.prototype.hasOwnProperty.call(map, key);
  const isMissing = (value) => value === null || value === undefined;
  const isBlank = (value) => isMissing(value) || value === '';
  const isMap = global.FormUtils.isMap;
  const isDate = (value) => Object.prototype.toString.call(value) === '[object Date]';
  const pad2 = (value) => String(value).padStart(2, '0');

  // A number written without leading zeros when it reads as an integer; other text as is.
  function plainNumber(value) {
    const number = Number(value);
    return typeof value !== 'boolean' && !isBlank(value) && Number.isInteger(number) ? String(number) : String(value);
  }

  function toInteger(value) {
    if (isBlank(value) || typeof value === 'boolean') return null;
    const number = Number(typeof value === 'string' ? value.trim() : value);
    return Number.isInteger(number) ? number : null;
  }

  // Reads a stored date-time text as local time; an ISO calendar date alone is a local date.
  function parseDateText(text) {
    const trimmed = String(text).trim();
    const dateOnly = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(trimmed);
    const date = dateOnly
      ? new Date(Number(dateOnly[1]), Number(dateOnly[2]) - 1, Number(dateOnly[3]))
      : new Date(trimmed);
    return trimmed === '' || Number.isNaN(date.getTime()) ? null : date;
  }

  function encode(value) {
    return encodeURIComponent(isMissing(value) ? '' : String(value));
  }

  function versioned(url) {
    const formUtils = global.FormUtils;
    return formUtils && typeof formUtils.versionedPageUrl === 'function' ? formUtils.versionedPageUrl(url) : url;
  }

  function serverTimestamp() {
    return global.firebase.firestore.FieldValue.serverTimestamp();
  }

  // ---- Vocabulary functions ---------------------------------------------------------

  function getStatus(inspection) {
    if (!isMap(inspection) || isBlank(inspection.status)) return STATUS.NOT_STARTED;
    return inspection.status;
  }

  // The label of a status; a status this program does not know reads as not started.
  function statusLabel(status) {
    return own(STATUS_LABEL, status) ? STATUS_LABEL[status] : STATUS_LABEL.not_started;
  }

  function isInputSection(sectionId) {
    return SECTION_ORDER.includes(sectionId);
  }

  function getNextSectionId(sectionId) {
    const at = SECTION_ORDER.indexOf(sectionId);
    return at >= 0 && at + 1 < SECTION_ORDER.length ? SECTION_ORDER[at + 1] : null;
  }

  function getSectionShortLabel(sectionId) {
    if (own(SECTION_SHORT_LABELS, sectionId)) return SECTION_SHORT_LABELS[sectionId];
    if (own(SECTIONS, sectionId)) return SECTIONS[sectionId];
    return sectionId;
  }

  function isSectionSaved(sections, sectionId) {
    if (!own(SECTION_STORAGE_KEYS, sectionId) || !isMap(sections)) return false;
    return !isMissing(sections[SECTION_STORAGE_KEYS[sectionId]]);
  }

  // Older records stored the generator mark under "substation".
  function normalizePointsItems(items) {
    const copy = isMap(items) ? { ...items } : {};
    if (!isBlank(copy.substation) && isBlank(copy.generator)) copy.generator = copy.substation;
    return copy;
  }

  // ---- Month keys ------------------------------------------------------------------

  function getMonthKey(date) {
    const source = isDate(date) && !Number.isNaN(date.getTime()) ? date : new Date();
    return String(source.getFullYear()).padStart(4, '0') + '-' + pad2(source.getMonth() + 1);
  }

  // Whether the text is a month key: a four-digit year (not 0000), "-", a month 01 to 12.
  function isMonthKey(text) {
    return typeof text === 'string' && /^\d{4}-(0[1-9]|1[0-2])$/.test(text) && !text.startsWith('0000');
  }

  function splitMonthKey(monthKey) {
    if (isMissing(monthKey)) return null;
    const parts = String(monthKey).split('-');
    return parts.length === 2 ? parts : null;
  }

  function formatMonthTitle(monthKey) {
    const parts = splitMonthKey(monthKey);
    if (!parts) return monthKey;
    return parts[0] + '年' + parts[1].replace(/^0+(?=.)/, '') + '月';
  }

  function shiftMonthKey(monthKey, delta) {
    const parts = splitMonthKey(monthKey);
    if (!parts) return monthKey;
    const year = toInteger(parts[0]);
    const month = toInteger(parts[1]);
    if (year === null || month === null) return monthKey;
    const steps = Number.isFinite(Number(delta)) && !isBlank(delta) ? Math.trunc(Number(delta)) : 0;
    const total = year * 12 + (month - 1) + steps;
    const newYear = Math.floor(total / 12);
    return String(newYear).padStart(4, '0') + '-' + pad2(total - newYear * 12 + 1);
  }

  function getPreviousMonthKey(monthKey) {
    return shiftMonthKey(monthKey, -1);
  }

  function getNextMonthKey(monthKey) {
    return shiftMonthKey(monthKey, 1);
  }

  function compareMonthKeys(a, b) {
    const left = String(a);
    const right = String(b);
    if (left === right) return 0;
    return left < right ? -1 : 1;
  }

  function getMonthNavBounds(centerMonthKey, range) {
    const center = isBlank(centerMonthKey) ? getMonthKey() : centerMonthKey;
    const span = isBlank(range) || !Number.isFinite(Number(range)) ? DEFAULT_NAV_RANGE : Number(range);
    return { min: shiftMonthKey(center, -span), max: shiftMonthKey(center, span), center };
  }

  function clampMonthKeyToNavRange(monthKey, centerMonthKey, range) {
    const bounds = getMonthNavBounds(centerMonthKey, range);
    if (compareMonthKeys(monthKey, bounds.min) < 0) return bounds.min;
    if (compareMonthKeys(monthKey, bounds.max) > 0) return bounds.max;
    return monthKey;
  }

  function parseMonthNumber(monthKey) {
    const parts = splitMonthKey(monthKey);
    if (!parts) return null;
    const month = toInteger(parts[1]);
    return month !== null && month >= 1 && month <= 12 ? month : null;
  }

  function formatScheduledDisplay(isoDate) {
    if (isBlank(isoDate)) return EM_DASH;
    const parts = String(isoDate).split('-');
    if (parts.length !== 3) return isoDate;
    return plainNumber(parts[1]) + '/' + plainNumber(parts[2]);
  }

  // ---- Clock readings and weekdays ---------------------------------------------------

  function timestampOf(date) {
    return {
      year: date.getFullYear(),
      month: date.getMonth() + 1,
      day: date.getDate(),
      hour: date.getHours(),
      minute: date.getMinutes(),
    };
  }

  function createCurrentTimestamp() {
    return timestampOf(new Date());
  }

  function normalizeTimestamp(value) {
    if (isBlank(value)) return null;
    if (typeof value === 'string') {
      const date = parseDateText(value);
      return date ? timestampOf(date) : null;
    }
    if (isDate(value)) return Number.isNaN(value.getTime()) ? null : timestampOf(value);
    if (!isMap(value) || isBlank(value.year) || isBlank(value.month) || isBlank(value.day)) return null;
    return {
      year: value.year,
      month: value.month,
      day: value.day,
      hour: isBlank(value.hour) ? 0 : value.hour,
      minute: isBlank(value.minute) ? 0 : value.minute,
    };
  }

  function formatTimestampDisplay(timestamp) {
    const value = normalizeTimestamp(timestamp);
    if (!value) return EM_DASH;
    return plainNumber(value.month) + '月' + plainNumber(value.day) + '日 '
      + plainNumber(value.hour) + ':' + pad2(plainNumber(value.minute));
  }

  function getJapaneseWeekday(year, month, day) {
    const parts = [year, month, day].map((part) => (isBlank(part) || typeof part === 'boolean' ? NaN : Number(part)));
    if (!parts.every(Number.isFinite)) return '';
    const date = new Date(2000, 0, 1);
    date.setFullYear(parts[0], parts[1] - 1, parts[2]);
    return Number.isNaN(date.getTime()) ? '' : WEEKDAYS[date.getDay()];
  }

  function formatReiwaDateTime(timestamp) {
    const value = normalizeTimestamp(timestamp);
    if (!value) return '';
    const weekday = getJapaneseWeekday(value.year, value.month, value.day);
    return IDEOGRAPHIC_SPACE + '令和' + toReiwaYear(value.year) + '年' + plainNumber(value.month) + '月'
      + plainNumber(value.day) + '日' + (weekday ? '(' + weekday + ')' : '')
      + IDEOGRAPHIC_SPACE + plainNumber(value.hour) + ':' + pad2(plainNumber(value.minute));
  }

  // ---- Era and contract values --------------------------------------------------------

  function toReiwaYear(year) {
    return Number(year) - REIWA_OFFSET;
  }

  function fromReiwaYear(reiwaYear) {
    return Number(reiwaYear) + REIWA_OFFSET;
  }

  function normalizeContractPowerYearDisplay(value) {
    return value === 'reiwa' ? 'reiwa' : 'western';
  }

  function confirmedYearMonth(spec) {
    if (!isMap(spec) || isBlank(spec.contractPowerConfirmedYear) || isBlank(spec.contractPowerConfirmedMonth)) return null;
    return {
      year: spec.contractPowerConfirmedYear,
      month: spec.contractPowerConfirmedMonth,
      reiwa: normalizeContractPowerYearDisplay(spec.contractPowerYearDisplay) === 'reiwa',
    };
  }

  function formatContractPowerConfirmedLabel(spec) {
    const confirmed = confirmedYearMonth(spec);
    if (!confirmed) return '';
    const year = confirmed.reiwa ? 'R' + toReiwaYear(confirmed.year) : "'" + String(confirmed.year).slice(-2);
    return '（' + year + '.' + confirmed.month + '）';
  }

  function formatContractPowerConfirmedYm(spec) {
    const confirmed = confirmedYearMonth(spec);
    if (!confirmed) return '';
    const year = confirmed.reiwa ? '令和' + toReiwaYear(confirmed.year) : String(confirmed.year);
    return year + '年' + confirmed.month + '月';
  }

  function resolveContractSpec(site, energyMeterSpec) {
    const resolved = {};
    for (const field of CONTRACT_FIELDS) {
      if (isMap(site) && !isBlank(site[field])) resolved[field] = site[field];
      else if (isMap(energyMeterSpec) && !isBlank(energyMeterSpec[field])) resolved[field] = energyMeterSpec[field];
      else resolved[field] = null;
    }
    return resolved;
  }

  function resolveMeterReadingDay(spec) {
    if (!isMap(spec)) return null;
    if (!isMissing(spec.powerCompanyConfirmedDay)) return spec.powerCompanyConfirmedDay;
    if (isBlank(spec.powerCompanyConfirmedDate)) return null;
    const date = isDate(spec.powerCompanyConfirmedDate)
      ? spec.powerCompanyConfirmedDate
      : parseDateText(spec.powerCompanyConfirmedDate);
    return date && !Number.isNaN(date.getTime()) ? date.getDate() : null;
  }

  function formatMeterReadingDay(day) {
    return isBlank(day) ? EM_DASH : day + '日';
  }

  function formatMeterReadingDate(month, day) {
    const monthNumber = isBlank(month) ? NaN : parseInt(month, 10);
    const dayNumber = isBlank(day) ? NaN : parseInt(day, 10);
    if (Number.isNaN(monthNumber) || Number.isNaN(dayNumber)) return '';
    return monthNumber + '月' + dayNumber + '日';
  }

  // A stored meter reading as { thisTime, difference }, each a map: older records kept
  // this time's confirmed and current readings flat at the top of the section.
  function meterThisTime(meterReading) {
    const stored = isMap(meterReading) ? meterReading : {};
    const mapOf = (value) => (isMap(value) ? value : {});
    if ('thisTime' in stored || 'previousTime' in stored) {
      return { thisTime: mapOf(stored.thisTime), difference: mapOf(stored.difference) };
    }
    return {
      thisTime: { confirmed: mapOf(stored.confirmed), current: mapOf(stored.current) },
      difference: mapOf(stored.difference),
    };
  }

  // ---- Transformers in a site's ledger --------------------------------------------------

  // Sum of the transformers' capacities: capacities that convert to a finite number count
  // (a stored null or empty text converts to 0); null when no transformer contributed.
  function sumTransformerCapacity(equipments) {
    let total = null;
    for (const equipment of Array.isArray(equipments) ? equipments : []) {
      if (!isMap(equipment) || equipment.equipmentType !== 'transformer' || !isMap(equipment.spec)) continue;
      if (!own(equipment.spec, 'capacity') || equipment.spec.capacity === undefined) continue;
      const capacity = Number(equipment.spec.capacity);
      if (Number.isFinite(capacity)) total = (total === null ? 0 : total) + capacity;
    }
    return total;
  }

  // A phase current as stored: a map of value and below, or (older records) the bare value.
  function phaseCurrent(phase) {
    if (isMap(phase)) return { value: isMissing(phase.value) ? null : phase.value, below: phase.below === true };
    return { value: isMissing(phase) || isMap(phase) ? null : phase, below: false };
  }

  const orNull = (value) => (value === undefined ? null : value);

  // The line voltages and phase currents that the high-voltage panel and each transformer
  // record, every field present: a missing value is null, each phase current is
  // { value, below } (read through phaseCurrent, so older bare values count).
  function threePhaseReadings(source) {
    const voltage = isMap(source.voltage) ? source.voltage : {};
    const current = isMap(source.current) ? source.current : {};
    return {
      voltage: { rS: orNull(voltage.rS), sT: orNull(voltage.sT), tR: orNull(voltage.tR) },
      current: { r: phaseCurrent(current.r), s: phaseCurrent(current.s), t: phaseCurrent(current.t) },
    };
  }

  // The high-voltage panel's stored readings, as the section editor fills its form.
  function normalizeHvPanel(stored) {
    const source = isMap(stored) ? stored : {};
    return {
      notApplicable: source.notApplicable === true,
      ...threePhaseReadings(source),
      power: orNull(source.power),
      powerFactor: orNull(source.powerFactor),
    };
  }

  // One transformer's stored measurements, as the section editor fills its form and the
  // report prints them; the S phase also says which wire was measured, "S" unless "N"
  // was stored.
  function normalizeTransformerEntry(stored) {
    const source = isMap(stored) ? stored : {};
    const readings = threePhaseReadings(source);
    const storedS = isMap(source.current) ? source.current.s : undefined;
    readings.current.s.wire = isMap(storedS) && storedS.wire === 'N' ? 'N' : 'S';
    return { ...readings, temperature: orNull(source.temperature), ig: orNull(source.ig) };
  }

  // A transformer of the site's ledger as the inspection pages show it: names, phase,
  // capacity with its unit, rated current and order, each read safely.
  function ledgerTransformer(id, data) {
    const source = isMap(data) ? data : {};
    const spec = isMap(source.spec) ? source.spec : {};
    return {
      id,
      name: typeof source.name === 'string' ? source.name : '',
      shortName: typeof source.shortName === 'string' ? source.shortName : '',
      phase: typeof spec.phase === 'string' ? spec.phase : '',
      capacity: spec.capacity === undefined ? null : spec.capacity,
      capacityUnit: spec.capacityUnit || 'kVA',
      ratedAmps: spec.ratedAmps === undefined ? null : spec.ratedAmps,
      sortOrder: typeof source.sortOrder === 'number' ? source.sortOrder : 0,
    };
  }

  // A demand reading times the meter's multiplier, rounded to whole kW (halves up), as
  // the report prints it; null when either is not a number.
  function demandKw(demand, multiplier) {
    const value = global.FormUtils.numericInputToNumber(demand);
    const factor = global.FormUtils.numericInputToNumber(multiplier);
    if (value === null || factor === null) return null;
    return Math.floor(value * factor + 0.5);
  }

  // The load ratio of a transformer in per cent as text with one decimal ("2.1", "25.0"):
  // the largest phase current over the rated current, halves rounded up; null when the
  // rated current is not a positive number or no current is a number.
  function calcTransformerLoadPercent(current, ratedAmps) {
    if (isBlank(ratedAmps) || typeof ratedAmps === 'boolean') return null;
    const rated = Number(ratedAmps);
    if (!Number.isFinite(rated) || rated <= 0) return null;
    const phases = isMap(current) ? current : {};
    const values = ['r', 's', 't']
      .map((phase) => phaseCurrent(phases[phase]).value)
      .filter((value) => !isBlank(value) && typeof value !== 'boolean')
      .map(Number)
      .filter(Number.isFinite);
    if (values.length === 0) return null;
    return (Math.floor((Math.max(...values) / rated) * 1000 + 0.5) / 10).toFixed(1);
  }

  // Transformers in display order: ascending sortOrder (missing or not a number counts as
  // 0), ties by name in Japanese order. Returns a new list.
  function sortTransformers(transformers) {
    const order = (entry) => (isMap(entry) && typeof entry.sortOrder === 'number' && Number.isFinite(entry.sortOrder) ? entry.sortOrder : 0);
    const name = (entry) => (isMap(entry) && typeof entry.name === 'string' ? entry.name : '');
    return (Array.isArray(transformers) ? transformers.slice() : [])
      .sort((a, b) => order(a) - order(b) || japaneseCollator.compare(name(a), name(b)));
  }

  // ---- URLs of the inspection flow -----------------------------------------------------

  function listUrl(monthKey) {
    return versioned('monthly-inspection.html' + (isBlank(monthKey) ? '' : '?month=' + encode(monthKey)));
  }

  function menuUrl(companyId, siteId, monthKey) {
    return versioned('monthly-inspection-menu.html?companyId=' + encode(companyId) + '&siteId=' + encode(siteId)
      + '&month=' + encode(monthKey));
  }

  function sectionUrl(companyId, siteId, monthKey, sectionId) {
    return versioned('inspection-section.html?companyId=' + encode(companyId) + '&siteId=' + encode(siteId)
      + '&month=' + encode(monthKey) + '&section=' + encode(sectionId));
  }

  function printUrl(companyId, siteId, monthKey) {
    return versioned('monthly-report-print.html?companyId=' + encode(companyId) + '&siteId=' + encode(siteId)
      + '&month=' + encode(monthKey));
  }

  // The month's reports printed together; the page remembers its own choice of sites.
  function batchPrintUrl(monthKey) {
    return versioned('monthly-batch-print.html?month=' + encode(monthKey));
  }

  function appendQueryParam(url, key, value) {
    if (isBlank(url)) return url;
    const text = String(url);
    const hashAt = text.indexOf('#');
    const base = hashAt >= 0 ? text.slice(0, hashAt) : text;
    const fragment = hashAt >= 0 ? text.slice(hashAt) : '';
    return base + (base.includes('?') ? '&' : '?') + encode(key) + '=' + encode(value) + fragment;
  }

  function withReturnToPrint(url) {
    return appendQueryParam(url, 'returnTo', 'print');
  }

  // Whether a page opened with this returnTo was opened from a printed report's edit
  // link, and so goes back to that report when done.
  function returnsToReport(returnTo) {
    return returnTo === 'print' || returnTo === 'batch-print';
  }

  function resolveReturnUrl(params, companyId, siteId, monthKey, fallbackUrl) {
    const query = isMap(params) ? params : {};
    const month = !isBlank(monthKey) ? monthKey : !isBlank(query.month) ? query.month : getMonthKey();
    const bothIds = !isBlank(companyId) && !isBlank(siteId);
    switch (query.returnTo) {
      case 'print':
        if (bothIds) return printUrl(companyId, siteId, month);
        break;
      case 'batch-print':
        return batchPrintUrl(month);
      case 'monthly-inspection':
        return listUrl(month);
      case 'inspection':
        if (bothIds) return sectionUrl(companyId, siteId, month, isBlank(query.section) ? 'transformer' : query.section);
        break;
      // The past records of the month they were opened for (historyMonth), which need not
      // be the month of the page that goes back.
      case 'history':
        if (bothIds) return sectionUrl(companyId, siteId, isMonthKey(query.historyMonth) ? query.historyMonth : month, 'history');
        break;
      default:
        break;
    }
    return isMissing(fallbackUrl) ? null : fallbackUrl;
  }

  // ---- Which sites a month shows, and in what order -------------------------------------

  function normalizeMonthlyInspectionMonths(months) {
    if (!Array.isArray(months)) return [];
    const valid = months
      .map((month) => (isBlank(month) || typeof month === 'boolean' ? NaN : Number(month)))
      .filter((month) => Number.isInteger(month) && month >= 1 && month <= 12);
    return Array.from(new Set(valid)).sort((a, b) => a - b);
  }

  function isScheduledInspectionMonth(months, monthKey) {
    const planned = normalizeMonthlyInspectionMonths(months);
    if (planned.length === 0) return true;
    const month = parseMonthNumber(monthKey);
    return month === null || planned.includes(month);
  }

  function hasInspectionRecord(inspection) {
    return isMap(inspection);
  }

  function shouldShowInspectionSite(site, monthKey, options) {
    const settings = isMap(options) ? options : {};
    if (!settings.scheduledOnly) return true;
    const entry = isMap(site) ? site : {};
    const current = isBlank(settings.currentMonthKey) ? getMonthKey() : settings.currentMonthKey;
    if (compareMonthKeys(monthKey, current) < 0) return hasInspectionRecord(entry.inspection);
    return isScheduledInspectionMonth(entry.monthlyInspectionMonths, monthKey);
  }

  function sortSites(sites) {
    const rank = (entry) => {
      const status = getStatus(isMap(entry) ? entry.inspection : null);
      return own(STATUS_ORDER, status) ? STATUS_ORDER[status] : 0;
    };
    const planned = (entry) => {
      const inspection = isMap(entry) ? entry.inspection : null;
      return isMap(inspection) && !isBlank(inspection.scheduledDate) ? String(inspection.scheduledDate) : UNDATED;
    };
    const text = (entry, field) => (isMap(entry) && !isMissing(entry[field]) ? String(entry[field]) : '');
    return (Array.isArray(sites) ? sites.slice() : []).sort((a, b) => {
      const byRank = rank(a) - rank(b);
      if (byRank !== 0) return byRank;
      const dateA = planned(a);
      const dateB = planned(b);
      if (dateA !== dateB) return dateA < dateB ? -1 : 1;
      return japaneseCollator.compare(text(a, 'companyName'), text(b, 'companyName'))
        || japaneseCollator.compare(text(a, 'siteName'), text(b, 'siteName'));
    });
  }

  // ---- Writers of the monthly inspection record --------------------------------------------
  // The status only moves forward: nothing writes "not_started" over an existing record and
  // nothing leaves "completed".

  function recordRef(db, userId, companyId, siteId, monthKey) {
    return global.FormUtils.monthlyInspectionsCollection(db, userId, companyId, siteId).doc(monthKey);
  }

  // Input begins: an absent record is created "in_progress"; "not_started" becomes
  // "in_progress"; any other status stays.
  function markInProgress(db, userId, companyId, siteId, monthKey) {
    return Promise.resolve().then(() => {
      const ref = recordRef(db, userId, companyId, siteId, monthKey);
      return ref.get().then((snapshot) => {
        const stored = snapshot.exists ? snapshot.data() : null;
        if (stored && stored.status === STATUS.COMPLETED) return undefined;
        const fields = { month: monthKey, status: STATUS.IN_PROGRESS, updatedAt: serverTimestamp() };
        if (!stored) return ref.set({ ...fields, createdAt: serverTimestamp() });
        if (stored.status === STATUS.NOT_STARTED) return ref.update(fields);
        return undefined;
      });
    });
  }

  // Stores one section's data as a whole under its storage key, keeping the other sections.
  function saveSectionData(db, userId, companyId, siteId, monthKey, sectionId, data) {
    return Promise.resolve().then(() => {
      const storageKey = SECTION_STORAGE_KEYS[sectionId];
      if (!own(SECTION_STORAGE_KEYS, sectionId)) throw new Error('保存できない区分です: ' + sectionId);
      const ref = recordRef(db, userId, companyId, siteId, monthKey);
      return ref.get().then((snapshot) => {
        if (!snapshot.exists) {
          return ref.set({
            month: monthKey,
            sections: { [storageKey]: data },
            status: STATUS.IN_PROGRESS,
            createdAt: serverTimestamp(),
            updatedAt: serverTimestamp(),
          });
        }
        const stored = snapshot.data();
        const sections = isMap(stored.sections) ? { ...stored.sections } : {};
        sections[storageKey] = data;
        const fields = { month: monthKey, sections, updatedAt: serverTimestamp() };
        if (stored.status !== STATUS.COMPLETED) fields.status = STATUS.IN_PROGRESS;
        return ref.update(fields);
      });
    });
  }

  // The planned date of the monthly list: "" clears it. No record and no date: no write.
  function saveScheduledDate(db, userId, companyId, siteId, monthKey, isoDate) {
    return Promise.resolve().then(() => {
      const ref = recordRef(db, userId, companyId, siteId, monthKey);
      const date = isBlank(isoDate) ? '' : String(isoDate);
      return ref.get().then((snapshot) => {
        if (!snapshot.exists) {
          if (!date) return undefined;
          return ref.set({
            month: monthKey,
            updatedAt: serverTimestamp(),
            scheduledDate: date,
            status: STATUS.NOT_STARTED,
            createdAt: serverTimestamp(),
          });
        }
        return ref.update({
          month: monthKey,
          updatedAt: serverTimestamp(),
          scheduledDate: date || global.firebase.firestore.FieldValue.delete(),
        });
      });
    });
  }

  function markCompleted(db, userId, companyId, siteId, monthKey) {
    return Promise.resolve().then(() => {
      const ref = recordRef(db, userId, companyId, siteId, monthKey);
      return ref.get().then((snapshot) => {
        const fields = {
          month: monthKey,
          status: STATUS.COMPLETED,
          completedAt: serverTimestamp(),
          updatedAt: serverTimestamp(),
        };
        return snapshot.exists ? ref.update(fields) : ref.set({ ...fields, createdAt: serverTimestamp() });
      });
    });
  }

  global.InspectionUtils = {
    STATUS,
    STATUS_LABEL,
    STATUS_ORDER,
    SECTIONS,
    SECTION_ORDER,
    SECTION_SHORT_LABELS,
    SECTION_STORAGE_KEYS,
    INSPECTION_POINT_OPTIONS,
    INSPECTION_POINT_GROUPS,
    INSPECTION_POINT_ITEMS,
    CONTRACT_FIELDS,
    normalizePointsItems,
    getStatus,
    statusLabel,
    isInputSection,
    getNextSectionId,
    getSectionShortLabel,
    isSectionSaved,
    getMonthKey,
    isMonthKey,
    formatMonthTitle,
    formatScheduledDisplay,
    getPreviousMonthKey,
    getNextMonthKey,
    shiftMonthKey,
    compareMonthKeys,
    getMonthNavBounds,
    clampMonthKeyToNavRange,
    parseMonthNumber,
    normalizeTimestamp,
    formatTimestampDisplay,
    formatReiwaDateTime,
    getJapaneseWeekday,
    createCurrentTimestamp,
    toReiwaYear,
    fromReiwaYear,
    normalizeContractPowerYearDisplay,
    formatContractPowerConfirmedLabel,
    formatContractPowerConfirmedYm,
    resolveMeterReadingDay,
    resolveContractSpec,
    meterThisTime,
    formatMeterReadingDay,
    formatMeterReadingDate,
    sumTransformerCapacity,
    sortTransformers,
    phaseCurrent,
    normalizeHvPanel,
    normalizeTransformerEntry,
    ledgerTransformer,
    demandKw,
    calcTransformerLoadPercent,
    normalizeMonthlyInspectionMonths,
    isScheduledInspectionMonth,
    hasInspectionRecord,
    shouldShowInspectionSite,
    sortSites,
    listUrl,
    menuUrl,
    sectionUrl,
    printUrl,
    appendQueryParam,
    withReturnToPrint,
    batchPrintUrl,
    returnsToReport,
    resolveReturnUrl,
    markInProgress,
    saveSectionData,
    saveScheduledDate,
    markCompleted,
  };
})(window);
