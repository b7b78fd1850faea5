/*
 * The inspection vocabulary shared by the inspection pages and the report: statuses,
 * sections and inspection points, what a record says of them, and the small value
 * helpers. Publishes `InspectionUtils`; the files loaded after it (inspection-dates.js,
 * inspection-calc.js, inspection-flow.js, inspection-records.js) extend it with one job
 * each. It needs only the store, `StorePaths` and `ValueHelpers`, never the form
 * utilities, so that the report and the tests of the vocabulary load no form machinery.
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
    '\u30EC',
    '\u3007',
    '良',
    '\u25B3',
    '\u00D7',
    '否',
    '\uFF0D',
    '\u2460',
    '\u2461',
    '\u2462',
    '\u2463',
    '\u2464',
    '\u2465',
    '\u2466',
    '\u2467',
    '\u2468',
    '\u2469',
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
    group('other', 'その他', [['solar', '太陽光発電']]),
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

  const EM_DASH = '\u2014';
  const japaneseCollator = new Intl.Collator('ja');

  // ---- Small value helpers --------------------------------------------------------

  const { own, isMissing, isBlank, isMap } = global.ValueHelpers;
  const isDate = (value) => Object.prototype.toString.call(value) === '[object Date]';

  // Reads a stored date-time text as local time; an ISO calendar date alone is a local date.
  function parseDateText(text) {
    const trimmed = String(text).trim();
    const dateOnly = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(trimmed);
    const date = dateOnly ? new Date(Number(dateOnly[1]), Number(dateOnly[2]) - 1, Number(dateOnly[3])) : new Date(trimmed);
    return trimmed === '' || Number.isNaN(date.getTime()) ? null : date;
  }

  // A stored text longer than this is cut in a message.
  const SHOWN_LENGTH = 20;

  // A stored value as a message names it: its text, cut short.
  function shown(value) {
    let text;
    if (typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean') text = String(value);
    else {
      try {
        text = JSON.stringify(value);
      } catch (error) {
        text = String(value);
      }
    }
    text = String(text).trim();
    return text.length > SHOWN_LENGTH ? text.slice(0, SHOWN_LENGTH) + '…' : text;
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
    // The small value helpers, shared with the files that extend this object.
    helpers: Object.freeze({ own, isMissing, isBlank, isMap, isDate, parseDateText, shown, EM_DASH, japaneseCollator }),
  };
})(window);
