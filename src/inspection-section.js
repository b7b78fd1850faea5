/*
 * The section editor: one section of one site's inspection month. The frame (section
 * bar, status line, autosave, the ways of leaving) is shared; each section plugs in its
 * form with a reader (form -> stored data) and a filler (stored data -> form).
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const AUTOSAVE_DELAY_MS = 600;
  const TITLE_SUFFIX = ' - 電気保安管理業務　報告書作成ツール';
  const FORM_IDS = ['datetime-form', 'meter-reading-form', 'hv-panel-form', 'transformer-form', 'points-form', 'notes-form'];

  const params = F.getQueryParams();
  const page = {
    companyId: params.companyId || null,
    siteId: params.siteId || null,
    month: params.month || U.getMonthKey(),
    sectionId: params.section || '',
    returnTo: params.returnTo || '',
    equipmentId: params.equipmentId || '',
    db: null,
    userId: null,
    activeErrorId: null,
    section: null,
    autosave: null,
    form: null,
  };

  const byId = (id) => document.getElementById(id);
  const readNumber = (input) => F.readNumericInputValue(input ? input.value : null);
  const showNumber = (input, value) => { if (input) input.value = F.formatNumericInputValue(value); };
  const isMap = F.isMap;

  // ---- Store access ------------------------------------------------------------------

  function recordRef(monthKey) {
    return F.monthlyInspectionsCollection(page.db, page.userId, page.companyId, page.siteId).doc(monthKey || page.month);
  }

  function readRecord(monthKey) {
    return recordRef(monthKey).get().then((snapshot) => (snapshot.exists ? snapshot.data() : null));
  }

  // The record of the month before, for the copy and load buttons; null (after saying why)
  // when there is none or it cannot be read.
  async function readPreviousMonth() {
    const previousMonth = U.getPreviousMonthKey(page.month);
    const title = U.formatMonthTitle(previousMonth);
    let record;
    try {
      record = await readRecord(previousMonth);
    } catch (error) {
      console.error('前月の記録の読み込みに失敗しました', error);
      return null;
    }
    if (!record) {
      global.alert(title + ' の月次データは見つかりませんでした。');
      return null;
    }
    return { title, record };
  }

  function storedSection(record, storageKey) {
    return record && isMap(record.sections) ? record.sections[storageKey] : undefined;
  }

  function siteRef() {
    return F.sitesCollection(page.db, page.userId, page.companyId).doc(page.siteId);
  }

  // ---- Status line and errors -------------------------------------------------------------

  function setAutosaveStatus(state) {
    const line = byId('autosave-status');
    const texts = { saving: '保存中…', saved: '保存済み', error: '保存に失敗しました' };
    line.textContent = texts[state] || '';
    line.hidden = !texts[state];
    line.classList.toggle('is-error', state === 'error');
  }

  function showError(message) {
    const element = page.activeErrorId ? byId(page.activeErrorId) : null;
    if (!element) return;
    element.textContent = message || '';
    element.hidden = !message;
  }

  // ---- Autosave and leaving ---------------------------------------------------------------
  // One engine per page (FormUtils.createAutosave), made when the section's form opens;
  // the section's reader builds what is stored.

  function saveSection() {
    const data = page.section.read();
    if (data === false) return Promise.resolve(false);
    return U.saveSectionData(page.db, page.userId, page.companyId, page.siteId, page.month, page.sectionId, data)
      .catch((error) => {
        console.error('保存に失敗しました', error);
        throw error;
      });
  }

  // A change made by a control or a tab switch: saved after the usual pause.
  function scheduleAutosave() {
    if (page.autosave) page.autosave.schedule();
  }

  // Changes made by script count as user input for autosave and the unsaved-input guard.
  function dispatchInput(form) {
    form.dispatchEvent(new Event('input', { bubbles: true }));
  }

  function leaveAfterAutosave(navigate) {
    if (!page.autosave) return Promise.resolve(navigate());
    return page.autosave.leave(navigate);
  }

  function go(url) {
    global.location.href = url;
  }

  function menuUrl() {
    return U.menuUrl(page.companyId, page.siteId, page.month);
  }

  function goBack() {
    const target = U.resolveReturnUrl(params, page.companyId, page.siteId, page.month, menuUrl());
    return leaveAfterAutosave(() => go(target));
  }

  function sectionNavUrl(targetId) {
    const url = U.sectionUrl(page.companyId, page.siteId, page.month, targetId);
    return U.returnsToReport(page.returnTo) ? U.appendQueryParam(url, 'returnTo', page.returnTo) : url;
  }

  function submitButtons(form) {
    return Array.from(form.querySelectorAll('button[type="submit"]'));
  }

  function finishSave(target) {
    page.autosave.guard.markClean();
    if (U.returnsToReport(page.returnTo)) {
      go(U.resolveReturnUrl(params, page.companyId, page.siteId, page.month, menuUrl()));
      return;
    }
    const next = U.getNextSectionId(page.sectionId);
    go(target === 'next' && next ? sectionNavUrl(next) : menuUrl());
  }

  function handleSectionNavigateSubmit(event) {
    event.preventDefault();
    const form = event.currentTarget;
    showError('');
    const submitter = event.submitter;
    const target = submitter && submitter.dataset.saveNavigate ? submitter.dataset.saveNavigate : 'menu';
    const buttons = submitButtons(form);
    buttons.forEach((button) => { button.disabled = true; });
    page.autosave.flush().then(() => finishSave(target), (error) => {
      console.error('保存に失敗しました', error);
      showError(F.SAVE_FAILED_MESSAGE);
      buttons.forEach((button) => { button.disabled = false; });
    });
  }

  // ---- The frame around a section's form ------------------------------------------------------

  function hideAllSections() {
    byId('section-placeholder').hidden = true;
    FORM_IDS.forEach((id) => { byId(id).hidden = true; });
  }

  // Opens a section, described as data: its form, error line, cancel button and storage
  // key, and its own functions: `bind` (its controls), `fill` (stored data -> form),
  // `read` (form -> stored data, or false for nothing to store) and an optional `start`.
  // Input is saved only once the form shows the stored data (`record`, the month's record
  // as read at the start), so that an early leave can never overwrite stored data with an
  // empty form.
  async function openSection(section, record) {
    hideAllSections();
    const form = byId(section.formId);
    form.hidden = false;
    page.form = form;
    page.section = section;
    page.activeErrorId = section.errorId;
    page.autosave = F.createAutosave({ form, delayMs: AUTOSAVE_DELAY_MS, save: saveSection, setStatus: setAutosaveStatus });
    byId(section.cancelId).addEventListener('click', goBack);
    form.addEventListener('submit', handleSectionNavigateSubmit);
    section.bind(form);
    await section.fill(storedSection(record, section.storageKey));
    page.autosave.enable();
    if (section.start) section.start();
  }

  function renderSectionNav(record) {
    const nav = byId('inspection-section-nav');
    if (!U.isInputSection(page.sectionId)) {
      nav.hidden = true;
      return;
    }
    const inner = byId('inspection-section-nav-inner');
    const sections = record && isMap(record.sections) ? record.sections : {};
    inner.textContent = '';
    for (const id of U.SECTION_ORDER) {
      const link = document.createElement('a');
      link.className = 'inspection-section-nav-item';
      link.href = sectionNavUrl(id);
      link.append(U.getSectionShortLabel(id));
      const badge = document.createElement('span');
      badge.className = 'inspection-section-nav-badge';
      badge.textContent = '済';
      link.appendChild(badge);
      if (id === page.sectionId) {
        link.classList.add('active');
        link.setAttribute('aria-current', 'page');
      }
      if (U.isSectionSaved(sections, id)) link.classList.add('saved');
      link.addEventListener('click', (event) => {
        event.preventDefault();
        if (id !== page.sectionId) leaveAfterAutosave(() => go(sectionNavUrl(id)));
      });
      inner.appendChild(link);
    }
    nav.hidden = false;
    // A narrow window scrolls the bar sideways: bring the current section to its middle.
    const active = inner.querySelector('.active');
    if (active) {
      const offset = active.getBoundingClientRect().left - inner.getBoundingClientRect().left;
      inner.scrollLeft += offset - (inner.clientWidth - active.offsetWidth) / 2;
    }
  }

  function updateSaveNextLabels() {
    const next = U.getNextSectionId(page.sectionId);
    document.querySelectorAll('button[data-save-navigate="next"]').forEach((button) => {
      button.textContent = next ? '次へ（' + U.getSectionShortLabel(next) + '）' : 'メニューへ';
    });
  }

  // ---- Section: date, time and weather ---------------------------------------------------------

  const datetimeSection = (() => {
    const NUMERIC = [['outdoor-temp', 'outdoorTemp'], ['room-temp', 'roomTemp'], ['humidity', 'humidity']];
    const pad = (value) => String(value).padStart(2, '0');

    function applyLock() {
      const locked = byId('use-meter-current-timestamp').checked;
      ['inspection-date', 'inspection-time', 'inspection-time-hour', 'inspection-time-minute'].forEach((id) => {
        byId(id).disabled = locked;
      });
      byId('inspection-time-stepper').querySelectorAll('button').forEach((button) => { button.disabled = locked; });
    }

    // The stepper's two fields and the time input hold the same time: "" or HH:MM.
    function clampPart(text, max) {
      const digits = String(text).replace(/\D/g, '');
      if (digits === '') return null;
      return Math.min(Number(digits), max);
    }

    // A time is a time only with both hour and minute: a half-entered one is marked on
    // its empty field and not stored.
    function markHalfTime(hour, minute) {
      const half = (hour === null) !== (minute === null);
      const mark = (id, missing) => {
        if (missing) byId(id).setAttribute('aria-invalid', 'true');
        else byId(id).removeAttribute('aria-invalid');
      };
      mark('inspection-time-hour', half && hour === null);
      mark('inspection-time-minute', half && minute === null);
      byId('inspection-time-error').textContent = half ? '時と分の両方を入力してください' : '';
    }

    function showTime(value) {
      const match = /^(\d{1,2}):(\d{2})/.exec(value || '');
      byId('inspection-time').value = match ? pad(match[1]) + ':' + match[2] : '';
      byId('inspection-time-hour').value = match ? pad(match[1]) : '';
      byId('inspection-time-minute').value = match ? match[2] : '';
      markHalfTime(null, null);
    }

    // The time input follows the two stepper fields as they are typed (an hour of 25
    // counts as 23); a field that is left shows its value as stored.
    function syncTime() {
      const hour = clampPart(byId('inspection-time-hour').value, 23);
      const minute = clampPart(byId('inspection-time-minute').value, 59);
      byId('inspection-time').value = hour !== null && minute !== null ? pad(hour) + ':' + pad(minute) : '';
      markHalfTime(hour, minute);
    }

    function normalizeField(input, max) {
      const value = clampPart(input.value, max);
      input.value = value === null ? '' : pad(value);
      syncTime();
    }

    function step(part, delta) {
      const hourInput = byId('inspection-time-hour');
      const minuteInput = byId('inspection-time-minute');
      if (hourInput.value === '' && minuteInput.value === '') {
        const now = new Date();
        showTime(pad(now.getHours()) + ':' + pad(now.getMinutes()));
      } else {
        const hour = clampPart(hourInput.value, 23) || 0;
        const minute = clampPart(minuteInput.value, 59) || 0;
        const next = part === 'hour' ? [(hour + delta + 24) % 24, minute] : [hour, (minute + delta + 60) % 60];
        showTime(pad(next[0]) + ':' + pad(next[1]));
      }
      dispatchInput(page.form);
    }

    function read() {
      const time = byId('inspection-time').value;
      const match = /^(\d{1,2}):(\d{1,2})/.exec(time || '');
      const checked = page.form.querySelector('input[name="weather"]:checked');
      const data = {
        useMeterCurrentTimestamp: byId('use-meter-current-timestamp').checked,
        inspectionDate: byId('inspection-date').value || '',
        inspectionHour: match ? parseInt(match[1], 10) : null,
        inspectionMinute: match ? parseInt(match[2], 10) : null,
        weather: checked ? checked.value : '',
      };
      for (const [id, key] of NUMERIC) data[key] = readNumber(byId(id));
      data.referenceNumber = byId('reference-number').value.trim();
      return data;
    }

    function fill(stored) {
      if (!isMap(stored)) {
        applyLock();
        return;
      }
      byId('use-meter-current-timestamp').checked = stored.useMeterCurrentTimestamp === true;
      byId('inspection-date').value = typeof stored.inspectionDate === 'string' ? stored.inspectionDate : '';
      const hour = clampPart(stored.inspectionHour === null || stored.inspectionHour === undefined ? '' : stored.inspectionHour, 23);
      const minute = clampPart(stored.inspectionMinute === null || stored.inspectionMinute === undefined ? '' : stored.inspectionMinute, 59);
      showTime(hour !== null && minute !== null ? pad(hour) + ':' + pad(minute) : '');
      applyLock();
      page.form.querySelectorAll('input[name="weather"]').forEach((radio) => {
        radio.checked = radio.value === stored.weather;
      });
      for (const [id, key] of NUMERIC) showNumber(byId(id), stored[key]);
      byId('reference-number').value = typeof stored.referenceNumber === 'string' ? stored.referenceNumber : '';
    }

    function bind() {
      byId('use-meter-current-timestamp').addEventListener('change', applyLock);
      [['inspection-time-hour', 23], ['inspection-time-minute', 59]].forEach(([id, max]) => {
        byId(id).addEventListener('input', syncTime);
        byId(id).addEventListener('change', () => normalizeField(byId(id), max));
      });
      byId('inspection-time-stepper').querySelectorAll('button[data-step-part]').forEach((button) => {
        button.addEventListener('click', () => step(button.dataset.stepPart, Number(button.dataset.step)));
      });
    }

    return { formId: 'datetime-form', errorId: 'form-error', cancelId: 'cancel-btn', storageKey: 'datetime', bind, fill, read };
  })();

  // ---- Section: meter reading ------------------------------------------------------------------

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
        global.alert(title + ' の検針データは登録されていません。');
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
      global.alert(title + ' の検針データ（今回）を読み込みました。');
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

  // ---- Section: high-voltage receiving panel -------------------------------------------------------

  const hvPanelSection = (() => {
    const VOLTAGES = [['rS', 'hv-voltage-rs'], ['sT', 'hv-voltage-st'], ['tR', 'hv-voltage-tr']];
    const PHASES = [['r', 'hv-current-r'], ['s', 'hv-current-s'], ['t', 'hv-current-t']];

    function controls() {
      return Array.from(byId('hv-panel-fields').querySelectorAll('input'));
    }

    function applyLock() {
      const locked = byId('hv-not-applicable').checked;
      controls().forEach((control) => { control.disabled = locked; });
    }

    function read() {
      const data = { notApplicable: byId('hv-not-applicable').checked, voltage: {}, current: {} };
      for (const [key, id] of VOLTAGES) data.voltage[key] = readNumber(byId(id));
      for (const [key, id] of PHASES) data.current[key] = { value: readNumber(byId(id)), below: byId(id + '-below').checked };
      data.power = readNumber(byId('hv-power'));
      data.powerFactor = readNumber(byId('hv-power-factor'));
      return data;
    }

    function fill(stored) {
      const data = U.normalizeHvPanel(stored);
      byId('hv-not-applicable').checked = data.notApplicable;
      for (const [key, id] of VOLTAGES) showNumber(byId(id), data.voltage[key]);
      for (const [key, id] of PHASES) {
        showNumber(byId(id), data.current[key].value);
        byId(id + '-below').checked = data.current[key].below;
      }
      showNumber(byId('hv-power'), data.power);
      showNumber(byId('hv-power-factor'), data.powerFactor);
      applyLock();
    }

    function bind() {
      byId('hv-not-applicable').addEventListener('change', applyLock);
    }

    return { formId: 'hv-panel-form', errorId: 'hv-panel-form-error', cancelId: 'hv-panel-cancel-btn', storageKey: 'hvPanel', bind, fill, read };
  })();

  // ---- Section: transformers --------------------------------------------------------------------------

  // One panel of readings per transformer of the ledger, built with DOM calls.
  const transformerPanels = (() => {
    function ratedLabel(ratedAmps) {
      return ratedAmps === null || ratedAmps === undefined || ratedAmps === '' ? '—A' : ratedAmps + 'A';
    }

    function detailParts(transformer) {
      const parts = [];
      if (transformer.phase) parts.push(transformer.phase);
      if (transformer.capacity !== null && transformer.capacity !== undefined && transformer.capacity !== '') {
        parts.push(transformer.capacity + transformer.capacityUnit);
      }
      return parts;
    }

    const displayName = (transformer) => transformer.name || '変圧器';
    const panelTitle = (transformer) => [displayName(transformer), ...detailParts(transformer)].join(' \u00B7 ');
    function tabLabel(transformer) {
      const details = detailParts(transformer);
      return displayName(transformer) + (details.length ? '\n' + details.join(' \u00B7 ') : '');
    }

    function node(tag, className, text) {
      const created = document.createElement(tag);
      if (className) created.className = className;
      if (text !== undefined) created.textContent = text;
      return created;
    }

    function numericInput(field) {
      const control = node('input', 'numeric-input');
      control.type = 'text';
      control.inputMode = 'decimal';
      control.autocomplete = 'off';
      control.dataset.field = field;
      return control;
    }

    // A labelled number field; without a visible label the name goes to assistive technology.
    function numericField(idSuffix, name, label, ariaLabel) {
      const group = node('div', 'form-group');
      const control = numericInput(name);
      control.id = 'transformer-' + idSuffix + '-' + name;
      if (label) {
        const caption = node('label', '', label);
        caption.htmlFor = control.id;
        group.appendChild(caption);
      } else {
        control.setAttribute('aria-label', ariaLabel);
      }
      group.appendChild(control);
      return group;
    }

    // One phase's current with its "以下" (at most) check box.
    function currentRow(phase, labelNode) {
      const control = numericInput('current-' + phase);
      control.setAttribute('aria-label', '電流 ' + phase.toUpperCase());
      const box = node('input');
      box.type = 'checkbox';
      box.dataset.field = 'current-' + phase + '-below';
      const below = node('label', 'checkbox-label');
      below.append(box, '以下');
      const row = node('div', 'current-field-row');
      row.append(labelNode, control, below);
      return row;
    }

    function wireSelector() {
      const select = node('select', 'current-field-label-select');
      select.dataset.field = 'current-s-wire';
      select.setAttribute('aria-label', 'S または N');
      for (const value of ['S', 'N']) {
        const option = node('option', '', value);
        option.value = value;
        select.appendChild(option);
      }
      return select;
    }

    const subheading = (text) => node('h3', 'form-subsection-title', text);

    function voltageRow(transformer) {
      const row = node('div', 'form-row');
      for (const [name, label] of [['voltage-rS', 'R-S'], ['voltage-sT', 'S-T'], ['voltage-tR', 'T-R']]) {
        row.appendChild(numericField(transformer.id, name, label));
      }
      return row;
    }

    function loadRatioLine(transformer) {
      const ratio = node('div', 'transformer-load-ratio');
      ratio.dataset.field = 'load-ratio';
      const label = node('span', '', '負荷電流／定格電流（' + ratedLabel(transformer.ratedAmps) + '）\u3000→\u3000');
      label.dataset.field = 'load-ratio-label';
      const percent = node('span', 'transformer-load-percent', '—');
      percent.dataset.field = 'load-percent';
      ratio.append(label, percent);
      return ratio;
    }

    function temperatureAndLeakage(transformer) {
      const row = node('div', 'form-row');
      for (const [name, heading] of [['temperature', '温度 (℃)'], ['ig', '漏えい電流 (mA)']]) {
        const column = node('div');
        column.append(subheading(heading), numericField(transformer.id, name, '', heading));
        row.appendChild(column);
      }
      return row;
    }

    function nextTransformerButton() {
      const next = node('button', 'btn btn-secondary btn-compact', '次の変圧器へ');
      next.type = 'button';
      next.dataset.action = 'next-transformer';
      const wrap = node('div', 'transformer-next-wrap');
      wrap.appendChild(next);
      return wrap;
    }

    function buildPanel(transformer, isLast) {
      const panel = node('div', 'transformer-tab-panel');
      panel.id = 'transformer-panel-' + transformer.id;
      panel.setAttribute('role', 'tabpanel');
      panel.dataset.equipmentId = transformer.id;
      panel.append(node('h2', 'transformer-panel-title', panelTitle(transformer)), subheading('電圧 (V)'), voltageRow(transformer),
        subheading('電流 (A)'), currentRow('r', node('span', 'current-field-label', 'R')), currentRow('s', wireSelector()),
        currentRow('t', node('span', 'current-field-label', 'T')), loadRatioLine(transformer), temperatureAndLeakage(transformer));
      if (!isLast) panel.appendChild(nextTransformerButton());
      return panel;
    }

    return { build: buildPanel, tabLabel };
  })();

  // A transformer's readings: stored entry <-> its panel, and the load ratio shown in it.
  const transformerReadings = (() => {
    const PHASES = ['r', 's', 't'];
    const VOLTAGES = ['rS', 'sT', 'tR'];

    const emptyEntry = () => U.normalizeTransformerEntry(null);
    const normalize = U.normalizeTransformerEntry;

    const panelOf = (id) => byId('transformer-panel-' + id);
    const field = (panel, name) => panel.querySelector('[data-field="' + name + '"]');

    function read(id) {
      const panel = panelOf(id);
      const entry = emptyEntry();
      if (!panel) return entry;
      for (const key of VOLTAGES) entry.voltage[key] = readNumber(field(panel, 'voltage-' + key));
      for (const phase of PHASES) {
        entry.current[phase].value = readNumber(field(panel, 'current-' + phase));
        entry.current[phase].below = field(panel, 'current-' + phase + '-below').checked;
      }
      const wire = field(panel, 'current-s-wire');
      entry.current.s.wire = wire && wire.value === 'N' ? 'N' : 'S';
      entry.temperature = readNumber(field(panel, 'temperature'));
      entry.ig = readNumber(field(panel, 'ig'));
      return entry;
    }

    function showLoadRatio(id, ratedAmps) {
      const panel = panelOf(id);
      if (!panel) return;
      const percent = U.calcTransformerLoadPercent(read(id).current, ratedAmps);
      field(panel, 'load-percent').textContent = percent === null ? '—' : percent + ' \uFF05';
    }

    function fill(id, stored, ratedAmps) {
      const panel = panelOf(id);
      if (!panel) return;
      const entry = normalize(stored);
      for (const key of VOLTAGES) showNumber(field(panel, 'voltage-' + key), entry.voltage[key]);
      for (const phase of PHASES) {
        showNumber(field(panel, 'current-' + phase), entry.current[phase].value);
        field(panel, 'current-' + phase + '-below').checked = entry.current[phase].below;
      }
      field(panel, 'current-s-wire').value = entry.current.s.wire === 'N' ? 'N' : 'S';
      showNumber(field(panel, 'temperature'), entry.temperature);
      showNumber(field(panel, 'ig'), entry.ig);
      showLoadRatio(id, ratedAmps);
    }

    // The load ratio follows the currents as they are typed.
    function bindLoadRatio(panel, id, ratedAmps) {
      PHASES.forEach((phase) => {
        const control = field(panel, 'current-' + phase);
        control.addEventListener('input', () => showLoadRatio(id, ratedAmps));
        control.addEventListener('change', () => showLoadRatio(id, ratedAmps));
      });
    }

    return { emptyEntry, normalize, read, fill, bindLoadRatio };
  })();

  const transformerSection = (() => {
    const state = { list: [], active: null, cache: {} };

    async function loadSiteTransformers() {
      const snapshot = await siteRef().collection('equipments').get();
      const list = snapshot.docs
        .filter((doc) => doc.data().equipmentType === 'transformer')
        .map((doc) => U.ledgerTransformer(doc.id, doc.data()));
      return U.sortTransformers(list);
    }

    const tabs = () => Array.from(byId('transformer-tabs').children);
    const ratedAmpsOf = (id) => (state.list.find((item) => item.id === id) || {}).ratedAmps;

    // Keeps what the visible panel holds, then shows the chosen transformer.
    function switchTab(id) {
      if (id !== state.active) {
        if (state.active !== null) state.cache[state.active] = transformerReadings.read(state.active);
        scheduleAutosave();
      }
      state.active = id;
      tabs().forEach((tab) => {
        const active = tab.dataset.transformerId === id;
        tab.classList.toggle('active', active);
        tab.setAttribute('aria-selected', active ? 'true' : 'false');
      });
      Array.from(byId('transformer-panels').children).forEach((panel) => {
        panel.classList.toggle('active', panel.dataset.equipmentId === id);
      });
      transformerReadings.fill(id, state.cache[id] || transformerReadings.emptyEntry(), ratedAmpsOf(id));
    }

    function showTransformer(id) {
      switchTab(id);
      const tab = tabs().find((item) => item.dataset.transformerId === id);
      if (tab && typeof tab.scrollIntoView === 'function') tab.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    }

    function showNext() {
      const at = state.list.findIndex((item) => item.id === state.active);
      if (at >= 0 && at + 1 < state.list.length) showTransformer(state.list[at + 1].id);
    }

    function renderTab(transformer, index) {
      const tab = document.createElement('button');
      tab.type = 'button';
      tab.className = 'section-tab' + (index === 0 ? ' active' : '');
      tab.setAttribute('role', 'tab');
      tab.setAttribute('aria-selected', index === 0 ? 'true' : 'false');
      tab.dataset.transformerId = transformer.id;
      tab.textContent = transformerPanels.tabLabel(transformer);
      tab.addEventListener('click', () => switchTab(transformer.id));
      return tab;
    }

    function render() {
      const tabList = byId('transformer-tabs');
      const panels = byId('transformer-panels');
      tabList.textContent = '';
      panels.textContent = '';
      state.list.forEach((transformer, index) => {
        tabList.appendChild(renderTab(transformer, index));
        const panel = transformerPanels.build(transformer, index === state.list.length - 1);
        transformerReadings.bindLoadRatio(panel, transformer.id, transformer.ratedAmps);
        const next = panel.querySelector('[data-action="next-transformer"]');
        if (next) next.addEventListener('click', showNext);
        panels.appendChild(panel);
      });
    }

    function read() {
      if (state.list.length === 0) return false;
      if (state.active !== null) state.cache[state.active] = transformerReadings.read(state.active);
      const entries = {};
      for (const transformer of state.list) entries[transformer.id] = state.cache[transformer.id] || transformerReadings.emptyEntry();
      return { entries };
    }

    function ledgerUrl() {
      return F.versionedPageUrl('equipment-ledger.html?companyId=' + encodeURIComponent(page.companyId)
        + '&siteId=' + encodeURIComponent(page.siteId) + '&type=transformer&returnTo=inspection&section=transformer'
        + '&month=' + encodeURIComponent(page.month));
    }

    function bind() {
      state.active = null;
      const toLedger = () => leaveAfterAutosave(() => go(ledgerUrl()));
      byId('transformer-add-btn').addEventListener('click', toLedger);
      byId('transformer-add-empty-btn').addEventListener('click', toLedger);
    }

    async function fill(stored) {
      state.list = await loadSiteTransformers();
      const none = state.list.length === 0;
      byId('transformer-empty').hidden = !none;
      byId('transformer-content').hidden = none;
      byId('transformer-next-btn').hidden = none;
      const entries = isMap(stored) && isMap(stored.entries) ? stored.entries : {};
      state.cache = {};
      for (const transformer of state.list) {
        if (Object.prototype.hasOwnProperty.call(entries, transformer.id)) {
          state.cache[transformer.id] = transformerReadings.normalize(entries[transformer.id]);
        }
      }
      if (!none) render();
    }

    // The first switch schedules a save, which stores the section once even when nothing
    // is typed.
    function start() {
      if (state.list.length === 0) return;
      showTransformer(state.list.some((item) => item.id === page.equipmentId) ? page.equipmentId : state.list[0].id);
    }

    return { formId: 'transformer-form', errorId: 'transformer-form-error', cancelId: 'transformer-cancel-btn', storageKey: 'transformer', bind, fill, read, start };
  })();

  // ---- Section: inspection points ------------------------------------------------------------------

  const pointsSection = (() => {
    function optionsInto(select) {
      const empty = document.createElement('option');
      empty.value = '';
      empty.textContent = '選択してください';
      select.appendChild(empty);
      for (const mark of U.INSPECTION_POINT_OPTIONS) {
        const option = document.createElement('option');
        option.value = mark;
        option.textContent = mark;
        select.appendChild(option);
      }
    }

    function buildList() {
      const list = byId('points-list');
      list.textContent = '';
      for (const group of U.INSPECTION_POINT_GROUPS) {
        const title = document.createElement('div');
        title.className = 'points-category-title';
        title.textContent = group.label;
        list.appendChild(title);
        for (const item of group.items) {
          const row = document.createElement('div');
          row.className = 'points-row';
          const label = document.createElement('label');
          label.className = 'points-label';
          label.htmlFor = 'point-' + item.id;
          label.textContent = item.label;
          const select = document.createElement('select');
          select.className = 'points-select';
          select.id = 'point-' + item.id;
          select.dataset.pointId = item.id;
          optionsInto(select);
          row.append(label, select);
          list.appendChild(row);
        }
      }
      const bulk = byId('points-bulk-value');
      bulk.textContent = '';
      optionsInto(bulk);
    }

    const selectors = () => Array.from(byId('points-list').querySelectorAll('select[data-point-id]'));

    function read() {
      const items = {};
      for (const select of selectors()) items[select.dataset.pointId] = select.value || '';
      return { items };
    }

    function fillItems(items) {
      const marks = U.normalizePointsItems(items);
      for (const select of selectors()) {
        const mark = marks[select.dataset.pointId];
        select.value = U.INSPECTION_POINT_OPTIONS.includes(mark) ? mark : '';
      }
    }

    function bulkApply() {
      const value = byId('points-bulk-value').value;
      if (!value) {
        global.alert('一括入力する値を選択してください。');
        return;
      }
      selectors().forEach((select) => { select.value = value; });
      dispatchInput(page.form);
    }

    async function copyPrevious() {
      const previous = await readPreviousMonth();
      if (!previous) return;
      const { title, record } = previous;
      const stored = storedSection(record, 'points');
      const items = U.normalizePointsItems(isMap(stored) ? stored.items : null);
      if (!Object.values(items).some((mark) => typeof mark === 'string' && mark !== '')) {
        global.alert(title + ' の点検箇所データは登録されていません。');
        return;
      }
      fillItems(items);
      dispatchInput(page.form);
      scheduleAutosave();
      global.alert(title + ' の点検箇所データをコピーしました。');
    }

    function bind() {
      buildList();
      byId('copy-prev-points-btn').addEventListener('click', copyPrevious);
      byId('points-bulk-apply-btn').addEventListener('click', bulkApply);
    }

    function fill(stored) {
      if (isMap(stored)) fillItems(stored.items);
    }

    return { formId: 'points-form', errorId: 'points-form-error', cancelId: 'points-cancel-btn', storageKey: 'points', bind, fill, read };
  })();

  // ---- Section: notes -----------------------------------------------------------------------------------

  const notesSection = (() => {
    function read() {
      return { body: byId('notes-body').value };
    }

    async function copyPrevious() {
      const previous = await readPreviousMonth();
      if (!previous) return;
      const { title, record } = previous;
      const stored = storedSection(record, 'notes');
      const body = isMap(stored) && stored.body !== null && stored.body !== undefined ? String(stored.body) : '';
      if (body.trim() === '') {
        global.alert(title + ' の記事データは登録されていません。');
        return;
      }
      const area = byId('notes-body');
      if (area.value.trim() !== '' && !global.confirm('入力中の記事を前回の内容で置き換えます。よろしいですか？')) return;
      area.value = body;
      dispatchInput(page.form);
      scheduleAutosave();
      global.alert(title + ' の記事データをコピーしました。');
    }

    function bind() {
      byId('copy-prev-notes-btn').addEventListener('click', copyPrevious);
    }

    function fill(stored) {
      byId('notes-body').value = isMap(stored) && stored.body !== null && stored.body !== undefined ? String(stored.body) : '';
    }

    return { formId: 'notes-form', errorId: 'notes-form-error', cancelId: 'notes-cancel-btn', storageKey: 'notes', bind, fill, read };
  })();

  const SECTION_FORMS = {
    datetime: datetimeSection,
    'meter-reading': meterSection,
    'hv-panel': hvPanelSection,
    transformer: transformerSection,
    points: pointsSection,
    notes: notesSection,
  };

  // ---- Start-up --------------------------------------------------------------------------------------------

  async function load() {
    const title = Object.prototype.hasOwnProperty.call(U.SECTIONS, page.sectionId) ? U.SECTIONS[page.sectionId] : null;
    if (!title || !page.companyId || !page.siteId) {
      go(U.listUrl(page.month));
      return;
    }
    // A month that is no month key names no record: the list opens, nothing is written.
    if (!U.isMonthKey(page.month)) {
      go(U.listUrl());
      return;
    }
    // The site and the month's record are read together (the past records have no bar and
    // read their own months).
    // The editor names the site for a missing company as well.
    const [context, record] = await Promise.all([
      F.loadSiteContext(page.db, page.userId, page.companyId, page.siteId).catch(F.onMissingRecord(() => {
        global.alert('事業場が見つかりません。');
        goBack();
      })),
      U.isInputSection(page.sectionId) ? readRecord() : null,
    ]);
    if (!context) return;
    // Marking the month touches its status only, so the form may fill in the meantime.
    const marking = U.markInProgress(page.db, page.userId, page.companyId, page.siteId, page.month);
    const companyName = context.company.name || '';
    const siteName = context.site.name || '';
    byId('page-title').textContent = title;
    document.title = title + TITLE_SUFFIX;
    byId('context-label').textContent = U.formatMonthTitle(page.month) + ' / ' + companyName + ' ' + siteName;
    renderSectionNav(record);
    updateSaveNextLabels();
    if (SECTION_FORMS[page.sectionId]) {
      await Promise.all([marking, openSection(SECTION_FORMS[page.sectionId], record)]);
      return;
    }
    await marking;
    if (page.sectionId === 'history') {
      hideAllSections();
      const { db, userId, companyId, siteId, month } = page;
      await global.PastRecordsView.open({ db, userId, companyId, siteId, month, site: context.site, container: byId('past-records'), onBack: goBack });
    } else {
      hideAllSections();
      byId('section-placeholder').hidden = false;
    }
  }

  function bind() {
    byId('back-link').addEventListener('click', (event) => {
      event.preventDefault();
      goBack();
    });
    if (page.sectionId === 'history') global.PastRecordsView.prepare();
  }

  F.startPage({ page, bind, load, errorMessage: '点検項目の読み込みに失敗しました' });
})(window);
