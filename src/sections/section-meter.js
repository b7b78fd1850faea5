/*
 * A section of the section editor: the meter reading: this time's and the previous time's values, and the month's usage.
 * Registers its factory in `InspectionSections`; the frame (section-frame.js, started by inspection-section.js) calls
 * it with its services and opens what it returns.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;

  function create(frame) {
    const { page, byId, isMap, readNumber, showNumber, dispatchInput, scheduleAutosave, readPreviousMonth, storedSection, siteRef } = frame;

    // The meter reading's stored shape and its inputs: this time and previous time, each with
    // confirmed and current values; this time also with the reading month and clock.
    const meterInputs = (() => {
      const FIELD_IDS = [
        ['energy', 'energy'],
        ['activePowerP1', 'active-power'],
        ['reactivePowerP2', 'reactive-power'],
        ['demand', 'demand'],
        ['powerFactor', 'power-factor'],
      ];
      const TAB_PREFIX = { thisTime: 'this', previousTime: 'prev' };

      const emptyEntry = () => ({ confirmed: {}, current: {}, readingMonth: null, currentTimestamp: null });
      const input = (tab, group, suffix) => byId(TAB_PREFIX[tab] + '-' + group + '-' + suffix);
      const isEntryTab = (tab) => Boolean(TAB_PREFIX[tab]);

      const normalize = (stored) => U.normalizeMeterReading(stored, emptyEntry);

      function readGroup(tab, group) {
        const values = {};
        for (const [key, suffix] of FIELD_IDS) values[key] = readNumber(input(tab, group, suffix));
        return values;
      }

      function readClock() {
        const date = byId('this-current-timestamp-date').value;
        const parts = date ? date.split('-') : [];
        if (parts.length !== 3) return null;
        const asInteger = (text) => (String(text).trim() === '' ? 0 : Number(text));
        const hour = asInteger(byId('this-current-timestamp-hour').value);
        const minute = asInteger(byId('this-current-timestamp-minute').value);
        if (!Number.isInteger(hour) || !Number.isInteger(minute)) return null;
        return { year: parseInt(parts[0], 10), month: parseInt(parts[1], 10), day: parseInt(parts[2], 10), hour, minute };
      }

      function read(tab) {
        const entry = { confirmed: readGroup(tab, 'confirmed'), current: readGroup(tab, 'current') };
        if (tab === 'thisTime') {
          const monthText = byId('this-reading-month').value;
          const month = monthText.trim() === '' ? NaN : Number(monthText);
          entry.readingMonth = Number.isFinite(month) ? month : null;
          entry.currentTimestamp = readClock();
        }
        return entry;
      }

      function showClock(clock) {
        F.setDateValue(
          byId('this-current-timestamp-date'),
          clock
            ? String(clock.year).padStart(4, '0') + '-' + String(clock.month).padStart(2, '0') + '-' + String(clock.day).padStart(2, '0')
            : '',
        );
        byId('this-current-timestamp-hour').value = clock ? String(Number(clock.hour)) : '';
        byId('this-current-timestamp-minute').value = clock ? String(Number(clock.minute)) : '';
      }

      function fill(tab, entry, confirmedDay) {
        const source = isMap(entry) ? entry : emptyEntry();
        for (const group of ['confirmed', 'current']) {
          const values = isMap(source[group]) ? source[group] : {};
          for (const [key, suffix] of FIELD_IDS) showNumber(input(tab, group, suffix), values[key]);
        }
        if (tab !== 'thisTime') return;
        const month = source.readingMonth;
        byId('this-reading-month').value = month === null || month === undefined ? '' : String(month);
        byId('this-reading-day-display').textContent = U.formatMeterReadingDay(confirmedDay);
        showClock(U.normalizeTimestamp(source.currentTimestamp));
      }

      function hasAnyValue(entry) {
        return ['confirmed', 'current'].some(
          (group) =>
            isMap(entry[group]) &&
            FIELD_IDS.some(([key]) => entry[group][key] !== null && entry[group][key] !== undefined && entry[group][key] !== ''),
        );
      }

      function eachInput(tab, visit) {
        for (const group of ['confirmed', 'current']) {
          for (const [key, suffix] of FIELD_IDS) visit(input(tab, group, suffix), group, key);
        }
      }

      return { emptyEntry, isEntryTab, normalize, read, fill, showClock, hasAnyValue, eachInput };
    })();

    // The reading a month's 前回 starts from (U.previousMeterReading of the site's earlier
    // months), put into 前回 when that holds nothing yet, and shown there with the month
    // it comes from, each field that still holds it marked.
    const previousReading = (() => {
      const state = { source: null };

      // The earlier months' records and whether this month is completed; a store that
      // cannot be read leaves 前回 as stored.
      async function load() {
        try {
          const snapshot = await siteRef().collection('monthlyInspections').get();
          const records = snapshot.docs.map((doc) => ({ month: doc.id, data: doc.data() }));
          const own = records.find((record) => record.month === page.month);
          state.source = U.previousMeterReading(page.month, records);
          return { thisCompleted: Boolean(own) && U.getStatus(own.data) === U.STATUS.COMPLETED };
        } catch (error) {
          console.error('前回の検針値を読み込めませんでした', error);
          state.source = null;
          return { thisCompleted: false };
        }
      }

      // Puts the carried readings into the cache's previous time when that holds none; a
      // completed month keeps its record as it was printed. True when it did.
      function carryInto(cache, thisCompleted) {
        const source = state.source;
        if (!source || !source.completed || thisCompleted || U.meterReadings(cache.previousTime).hasReadings) return false;
        cache.previousTime = { confirmed: { ...source.entry.confirmed }, current: { ...source.entry.current } };
        return true;
      }

      const sourceValue = (group, key) => {
        const value = state.source ? state.source.entry[group][key] : null;
        return value === null || value === undefined ? '' : String(value).trim();
      };

      // The month the previous energy shown is from, when it is the carried one.
      function energyMonth(previousEnergy) {
        const value = previousEnergy === null || previousEnergy === undefined ? '' : String(previousEnergy).trim();
        return state.source && value !== '' && value === sourceValue('confirmed', 'energy') ? state.source.month : null;
      }

      function noteText(carried, typed) {
        const source = state.source;
        if (!source) return typed ? '' : '前回の点検の検針値がありません。前回の値を入力してください。';
        const title = U.formatMonthTitle(source.month);
        const unfinished = source.completed ? '' : 'この月の点検はまだ完了していません。';
        let whole = 0;
        meterInputs.eachInput('previousTime', (input, group, key) => {
          if (sourceValue(group, key) !== '') whole += 1;
        });
        if (carried && carried === typed && carried === whole)
          return title + 'の点検の値を前回として読み込みました（色の付いた欄）。書き換えることもできます。' + unfinished;
        if (carried) return title + 'の点検の値を読み込み、一部を書き換えています（色の付いた欄が読み込んだ値です）。' + unfinished;
        if (typed || source.completed) return '';
        const button = source.month === U.getPreviousMonthKey(page.month) ? '「前回の月次データを読み込む」で読み込めます。' : '';
        return title + 'の点検がまだ完了していないため、前回の値は読み込んでいません。' + button;
      }

      // Marks the 前回 fields that hold the carried value and says where they come from.
      function show() {
        let carried = 0;
        let typed = 0;
        meterInputs.eachInput('previousTime', (input, group, key) => {
          const value = input.value.trim();
          const same = value !== '' && value === sourceValue(group, key);
          input.classList.toggle('is-carried', same);
          if (same) carried += 1;
          if (value !== '') typed += 1;
        });
        byId('prev-source-note').textContent = noteText(carried, typed);
      }

      return { load, carryInto, energyMonth, show };
    })();

    // An impossible difference (U.meterUsageCheck) said where the energies are typed: under
    // both confirmed energies and on the 差分 tab, while they are typed.
    const usageCheck = (() => {
      const WARNING_IDS = { thisTime: 'this-energy-warning', previousTime: 'prev-energy-warning' };
      const shown = (usage) => usage.toLocaleString('ja-JP');

      // The warning as each place says it: under this time's energy, under the previous
      // one, on the 差分 tab.
      function messages(check, texts) {
        const difference = check.usage === null ? '' : '（差分 ' + shown(check.usage) + ' kWh）';
        const advice = '入力の誤りか、メーターの交換がないか確認してください。';
        if (check.backwards) {
          return {
            thisTime: '前回の電力量 ' + texts.previous + ' より小さい値です' + difference + '。' + advice,
            previousTime: '今回の電力量 ' + texts.this + ' より大きい値です' + difference + '。' + advice,
            difference: '今回の電力量が前回より小さくなっています。' + advice,
          };
        }
        if (check.tooLarge) {
          const text =
            '差分 ' +
            shown(check.usage) +
            ' kWh は、' +
            shown(check.powerKw) +
            ' kW で ' +
            check.days +
            ' 日間使い続けた ' +
            shown(check.limitKwh) +
            ' kWh を超えています。入力の誤りがないか確認してください。';
          return { thisTime: text, previousTime: text, difference: text };
        }
        return { thisTime: '', previousTime: '', difference: '' };
      }

      // `entries` are this time's and the previous time's readings as the form holds them now.
      function show(entries, meter) {
        const thisEnergy = entries.thisTime.confirmed.energy;
        const previousEnergy = entries.previousTime.confirmed.energy;
        const sourceMonth = previousReading.energyMonth(previousEnergy);
        const powersKw = [
          meter.contractPower,
          meter.contractEquipmentPowerKw,
          U.demandKw(entries.thisTime.confirmed.demand, meter.multiplier),
        ];
        const check = U.meterUsageCheck({
          thisEnergy,
          previousEnergy,
          multiplier: meter.multiplier,
          powersKw,
          months: sourceMonth ? U.monthsBetween(sourceMonth, page.month) : 1,
        });
        const texts = messages(check, { this: String(thisEnergy).trim(), previous: String(previousEnergy).trim() });
        for (const [tab, id] of Object.entries(WARNING_IDS)) {
          byId(id).textContent = texts[tab];
          const input = byId((tab === 'thisTime' ? 'this' : 'prev') + '-confirmed-energy');
          if (texts[tab]) input.setAttribute('aria-invalid', 'true');
          else input.removeAttribute('aria-invalid');
        }
        byId('diff-daily-energy-warning').textContent = texts.difference;
        byId('diff-daily-energy-value').classList.toggle('is-impossible', texts.difference !== '');
        return { sourceMonth };
      }

      return { show };
    })();

    const meterSection = (() => {
      const meter = {
        activeTab: 'thisTime',
        cache: {},
        multiplier: null,
        confirmedDay: null,
        contractPower: null,
        contractEquipmentPowerKw: null,
        carried: false,
      };

      function computeDailyEnergyUsage() {
        const confirmedEnergy = (entry) => (entry && isMap(entry.confirmed) ? entry.confirmed.energy : null);
        const thisText = confirmedEnergy(meter.cache.thisTime);
        const prevText = confirmedEnergy(meter.cache.previousTime);
        const thisEnergy = F.numericInputToNumber(thisText);
        const prevEnergy = F.numericInputToNumber(prevText);
        if (thisEnergy === null || prevEnergy === null) {
          return { value: null, note: '今回・前回の確定(検針)値「電力量」を入力してください。' };
        }
        if (meter.multiplier === null) {
          return { value: null, note: '乗率が未設定です。事業場の電力契約情報等で設定してください。' };
        }
        return {
          value: Math.floor((thisEnergy - prevEnergy) * meter.multiplier),
          note: '（今回 ' + thisText + ' \u2212 前回 ' + prevText + '）\u00D7 乗率 ' + String(meter.multiplier),
        };
      }

      function showDifference() {
        const usage = computeDailyEnergyUsage();
        byId('diff-daily-energy-value').textContent = usage.value === null ? '—' : usage.value + ' kWh';
        const { sourceMonth } = usageCheck.show(formEntries(), meter);
        const months = sourceMonth ? U.monthsBetween(sourceMonth, page.month) : 1;
        // A 前回 of a site inspected every other month makes the usage that of the months between.
        byId('diff-daily-energy-note').textContent =
          usage.note +
          (usage.value !== null && months > 1
            ? '　前回は' + U.formatMonthTitle(sourceMonth) + 'の値です（' + months + 'か月分の使用量）。'
            : '');
      }

      // This time's and the previous time's readings as the form holds them now: the tab
      // shown as typed, the others as kept.
      function formEntries() {
        const entry = (tab) => U.meterReadings(meter.activeTab === tab ? meterInputs.read(tab) : meter.cache[tab]);
        return { thisTime: entry('thisTime'), previousTime: entry('previousTime') };
      }

      // What follows the values as they are typed: the marks of the carried 前回 and the
      // check of the difference.
      function showReadingChecks() {
        if (meter.activeTab === 'previousTime') previousReading.show();
        if (meterInputs.isEntryTab(meter.activeTab)) usageCheck.show(formEntries(), meter);
      }

      // Keeps what the visible tab holds, then shows the chosen one.
      function switchTab(tab) {
        if (tab !== meter.activeTab) {
          if (meterInputs.isEntryTab(meter.activeTab)) meter.cache[meter.activeTab] = meterInputs.read(meter.activeTab);
          scheduleAutosave();
        }
        meter.activeTab = tab;
        page.form.querySelectorAll('[data-meter-tab]').forEach((button) => {
          const active = button.dataset.meterTab === tab;
          button.classList.toggle('active', active);
          button.setAttribute('aria-selected', active ? 'true' : 'false');
        });
        page.form.querySelectorAll('.meter-tab-panel').forEach((panel) => {
          panel.classList.toggle('active', panel.id === 'meter-tab-' + tab);
        });
        if (meterInputs.isEntryTab(tab)) {
          meterInputs.fill(tab, meter.cache[tab], meter.confirmedDay);
          showReadingChecks();
        } else {
          showDifference();
        }
      }

      function read() {
        if (meterInputs.isEntryTab(meter.activeTab)) meter.cache[meter.activeTab] = meterInputs.read(meter.activeTab);
        return {
          thisTime: meter.cache.thisTime || meterInputs.emptyEntry(),
          previousTime: meter.cache.previousTime || meterInputs.emptyEntry(),
          difference: { dailyEnergyUsage: computeDailyEnergyUsage().value },
        };
      }

      async function loadEnergyMeterInfo() {
        const [site, equipments] = await Promise.all([siteRef().get(), siteRef().collection('equipments').get()]);
        const meterDoc = equipments.docs.find((doc) => doc.data().equipmentType === 'energy_meter');
        const meterSpec = meterDoc ? (isMap(meterDoc.data().spec) ? meterDoc.data().spec : {}) : null;
        const spec = U.resolveContractSpec(site.exists ? site.data() : null, meterSpec);
        const multiplier = spec.multiplier === null || spec.multiplier === '' ? NaN : Number(spec.multiplier);
        return {
          multiplier: Number.isFinite(multiplier) ? multiplier : null,
          confirmedDay: U.resolveMeterReadingDay(spec),
          contractPower: spec.contractPower,
          contractEquipmentPowerKw: spec.contractEquipmentPowerKw,
        };
      }

      async function loadPreviousMonth() {
        const previous = await readPreviousMonth();
        if (!previous) return;
        const { title, record } = previous;
        const source = meterInputs.normalize(storedSection(record)).thisTime;
        if (!meterInputs.hasAnyValue(source)) {
          await global.AppDialog.alert(title + ' の検針データは登録されていません。');
          return;
        }
        meter.cache.previousTime = {
          confirmed: isMap(source.confirmed) ? { ...source.confirmed } : {},
          current: isMap(source.current) ? { ...source.current } : {},
        };
        // Switching keeps what the visible tab holds and fills all ten previous-time inputs.
        switchTab('previousTime');
        meterInputs.fill('previousTime', meter.cache.previousTime, meter.confirmedDay);
        scheduleAutosave();
        await global.AppDialog.alert(title + ' の検針データ（今回）を読み込みました。');
      }

      function fillCurrentTime() {
        meterInputs.showClock(U.createCurrentTimestamp());
        dispatchInput(page.form);
      }

      function bind(form) {
        meter.activeTab = 'thisTime';
        // The tab shown keeps what is typed in it: only another tab is switched to.
        form.querySelectorAll('[data-meter-tab]').forEach((button) => {
          button.addEventListener('click', () => {
            if (button.dataset.meterTab !== meter.activeTab) switchTab(button.dataset.meterTab);
          });
        });
        F.bindTabList(form.querySelector('.section-tabs'));
        byId('this-current-timestamp-btn').addEventListener('click', fillCurrentTime);
        byId('load-prev-month-btn').addEventListener('click', loadPreviousMonth);
        form.addEventListener('input', showReadingChecks);
      }

      async function fill(stored) {
        const [info, history] = await Promise.all([loadEnergyMeterInfo(), previousReading.load()]);
        Object.assign(meter, info);
        meter.cache = meterInputs.normalize(stored);
        meter.carried = previousReading.carryInto(meter.cache, history.thisCompleted);
        // The 前回 tab's marks are ready before it is first shown.
        meterInputs.fill('previousTime', meter.cache.previousTime, meter.confirmedDay);
        previousReading.show();
        switchTab('thisTime');
      }

      // Carried readings are stored as if loaded by hand, so that the report prints the
      // month's usage the section shows.
      function start() {
        if (meter.carried) scheduleAutosave();
      }

      return { formId: 'meter-reading-form', errorId: 'meter-form-error', cancelId: 'meter-cancel-btn', bind, fill, read, start };
    })();

    return meterSection;
  }

  global.InspectionSections = Object.assign(global.InspectionSections || {}, { 'meter-reading': create });
})(window);
