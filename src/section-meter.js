/*
 * A section of the section editor: the meter reading: this time's and the previous time's values, and the month's usage.
 * Registers its factory in `InspectionSections`; the frame (inspection-section.js) calls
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

      function normalize(stored) {
        if (!isMap(stored)) return { thisTime: emptyEntry(), previousTime: emptyEntry() };
        if ('thisTime' in stored || 'previousTime' in stored) {
          return {
            thisTime: isMap(stored.thisTime) ? stored.thisTime : emptyEntry(),
            previousTime: isMap(stored.previousTime) ? stored.previousTime : emptyEntry(),
          };
        }
        // The older flat form: confirmed and current at the top stand for this time.
        return {
          thisTime: {
            confirmed: isMap(stored.confirmed) ? stored.confirmed : {},
            current: isMap(stored.current) ? stored.current : {},
            readingMonth: null,
            currentTimestamp: null,
          },
          previousTime: emptyEntry(),
        };
      }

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
        byId('this-current-timestamp-date').value = clock
          ? String(clock.year).padStart(4, '0') + '-' + String(clock.month).padStart(2, '0') + '-' + String(clock.day).padStart(2, '0')
          : '';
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
        return ['confirmed', 'current'].some((group) => isMap(entry[group])
          && FIELD_IDS.some(([key]) => entry[group][key] !== null && entry[group][key] !== undefined && entry[group][key] !== ''));
      }

      return { emptyEntry, isEntryTab, normalize, read, fill, showClock, hasAnyValue };
    })();

    const meterSection = (() => {
      const meter = { activeTab: 'thisTime', cache: {}, multiplier: null, confirmedDay: null };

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
        byId('diff-daily-energy-note').textContent = usage.note;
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
        if (meterInputs.isEntryTab(tab)) meterInputs.fill(tab, meter.cache[tab], meter.confirmedDay);
        else showDifference();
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
        return { multiplier: Number.isFinite(multiplier) ? multiplier : null, confirmedDay: U.resolveMeterReadingDay(spec) };
      }

      async function loadPreviousMonth() {
        const previous = await readPreviousMonth();
        if (!previous) return;
        const { title, record } = previous;
        const source = meterInputs.normalize(storedSection(record, 'meterReading')).thisTime;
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
        form.querySelectorAll('[data-meter-tab]').forEach((button) => {
          button.addEventListener('click', () => switchTab(button.dataset.meterTab));
        });
        F.bindTabList(form.querySelector('.section-tabs'));
        byId('this-current-timestamp-btn').addEventListener('click', fillCurrentTime);
        byId('load-prev-month-btn').addEventListener('click', loadPreviousMonth);
      }

      async function fill(stored) {
        const info = await loadEnergyMeterInfo();
        meter.multiplier = info.multiplier;
        meter.confirmedDay = info.confirmedDay;
        meter.cache = meterInputs.normalize(stored);
        switchTab('thisTime');
      }

      return { formId: 'meter-reading-form', errorId: 'meter-form-error', cancelId: 'meter-cancel-btn', storageKey: 'meterReading', bind, fill, read };
    })();

    return meterSection;
  }

  global.InspectionSections = Object.assign(global.InspectionSections || {}, { 'meter-reading': create });
})(window);
