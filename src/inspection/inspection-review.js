/*
 * The review of a month before its report leaves: what the record is missing, and what
 * cannot be right (a meter that ran backwards, a demand above the contract, an
 * overloaded transformer, a leakage current above the management value, and a site
 * inspected every two or three months whose leakage stays at 50 mA or more). It reads the
 * site, its ledger, the month's record, the records of the months before and the office's
 * default management value, as the report reads them (the same demand in kW, load ratio
 * and older stored shapes), and writes nothing. The findings sit beside the sections' 済,
 * which only says a section was saved.
 * Extends `InspectionUtils`.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { own, isBlank, isMap, shown } = U.helpers;
  const toNumber = global.ValueHelpers.numericInputToNumber;

  // A site inspected every two or three months goes back to monthly inspection when its
  // leakage stays at 50 mA or more for three months or longer: two readings in a row.
  const MONTHLY_RETURN_LEAKAGE_MA = 50;
  const REDUCED_INTERVALS = Object.freeze({ bimonthly: '隔月', quarterly: '3か月に一度' });
  const LEAKAGE_LIMIT_SOURCE_LABEL = Object.freeze({ site: '事業場', office: '点検者情報', default: '既定' });
  // The longest inspection interval, in months: the reading before this one is this far back at most.
  const LOOK_BACK_MONTHS = 3;
  const LOAD_LIMIT_PERCENT = 100;
  const POWER_FACTOR_RANGE = [0, 100];
  // A note saying the meter was exchanged explains a reading below last month's.
  const METER_EXCHANGE_NOTE = /(メーター?|計器|電力量計)の?交換/;

  const { mapOf } = global.ValueHelpers;
  const isEmptyValue = (value) => isBlank(value) || (typeof value === 'string' && value.trim() === '');

  // ---- Collecting findings --------------------------------------------------------------

  // Findings of one review. `where` names the place ("検針", "変圧器「TR-1」") and leads
  // the message; `extra` carries what a link needs besides the field (equipmentId).
  function findingList() {
    const findings = [];
    const add =
      (kind) =>
      (sectionId, field, where, text, extra = {}) => {
        findings.push({ sectionId, field, kind, message: where + ': ' + text, ...extra });
      };
    return { findings, missing: add('missing'), check: add('check') };
  }

  // A number the rules compute with: null when blank; a value that cannot be read as a
  // number is itself a finding, and gives null too.
  function readNumber(out, value, { sectionId, field, where, label, extra }) {
    if (isEmptyValue(value)) return null;
    const number = toNumber(value);
    if (number === null) out.check(sectionId, field, where, label + '「' + shown(value) + '」は読み取れない値です', extra);
    return number;
  }

  // ---- 点検日時・天候 -------------------------------------------------------------------------

  function isCalendarDate(year, month, day) {
    const date = new Date(2000, 0, 1);
    date.setFullYear(year, month - 1, day);
    return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day;
  }

  function isReadableDateText(value) {
    const match = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(typeof value === 'string' ? value.trim() : '');
    return Boolean(match) && isCalendarDate(Number(match[1]), Number(match[2]), Number(match[3]));
  }

  // A meter clock reading the report can print: every part a whole number on the calendar.
  function isReadableClock(value) {
    const clock = U.normalizeTimestamp(value);
    if (!clock) return false;
    const parts = ['year', 'month', 'day', 'hour', 'minute'].map((key) => toNumber(clock[key]));
    if (!parts.every(Number.isInteger)) return false;
    const [year, month, day, hour, minute] = parts;
    return isCalendarDate(year, month, day) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
  }

  function reviewTime(out, datetime) {
    const where = U.SECTIONS.datetime;
    const parts = [
      ['inspectionHour', 'inspection-time-hour', '時', 23],
      ['inspectionMinute', 'inspection-time-minute', '分', 59],
    ];
    const blank = parts.filter(([key]) => isEmptyValue(datetime[key]));
    if (blank.length === parts.length) {
      out.missing('datetime', 'inspection-time-hour', where, '点検時刻（時・分）が入力されていません');
      return;
    }
    for (const [key, field, label, max] of parts) {
      const value = datetime[key];
      if (isEmptyValue(value)) {
        out.missing('datetime', field, where, '点検時刻の' + label + 'が入力されていません');
        continue;
      }
      const number = toNumber(value);
      if (!Number.isInteger(number) || number < 0 || number > max) {
        out.check('datetime', field, where, '点検時刻の' + label + '「' + shown(value) + '」は読み取れない値です');
      }
    }
  }

  // The report prints the meter's clock reading when the section says so and one is
  // stored; else the date and time of the section.
  function reviewDatetime(out, datetime, thisTime) {
    const where = U.SECTIONS.datetime;
    if (datetime.useMeterCurrentTimestamp === true && !isBlank(thisTime.currentTimestamp)) {
      if (!isReadableClock(thisTime.currentTimestamp)) {
        out.check(
          'meter-reading',
          'this-current-timestamp-date',
          U.SECTIONS['meter-reading'],
          '現在日時「' + shown(thisTime.currentTimestamp) + '」は読み取れない値です（点検日時に使われます）',
        );
      }
    } else {
      if (isEmptyValue(datetime.inspectionDate)) {
        out.missing('datetime', 'inspection-date', where, '点検日が入力されていません');
      } else if (!isReadableDateText(datetime.inspectionDate)) {
        out.check('datetime', 'inspection-date', where, '点検日「' + shown(datetime.inspectionDate) + '」は読み取れない値です');
      }
      reviewTime(out, datetime);
    }
    if (isEmptyValue(datetime.weather)) out.missing('datetime', 'weather', where, '天候が選ばれていません');
  }

  // ---- 検針 ------------------------------------------------------------------------------------

  function reviewReadingMonth(out, readingMonth) {
    if (isEmptyValue(readingMonth)) return;
    const month = toNumber(readingMonth);
    if (Number.isInteger(month) && month >= 1 && month <= 12) return;
    out.check(
      'meter-reading',
      'this-reading-month',
      U.SECTIONS['meter-reading'],
      '検針月「' + shown(readingMonth) + '」は月ではありません（1〜12 で入力してください）',
    );
  }

  // The reading this one follows: the previous month's record's this-time value, else the
  // 前回 value this month's record holds (typed by hand where last month has no record).
  function previousEnergy(previousRecord, meterReading) {
    const fromRecord = mapOf(U.meterThisTime(mapOf(mapOf(previousRecord).sections).meterReading).thisTime.confirmed).energy;
    const candidates = [fromRecord, mapOf(mapOf(mapOf(meterReading).previousTime).confirmed).energy];
    const value = candidates.find((candidate) => !isEmptyValue(candidate));
    const number = value === undefined ? null : toNumber(value);
    return number === null ? null : { value, number };
  }

  function reviewPowerFactor(out, value, { sectionId, field, where, label }) {
    const factor = readNumber(out, value, { sectionId, field, where, label });
    if (factor === null || (factor >= POWER_FACTOR_RANGE[0] && factor <= POWER_FACTOR_RANGE[1])) return;
    out.check(sectionId, field, where, label + ' ' + shown(value) + ' % が 0〜100 % の範囲外です');
  }

  // A demand reading in kW as the report prints it (times the multiplier), above the
  // contract power.
  function reviewDemand(out, value, field, label, contract) {
    const where = U.SECTIONS['meter-reading'];
    if (readNumber(out, value, { sectionId: 'meter-reading', field, where, label: label + 'のデマンド' }) === null) return;
    const kw = U.demandKw(value, contract.multiplier);
    const limit = toNumber(contract.contractPower);
    if (kw === null || limit === null || kw <= limit) return;
    out.check(
      'meter-reading',
      field,
      where,
      label +
        'の最大電力 ' +
        kw +
        ' kW（デマンド ' +
        shown(value) +
        ' × 乗率 ' +
        shown(contract.multiplier) +
        '）が契約電力 ' +
        shown(contract.contractPower) +
        ' kW を超えています',
    );
  }

  function reviewMeter(out, meterReading, previousRecord, contract, notesBody) {
    const where = U.SECTIONS['meter-reading'];
    const { thisTime } = U.meterThisTime(meterReading);
    const confirmed = mapOf(thisTime.confirmed);
    const current = mapOf(thisTime.current);
    reviewReadingMonth(out, thisTime.readingMonth);

    const energyLabel = '確定(検針)値の電力量';
    if (isEmptyValue(confirmed.energy)) out.missing('meter-reading', 'this-confirmed-energy', where, energyLabel + 'が入力されていません');
    const energy = readNumber(out, confirmed.energy, {
      sectionId: 'meter-reading',
      field: 'this-confirmed-energy',
      where,
      label: energyLabel,
    });
    const previous = previousEnergy(previousRecord, meterReading);
    if (energy !== null && previous !== null && energy < previous.number && !METER_EXCHANGE_NOTE.test(notesBody)) {
      out.check(
        'meter-reading',
        'this-confirmed-energy',
        where + '（今回 ' + shown(confirmed.energy) + '）',
        '電力量が前月（' + shown(previous.value) + '）より小さくなっています。メーター交換の場合はその旨を記事に記入してください。',
      );
    }

    if (isEmptyValue(confirmed.demand))
      out.missing('meter-reading', 'this-confirmed-demand', where, '確定(検針)値のデマンドが入力されていません');
    reviewDemand(out, confirmed.demand, 'this-confirmed-demand', '確定(検針)値', contract);
    reviewPowerFactor(out, confirmed.powerFactor, {
      sectionId: 'meter-reading',
      field: 'this-confirmed-power-factor',
      where,
      label: '確定(検針)値の力率',
    });
    reviewDemand(out, current.demand, 'this-current-demand', '現在値', contract);
    reviewPowerFactor(out, current.powerFactor, {
      sectionId: 'meter-reading',
      field: 'this-current-power-factor',
      where,
      label: '現在値の力率',
    });
  }

  // ---- 高圧受電盤 --------------------------------------------------------------------------------

  function reviewHvPanel(out, stored) {
    const panel = U.normalizeHvPanel(stored);
    if (panel.notApplicable) return;
    reviewPowerFactor(out, panel.powerFactor, {
      sectionId: 'hv-panel',
      field: 'hv-power-factor',
      where: U.SECTIONS['hv-panel'],
      label: '力率',
    });
  }

  // ---- 変圧器 ------------------------------------------------------------------------------------

  const PHASES = ['r', 's', 't'];

  // This transformer's leakage in the latest of the earlier records that holds one: the
  // reading before this one, at a site inspected every two or three months.
  function leakageBefore(earlierRecords, transformerId) {
    for (const record of earlierRecords) {
      const entries = mapOf(mapOf(mapOf(mapOf(record).sections).transformer).entries);
      const ig = U.normalizeTransformerEntry(own(entries, transformerId) ? entries[transformerId] : null).ig;
      if (!isEmptyValue(ig)) return { value: ig, number: toNumber(ig) };
    }
    return null;
  }

  function reviewLeakage(out, entry, { field, where, extra, limit, interval, earlierRecords, transformerId }) {
    const ig = readNumber(out, entry.ig, { sectionId: 'transformer', field, where, label: '漏れ電流', extra });
    if (ig === null) return;
    if (ig > limit.number) {
      out.check(
        'transformer',
        field,
        where,
        '漏れ電流 ' +
          shown(entry.ig) +
          ' mA が管理値 ' +
          limit.text +
          ' mA（' +
          LEAKAGE_LIMIT_SOURCE_LABEL[limit.source] +
          '）を超えています',
        extra,
      );
    }
    if (!own(REDUCED_INTERVALS, interval) || ig < MONTHLY_RETURN_LEAKAGE_MA) return;
    const before = leakageBefore(earlierRecords, transformerId);
    if (!before || before.number === null || before.number < MONTHLY_RETURN_LEAKAGE_MA) return;
    out.check(
      'transformer',
      field,
      where,
      '漏れ電流が前回 ' +
        shown(before.value) +
        ' mA、今回 ' +
        shown(entry.ig) +
        ' mA と続けて ' +
        MONTHLY_RETURN_LEAKAGE_MA +
        ' mA 以上です。' +
        REDUCED_INTERVALS[interval] +
        'の点検を毎月に戻す必要がないか確かめてください',
      extra,
    );
  }

  function hasAnyReading(entry) {
    const values = [...Object.values(entry.voltage), ...PHASES.map((phase) => entry.current[phase].value), entry.temperature, entry.ig];
    return values.some((value) => !isEmptyValue(value));
  }

  // The phase whose current sets the load ratio (the largest readable one).
  function largestPhase(entry) {
    let largest = null;
    for (const phase of PHASES) {
      const value = toNumber(entry.current[phase].value);
      if (value !== null && (largest === null || value > largest.value)) largest = { phase, value };
    }
    return largest ? largest.phase : 'r';
  }

  // Each transformer of the ledger, in the report's order, named as in its section (else
  // by its printed label); readings stored for transformers no longer in the ledger are
  // not printed and not reviewed. `leakage` holds the management value, the site's
  // inspection interval and the earlier records, nearest first.
  function reviewTransformers(out, transformers, stored, leakage) {
    const entries = mapOf(mapOf(stored).entries);
    transformers.forEach((view, index) => {
      const where = U.SECTIONS.transformer + '「' + (view.name || U.transformerShortLabel(view, index)) + '」';
      const fieldOf = (name) => 'transformer-' + view.id + '-' + name;
      const extra = { equipmentId: view.id };
      const entry = U.normalizeTransformerEntry(own(entries, view.id) ? entries[view.id] : null);
      if (!hasAnyReading(entry)) {
        out.missing('transformer', fieldOf('voltage-rS'), where, '測定値が入力されていません', extra);
        return;
      }
      for (const phase of PHASES) {
        readNumber(out, entry.current[phase].value, {
          sectionId: 'transformer',
          field: fieldOf('current-' + phase),
          where,
          label: '電流 ' + phase.toUpperCase(),
          extra,
        });
      }
      const percent = U.calcTransformerLoadPercent(entry.current, view.ratedAmps);
      if (percent !== null && Number(percent) > LOAD_LIMIT_PERCENT) {
        out.check(
          'transformer',
          fieldOf('current-' + largestPhase(entry)),
          where,
          '負荷率 ' + percent + ' % が ' + LOAD_LIMIT_PERCENT + ' % を超えています（定格電流 ' + shown(view.ratedAmps) + ' A）',
          extra,
        );
      }
      reviewLeakage(out, entry, { field: fieldOf('ig'), where, extra, transformerId: view.id, ...leakage });
    });
  }

  // ---- 点検箇所 ----------------------------------------------------------------------------------

  // Points left unset are one finding (a new month has all of them unset); a mark that is
  // none of the marks is one finding each.
  function reviewPoints(out, stored) {
    const where = U.SECTIONS.points;
    const marks = U.normalizePointsItems(mapOf(stored).items);
    const unset = U.INSPECTION_POINT_ITEMS.filter((item) => isEmptyValue(marks[item.id]));
    if (unset.length > 0) {
      const first = unset[0];
      out.missing(
        'points',
        'point-' + first.id,
        where,
        '選ばれていない項目が ' + unset.length + ' 件あります（' + first.label + (unset.length > 1 ? ' ほか' : '') + '）',
      );
    }
    for (const item of U.INSPECTION_POINT_ITEMS) {
      const mark = marks[item.id];
      if (isEmptyValue(mark) || U.INSPECTION_POINT_OPTIONS.includes(mark)) continue;
      out.check('points', 'point-' + item.id, where + '「' + item.label + '」', '印「' + shown(mark) + '」は読み取れない値です');
    }
  }

  // ---- The review ------------------------------------------------------------------------------

  // The findings of one site's month, in section order, each
  // { sectionId, field, kind: 'missing' | 'check', message } (a transformer's also with its
  // equipmentId); `field` is the id of the section's input that holds the value.
  // `equipments` are the ledger's documents as { id, data }; `previousRecord` is the
  // month before's record, `olderRecords` those of the months before it (readEarlierRecords),
  // `inspectorInfo` the office's details. Anything may be absent or damaged: a site
  // without a ledger or a contract power, no record, no previous month.
  function reviewMonth(input) {
    const {
      site = null,
      equipments = [],
      record = null,
      previousRecord = null,
      olderRecords = [],
      inspectorInfo = null,
    } = isMap(input) ? input : {};
    const sections = mapOf(mapOf(record).sections);
    const ledger = U.siteEquipment(equipments);
    const contract = U.resolveContractSpec(isMap(site) ? site : null, ledger.energyMeter ? ledger.energyMeter.spec : null);
    const notes = mapOf(sections.notes).body;
    const out = findingList();
    reviewDatetime(out, mapOf(sections.datetime), U.meterThisTime(sections.meterReading).thisTime);
    reviewMeter(out, sections.meterReading, previousRecord, contract, typeof notes === 'string' ? notes : '');
    reviewHvPanel(out, sections.hvPanel);
    reviewTransformers(out, ledger.transformers, sections.transformer, {
      limit: U.resolveLeakageLimit(site, inspectorInfo),
      interval: mapOf(site).inspectionInterval,
      earlierRecords: [previousRecord, ...(Array.isArray(olderRecords) ? olderRecords : [])],
    });
    reviewPoints(out, sections.points);
    const rank = (finding) => U.SECTION_ORDER.indexOf(finding.sectionId);
    return out.findings
      .map((finding, at) => ({ finding, at }))
      .sort((a, b) => rank(a.finding) - rank(b.finding) || a.at - b.at)
      .map(({ finding }) => finding);
  }

  // The section that holds a finding's value, opened with that field focused.
  function findingUrl(companyId, siteId, monthKey, finding) {
    let url = U.sectionUrl(companyId, siteId, monthKey, finding.sectionId);
    if (!isBlank(finding.equipmentId)) url = U.appendQueryParam(url, 'equipmentId', finding.equipmentId);
    return U.appendQueryParam(url, 'field', finding.field);
  }

  const FINDING_KIND_LABEL = Object.freeze({ missing: '未入力', check: '要確認' });

  // The months before `monthKey` whose records the review reads, nearest first.
  function earlierMonthKeys(monthKey) {
    return Array.from({ length: LOOK_BACK_MONTHS }, (unused, index) => U.shiftMonthKey(monthKey, -(index + 1)));
  }

  // A site's records of the months before `monthKey`, for reviewMonth:
  // { previousRecord, olderRecords } (null for a month without one).
  async function readEarlierRecords(db, userId, companyId, siteId, monthKey) {
    const records = global.StorePaths.monthlyInspectionsCollection(db, userId, companyId, siteId);
    const [previousRecord, ...olderRecords] = await Promise.all(
      earlierMonthKeys(monthKey).map((key) =>
        records
          .doc(key)
          .get()
          .then((snapshot) => (snapshot.exists ? snapshot.data() : null)),
      ),
    );
    return { previousRecord, olderRecords };
  }

  Object.assign(global.InspectionUtils, {
    FINDING_KIND_LABEL,
    reviewMonth,
    findingUrl,
    earlierMonthKeys,
    readEarlierRecords,
  });
})(window);
