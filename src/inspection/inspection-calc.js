/*
 * The values an inspection computes from what the site stores: the contract values (the
 * site's own, else the energy meter's), the meter reading day, and the high-voltage panel
 * and transformer readings with the sum of capacities, the demand and the load ratio.
 * Extends `InspectionUtils`.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { numericInputToNumber: toNumber, mapOf } = global.ValueHelpers;
  const { own, isMissing, isBlank, isMap, isDate, parseDateText, EM_DASH, japaneseCollator } = U.helpers;

  // ---- Contract values and the meter reading ---------------------------------------------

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
    const year = confirmed.reiwa ? 'R' + U.toReiwaYear(confirmed.year) : "'" + String(confirmed.year).slice(-2);
    return '（' + year + '.' + confirmed.month + '）';
  }

  function formatContractPowerConfirmedYm(spec) {
    const confirmed = confirmedYearMonth(spec);
    if (!confirmed) return '';
    const year = confirmed.reiwa ? '令和' + U.toReiwaYear(confirmed.year) : String(confirmed.year);
    return year + '年' + confirmed.month + '月';
  }

  // The contract values that print, each field on its own: the site's value, else the one
  // an older energy meter keeps in its spec. `sources` says where each came from ('site',
  // 'meter', or null where neither holds one), for the site form to say so.
  function resolveContractSources(site, energyMeterSpec) {
    const spec = {};
    const sources = {};
    for (const field of U.CONTRACT_FIELDS) {
      if (isMap(site) && !isBlank(site[field])) {
        spec[field] = site[field];
        sources[field] = 'site';
      } else if (isMap(energyMeterSpec) && !isBlank(energyMeterSpec[field])) {
        spec[field] = energyMeterSpec[field];
        sources[field] = 'meter';
      } else {
        spec[field] = null;
        sources[field] = null;
      }
    }
    return { spec, sources };
  }

  function resolveContractSpec(site, energyMeterSpec) {
    return resolveContractSources(site, energyMeterSpec).spec;
  }

  // The leakage current of a transformer's B-type earthing conductor (Io, Igr) has no legal
  // limit: offices judge it against a management value, commonly 50 mA (the usual alarm
  // level of insulation monitors); a few mA to a few tens of mA are normal. The 1 mA of a
  // single low-voltage circuit is no figure for a transformer.
  const DEFAULT_LEAKAGE_LIMIT_MA = 50;

  // The management value a site's leakage is judged against: its own (leakageLimitMa),
  // else the office's default (inspectorInfo.leakageLimitMa), else 50 mA. Answers
  // { number, text, source: 'site' | 'office' | 'default' }; a value that is no positive
  // number counts as none.
  function resolveLeakageLimit(site, inspectorInfo) {
    const candidates = [
      [isMap(site) ? site.leakageLimitMa : null, 'site'],
      [isMap(inspectorInfo) ? inspectorInfo.leakageLimitMa : null, 'office'],
    ];
    for (const [value, source] of candidates) {
      const readable = typeof value === 'number' || (typeof value === 'string' && value.trim() !== '');
      const number = readable ? Number(value) : NaN;
      if (Number.isFinite(number) && number > 0) return { number, text: String(value).trim(), source };
    }
    return { number: DEFAULT_LEAKAGE_LIMIT_MA, text: String(DEFAULT_LEAKAGE_LIMIT_MA), source: 'default' };
  }

  function resolveMeterReadingDay(spec) {
    if (!isMap(spec)) return null;
    if (!isMissing(spec.powerCompanyConfirmedDay)) return spec.powerCompanyConfirmedDay;
    if (isBlank(spec.powerCompanyConfirmedDate)) return null;
    const date = isDate(spec.powerCompanyConfirmedDate) ? spec.powerCompanyConfirmedDate : parseDateText(spec.powerCompanyConfirmedDate);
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

  // A stored meter reading in its present shape, { thisTime, previousTime, difference }:
  // older records kept this time's confirmed and current readings flat at the top of the
  // section, with no previous time. An entry that is not a map is `emptyEntry()` (the
  // section editor's entry with every field), {} unless given.
  function normalizeMeterReading(meterReading, emptyEntry = () => ({})) {
    const stored = isMap(meterReading) ? meterReading : {};
    const entry = (value) => (isMap(value) ? value : emptyEntry());
    const difference = mapOf(stored.difference);
    if ('thisTime' in stored || 'previousTime' in stored) {
      return { thisTime: entry(stored.thisTime), previousTime: entry(stored.previousTime), difference };
    }
    return {
      thisTime: { ...emptyEntry(), confirmed: mapOf(stored.confirmed), current: mapOf(stored.current) },
      previousTime: emptyEntry(),
      difference,
    };
  }

  // This time's readings and the month's difference of a stored meter reading.
  function meterThisTime(meterReading) {
    const { thisTime, difference } = normalizeMeterReading(meterReading);
    return { thisTime, difference };
  }

  // ---- The previous reading and the month's usage ----------------------------------------

  const METER_GROUPS = ['confirmed', 'current'];
  const METER_KEYS = ['energy', 'activePowerP1', 'reactivePowerP2', 'demand', 'powerFactor'];
  const MAX_DAYS_A_MONTH = 31;

  // The confirmed and current readings of a meter entry, each of the five as stored (null
  // when missing); `hasReadings` when any of the ten holds a value.
  function meterReadings(entry) {
    const source = isMap(entry) ? entry : {};
    const readings = {};
    let hasReadings = false;
    for (const group of METER_GROUPS) {
      const values = isMap(source[group]) ? source[group] : {};
      readings[group] = {};
      for (const key of METER_KEYS) {
        readings[group][key] = isMissing(values[key]) ? null : values[key];
        if (!isBlank(values[key])) hasReadings = true;
      }
    }
    return { ...readings, hasReadings };
  }

  // What a month's 前回 starts from: this time's readings of the latest earlier month whose
  // record holds readings (months without a record or without readings are passed over, as
  // for a site inspected every other month). `records` are the site's { month, data };
  // null when no earlier month holds readings, else { month, completed, entry }: only a
  // completed month's readings are carried, as one still being entered may yet change.
  function previousMeterReading(monthKey, records) {
    const earlier = (Array.isArray(records) ? records : [])
      .filter((record) => isMap(record) && U.isMonthKey(record.month) && U.compareMonthKeys(record.month, monthKey) < 0)
      .sort((a, b) => U.compareMonthKeys(b.month, a.month));
    for (const record of earlier) {
      const data = isMap(record.data) ? record.data : {};
      const sections = isMap(data.sections) ? data.sections : {};
      const { hasReadings, confirmed, current } = meterReadings(meterThisTime(sections.meterReading).thisTime);
      if (!hasReadings) continue;
      return { month: record.month, completed: U.getStatus(data) === U.STATUS.COMPLETED, entry: { confirmed, current } };
    }
    return null;
  }

  // Whole months from one month key to a later one (2026-12 to 2027-01: 1).
  function monthsBetween(fromKey, toKey) {
    const [fromYear, fromMonth] = String(fromKey).split('-').map(Number);
    const [toYear, toMonth] = String(toKey).split('-').map(Number);
    return (toYear - fromYear) * 12 + (toMonth - fromMonth);
  }

  // The month's usage and what cannot be right about it: this time's confirmed energy
  // below the previous one (the meter ran backwards: a typing error, or the meter was
  // exchanged), or a usage above what the site could draw in `months` months at its
  // highest power, running all day on every day (`powersKw`: the contract power, the
  // demand read, … whichever are known; `powerKw` the highest). `usage` is null without
  // both energies or the multiplier; `powerKw` and `limitKwh` null when no power is known.
  function meterUsageCheck({ thisEnergy, previousEnergy, multiplier, months = 1, powersKw = [] }) {
    const thisNumber = toNumber(thisEnergy);
    const previousNumber = toNumber(previousEnergy);
    const factor = toNumber(multiplier);
    const both = thisNumber !== null && previousNumber !== null;
    const usage = both && factor !== null ? Math.floor((thisNumber - previousNumber) * factor) : null;
    const powers = powersKw.map((power) => toNumber(power)).filter((power) => power !== null && power > 0);
    const powerKw = powers.length > 0 ? Math.max(...powers) : null;
    const days = MAX_DAYS_A_MONTH * Math.max(1, months);
    const limitKwh = powerKw === null ? null : powerKw * 24 * days;
    return {
      usage,
      backwards: both && thisNumber < previousNumber,
      tooLarge: usage !== null && limitKwh !== null && usage > limitKwh,
      powerKw,
      limitKwh,
      days,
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

  // The conductors a transformer's readings are taken on. One of a single phase has the
  // neutral in the middle (単相3線: R, N, T); otherwise the middle one is S, or N where
  // the readings say so (the conductor chosen with them).
  function isSinglePhase(phase) {
    return /^\s*(1|１|単)/.test(typeof phase === 'string' ? phase : '');
  }

  function transformerWire(view, entry) {
    if (isMap(view) && isSinglePhase(view.phase)) return 'N';
    const s = isMap(entry) && isMap(entry.current) ? entry.current.s : null;
    return isMap(s) && s.wire === 'N' ? 'N' : 'S';
  }

  // The names of the three line voltages and the three phase currents for a middle
  // conductor `wire`.
  function conductorLabels(wire) {
    const middle = wire === 'N' ? 'N' : 'S';
    return { rS: 'R-' + middle, sT: middle + '-T', tR: 'T-R', r: 'R', s: middle, t: 'T' };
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
    const value = toNumber(demand);
    const factor = toNumber(multiplier);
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

  // A site's ledger, read from its documents ({ id, data } each): the energy meter (the
  // first one, with its spec) and the transformers in display order, as the report prints
  // and the review checks them. Entries that are no map count as no equipment.
  function siteEquipment(documents) {
    const docs = (Array.isArray(documents) ? documents : [])
      .filter((doc) => isMap(doc) && isMap(doc.data))
      .map((doc) => ({ id: String(doc.id), data: doc.data }));
    const meter = docs.find((doc) => doc.data.equipmentType === 'energy_meter');
    return {
      energyMeter: meter ? { id: meter.id, spec: isMap(meter.data.spec) ? meter.data.spec : {} } : null,
      transformers: sortTransformers(
        docs.filter((doc) => doc.data.equipmentType === 'transformer').map((doc) => ledgerTransformer(doc.id, doc.data)),
      ),
    };
  }

  // The short label of the transformer at `index` of the printed list: its own short name,
  // else 電① … 電⑫, then 電13 and on.
  function transformerShortLabel(view, index) {
    if (isMap(view) && typeof view.shortName === 'string' && view.shortName !== '') return view.shortName;
    const number = index + 1;
    return '電' + (number <= 12 ? String.fromCodePoint(0x2460 + number - 1) : String(number));
  }

  // Transformers in display order: ascending sortOrder (missing or not a number counts as
  // 0), ties by name in Japanese order. Returns a new list.
  function sortTransformers(transformers) {
    const order = (entry) =>
      isMap(entry) && typeof entry.sortOrder === 'number' && Number.isFinite(entry.sortOrder) ? entry.sortOrder : 0;
    const name = (entry) => (isMap(entry) && typeof entry.name === 'string' ? entry.name : '');
    return (Array.isArray(transformers) ? transformers.slice() : []).sort(
      (a, b) => order(a) - order(b) || japaneseCollator.compare(name(a), name(b)),
    );
  }

  Object.assign(global.InspectionUtils, {
    normalizeContractPowerYearDisplay,
    formatContractPowerConfirmedLabel,
    formatContractPowerConfirmedYm,
    resolveMeterReadingDay,
    resolveContractSources,
    resolveContractSpec,
    DEFAULT_LEAKAGE_LIMIT_MA,
    resolveLeakageLimit,
    normalizeMeterReading,
    meterThisTime,
    meterReadings,
    previousMeterReading,
    monthsBetween,
    meterUsageCheck,
    formatMeterReadingDay,
    formatMeterReadingDate,
    sumTransformerCapacity,
    sortTransformers,
    siteEquipment,
    transformerShortLabel,
    phaseCurrent,
    normalizeHvPanel,
    normalizeTransformerEntry,
    isSinglePhase,
    transformerWire,
    conductorLabels,
    ledgerTransformer,
    demandKw,
    calcTransformerLoadPercent,
  });
})(window);
