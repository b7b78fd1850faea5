/*
 * The site form: basic information with the contacts editor, the inspection schedule
 * and the power contract. It saves itself 600 ms after the last change and once more on
 * leaving; the first save with a name creates the site.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const AUTOSAVE_DELAY_MS = 600;
  const YEAR_MODES = {
    western: { min: 2019, max: 2099, placeholder: '例：2026', toShown: (year) => year, toStored: (shown) => shown },
    reiwa: { min: 1, max: 50, placeholder: '例：8', toShown: (year) => U.toReiwaYear(year), toStored: (shown) => U.fromReiwaYear(shown) },
  };
  const TEXT_FIELDS = [
    ['name', 'site-name'],
    ['postalCode', 'site-postal-code'],
    ['addressPrefectureCity', 'site-address-prefecture-city'],
    ['addressStreet', 'site-address-street'],
    ['addressBuilding', 'site-address-building'],
    ['phone', 'site-phone'],
    ['fax', 'site-fax'],
    ['powerCompany', 'site-power-company'],
    ['powerCompanyBranch', 'site-power-branch'],
    ['contractType', 'site-contract-type'],
    ['customerNumber', 'site-customer-number'],
    ['meterNumber', 'site-meter-number'],
    ['poleNumber', 'site-pole-number'],
  ];
  const NUMBER_FIELDS = [
    ['multiplier', 'site-multiplier'],
    ['contractPower', 'site-contract-power'],
    ['contractEquipmentPowerKw', 'site-contract-equipment-power'],
  ];
  // The contract fields the form edits, each with its inputs and the line that says when
  // the value that prints is the energy meter's (an older meter keeps them in its spec).
  // Saving writes them to the site and takes them out of the meter, so that what the form
  // shows, changed or cleared, is what prints.
  const CONTRACT_INPUTS = [
    { fields: ['powerCompanyConfirmedDay', 'powerCompanyConfirmedDate'], inputs: ['site-confirmed-day'], note: 'site-confirmed-day-meter' },
    { fields: ['multiplier'], inputs: ['site-multiplier'], note: 'site-multiplier-meter' },
    { fields: ['contractPower'], inputs: ['site-contract-power'], note: 'site-contract-power-meter' },
    {
      fields: ['contractPowerConfirmedYear', 'contractPowerConfirmedMonth', 'contractPowerYearDisplay'],
      inputs: ['site-contract-power-year', 'site-contract-power-month', 'site-contract-power-year-display'],
      note: 'site-contract-power-date-meter',
    },
    { fields: ['contractEquipmentPowerKw'], inputs: ['site-contract-equipment-power'], note: 'site-contract-equipment-power-meter' },
  ];
  const METER_VALUE_PREFIX = '電力量計の値: ';
  // Digits (also fullwidth), hyphens and blanks: what a Japanese postal code is typed with.
  const POSTAL_CODE_CHARACTERS = /^[0-9０-９\-－‐ー−\s]*$/;

  const params = F.getQueryParams();
  const page = {
    companyId: params.companyId || null,
    siteId: params.siteId || null,
    companyName: '',
    yearMode: 'western',
    db: null,
    userId: null,
    autosave: null,
    // The site's energy meter ({ id, spec }), while its spec holds contract values the
    // form has not yet taken over; else null.
    meter: null,
  };
  const byId = F.byId;
  const isMap = F.isMap;
  const text = (value) => (value === null || value === undefined ? '' : String(value));

  // ---- Status and errors --------------------------------------------------------------

  function setAutosaveStatus(state) {
    const line = byId('autosave-status');
    const texts = {
      saving: '保存中…',
      saved: '保存済み',
      error: '保存に失敗しました',
      'need-name': '事業場名を入力すると自動保存されます',
    };
    // The line keeps its place when empty, so the buttons below never move under the pointer.
    line.textContent = texts[state] || '';
    line.classList.toggle('is-error', state === 'error');
  }

  // The form's error line. An autosave's message is not scrolled to: the field it names
  // is marked where the user types, and scrolling would pull that field away from them.
  function showError(message, { reveal = false } = {}) {
    F.showFormError(byId('form-error'), message, { reveal });
  }

  // A field whose value stops the save is marked, with its message right under it
  // (the element named "<field id>-error"); an empty message removes the mark.
  function markField(id, message) {
    const input = byId(id);
    if (message) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
    byId(id + '-error').textContent = message;
  }

  // The contacts editor (site-contacts-editor.js).
  const contacts = global.SiteContactsEditor;

  // ---- Contract year display ---------------------------------------------------------------

  function applyYearMode(mode) {
    page.yearMode = U.normalizeContractPowerYearDisplay(mode);
    const settings = YEAR_MODES[page.yearMode];
    const input = byId('site-contract-power-year');
    input.min = String(settings.min);
    input.max = String(settings.max);
    input.placeholder = settings.placeholder;
    byId('site-contract-power-era-label').hidden = page.yearMode !== 'reiwa';
    byId('site-contract-power-year-display').value = page.yearMode;
  }

  // The stored (Western) year of the year input under the current mode, or null.
  function readYear() {
    const input = byId('site-contract-power-year');
    if (input.value === '') return null;
    const shown = Number(input.value);
    const settings = YEAR_MODES[page.yearMode];
    return Number.isFinite(shown) && shown >= settings.min && shown <= settings.max ? settings.toStored(shown) : null;
  }

  function showYear(year) {
    byId('site-contract-power-year').value =
      year === null || year === undefined || year === '' ? '' : String(YEAR_MODES[page.yearMode].toShown(Number(year)));
  }

  function onYearDisplayModeChange() {
    const year = readYear();
    applyYearMode(byId('site-contract-power-year-display').value);
    showYear(year);
    unmarkCorrectedFields();
    page.autosave.input();
  }

  // ---- Reading and filling --------------------------------------------------------------------

  // Text the input holds but that gives no number (a number input reports it as badInput).
  function holdsText(input) {
    return input.value !== '' || (input.validity && input.validity.badInput);
  }

  function readDay() {
    const input = byId('site-confirmed-day');
    if (input.value === '') return null;
    const day = Math.trunc(Number(input.value));
    return Number.isFinite(day) && day >= 1 && day <= 31 ? day : null;
  }

  function readNumber(id) {
    const input = byId(id);
    if (input.value === '') return null;
    const value = Number(input.value);
    return Number.isFinite(value) ? value : null;
  }

  // The management value as numeric text, or null: empty, or no positive number.
  function readLeakageLimit() {
    const value = F.readNumericInputValue(byId('site-leakage-limit').value);
    return value !== null && Number(value) > 0 ? value : null;
  }

  function readSelectedInteger(id) {
    const value = byId(id).value;
    return value === '' ? null : parseInt(value, 10);
  }

  function readFormData() {
    const data = {};
    for (const [key, id] of TEXT_FIELDS) data[key] = byId(id).value.trim();
    data.inspectionInterval = byId('site-inspection-interval').value || null;
    data.monthlyInspectionMonths = Array.from(document.querySelectorAll('input[name="site-monthly-month"]:checked'))
      .map((box) => parseInt(box.value, 10))
      .sort((a, b) => a - b);
    data.annualInspectionMonth = readSelectedInteger('site-annual-inspection-month');
    data.annualOutageCycle = byId('site-annual-outage-cycle').value;
    data.hasInsulationMonitor = byId('site-has-insulation-monitor').checked;
    data.leakageLimitMa = readLeakageLimit();
    data.contractPowerConfirmedMonth = readSelectedInteger('site-contract-power-month');
    data.powerCompanyConfirmedDay = readDay();
    for (const [key, id] of NUMBER_FIELDS) data[key] = readNumber(id);
    data.contractPowerConfirmedYear = readYear();
    data.contractPowerYearDisplay = page.yearMode;
    Object.assign(data, contacts.forSave());
    return data;
  }

  // What stops a save: a day or year that was typed but is not valid, a postal code
  // with letters. Each check gives the message saying what to enter, or ''.
  const SAVE_CHECKS = {
    'site-confirmed-day': () =>
      holdsText(byId('site-confirmed-day')) && readDay() === null ? '確定日（検針日）は1〜31の日付で入力してください。' : '',
    'site-contract-power-year': () => {
      if (!holdsText(byId('site-contract-power-year')) || readYear() !== null) return '';
      return page.yearMode === 'reiwa'
        ? '契約電力確定年は令和1〜50年で入力してください。'
        : '契約電力確定年は2019〜2099年で入力してください。';
    },
    'site-postal-code': () =>
      POSTAL_CODE_CHARACTERS.test(byId('site-postal-code').value.trim()) ? '' : '郵便番号は数字とハイフンで入力してください。',
    'site-leakage-limit': () =>
      byId('site-leakage-limit').value.trim() !== '' && readLeakageLimit() === null
        ? '漏れ電流管理値は 0 より大きい数（mA）で入力してください。'
        : '',
  };
  const NAME_REQUIRED = '事業場名を入力してください。';
  const checkName = () => (byId('site-name').value.trim() ? '' : NAME_REQUIRED);

  // Marks every field that stops the save and answers their messages.
  function markInvalidFields() {
    const messages = [];
    for (const [id, check] of Object.entries(SAVE_CHECKS)) {
      const message = check();
      markField(id, message);
      if (message) messages.push(message);
    }
    return messages;
  }

  // A marked field loses its mark as soon as its value is corrected; new marks wait for
  // the save, so that a value is not called wrong while it is still being typed.
  function unmarkCorrectedFields() {
    const checks = { ...SAVE_CHECKS, 'site-name': checkName };
    for (const [id, check] of Object.entries(checks)) {
      if (byId(id).getAttribute('aria-invalid') === 'true' && !check()) markField(id, '');
    }
  }

  // What the meter's line says for each field taken from it: the value as it prints.
  function meterValueText(note, spec) {
    if (note === 'site-confirmed-day-meter') return text(U.resolveMeterReadingDay(spec));
    if (note === 'site-contract-power-date-meter') return U.formatContractPowerConfirmedYm(spec);
    return text(spec[CONTRACT_INPUTS.find((entry) => entry.note === note).fields[0]]);
  }

  // The fields a line's printed value comes from: the day from the confirmation day, else
  // from the older confirmation date; the confirmation year and month only together.
  function printedFrom(fields, spec) {
    if (fields[0] === 'powerCompanyConfirmedDay') return spec.powerCompanyConfirmedDay !== null ? [fields[0]] : [fields[1]];
    if (fields[0] === 'contractPowerConfirmedYear') return U.formatContractPowerConfirmedYm(spec) ? fields : [];
    return fields;
  }

  // Each input shows the value that prints, the site's own or the meter's.
  function fillContractFields(site, meterSpec) {
    const { spec, sources } = U.resolveContractSources(site, meterSpec);
    byId('site-confirmed-day').value = text(U.resolveMeterReadingDay(spec));
    for (const [key, id] of NUMBER_FIELDS) byId(id).value = text(spec[key]);
    applyYearMode(spec.contractPowerYearDisplay);
    showYear(spec.contractPowerConfirmedYear);
    byId('site-contract-power-month').value = text(spec.contractPowerConfirmedMonth);
    for (const { fields, note } of CONTRACT_INPUTS) {
      const fromMeter = printedFrom(fields, spec).some((field) => sources[field] === 'meter');
      const line = byId(note);
      line.textContent = fromMeter ? METER_VALUE_PREFIX + meterValueText(note, spec) : '';
      line.hidden = !fromMeter;
    }
  }

  // The meter's contract values that a save takes over: those the form edits.
  function meterValuesToTake() {
    if (!page.meter) return [];
    const spec = page.meter.spec;
    const taken = (field) => Object.prototype.hasOwnProperty.call(spec, field) && !U.helpers.isBlank(spec[field]);
    return CONTRACT_INPUTS.flatMap((entry) => entry.fields).filter(taken);
  }

  // A field typed into no longer shows the meter's value.
  function bindMeterValueLines() {
    for (const { inputs, note } of CONTRACT_INPUTS) {
      const hide = () => (byId(note).hidden = true);
      for (const id of inputs) for (const type of ['input', 'change']) byId(id).addEventListener(type, hide);
    }
  }

  function fillSite(site) {
    for (const [key, id] of TEXT_FIELDS) byId(id).value = text(site[key]);
    const address = F.siteAddressFields(site);
    byId('site-postal-code').value = address.postalCode;
    byId('site-address-prefecture-city').value = address.addressPrefectureCity;
    byId('site-address-street').value = address.addressStreet;
    byId('site-address-building').value = address.addressBuilding;
    byId('site-inspection-interval').value = text(site.inspectionInterval);
    const months = U.normalizeMonthlyInspectionMonths(site.monthlyInspectionMonths);
    document.querySelectorAll('input[name="site-monthly-month"]').forEach((box) => {
      box.checked = months.includes(Number(box.value));
    });
    byId('site-annual-inspection-month').value = text(site.annualInspectionMonth);
    // A site saved before the cycle was asked is inspected with the outage every year.
    byId('site-annual-outage-cycle').value = site.annualOutageCycle === 'every_third_year' ? 'every_third_year' : 'every_year';
    byId('site-has-insulation-monitor').checked = site.hasInsulationMonitor === true;
    byId('site-leakage-limit').value = text(site.leakageLimitMa);
    contacts.load(site);
  }

  // ---- Capacity and links ----------------------------------------------------------------------

  function equipments() {
    return F.equipmentsCollection(page.db, page.userId, page.companyId, page.siteId)
      .get()
      .then((snapshot) => snapshot.docs.map((doc) => ({ ...doc.data(), id: doc.id })));
  }

  async function refreshCapacity() {
    const total = page.siteId ? U.sumTransformerCapacity(await equipments()) : null;
    byId('site-equipment-capacity-kva-display').textContent = total === null ? '—' : String(total) + ' kVA';
    return total;
  }

  function updateLedgerLink() {
    byId('site-transformer-ledger-link').href = page.siteId
      ? F.versionedPageUrl(
          'equipment-ledger.html?companyId=' +
            F.encodeQueryValue(page.companyId) +
            '&siteId=' +
            F.encodeQueryValue(page.siteId) +
            '&type=transformer',
        )
      : '#';
  }

  function setHeading() {
    const heading = page.siteId ? '事業場を編集' : '事業場を追加';
    byId('page-title').textContent = heading;
    F.setPageTitle(heading);
  }

  // ---- Saving ----------------------------------------------------------------------------------------
  // Saves run one after another (each waits for the one before and reads the form when it
  // starts), so the save that creates the site finishes before any later save begins and
  // exactly one site is created however fast the user types.

  async function persistSite() {
    const data = readFormData();
    const invalid = markInvalidFields();
    if (!data.name) {
      setAutosaveStatus(page.siteId ? 'idle' : 'need-name');
      return false;
    }
    if (invalid.length > 0) {
      showError(invalid[0]);
      throw new Error(invalid[0]);
    }
    showError('');
    const { serverTimestamp: serverTime, delete: deleteField } = global.firebase.firestore.FieldValue;
    try {
      const capacity = page.siteId ? await refreshCapacity() : null;
      const payload = {
        ...data,
        address: F.joinAddress(data.addressPrefectureCity, data.addressStreet, data.addressBuilding),
        equipmentCapacityKva: capacity,
        // The day is stored as the day: an older date left beside it would print when the
        // day is cleared.
        powerCompanyConfirmedDate: deleteField(),
        updatedAt: serverTime(),
      };
      const sites = F.sitesCollection(page.db, page.userId, page.companyId);
      if (page.siteId) {
        const batch = page.db.batch();
        batch.update(sites.doc(page.siteId), payload);
        const taken = meterValuesToTake();
        if (taken.length > 0) {
          const meter = F.equipmentsCollection(page.db, page.userId, page.companyId, page.siteId).doc(page.meter.id);
          batch.set(
            meter,
            { spec: Object.fromEntries(taken.map((field) => [field, deleteField()])), updatedAt: serverTime() },
            { merge: true },
          );
        }
        await batch.commit();
        for (const field of taken) delete page.meter.spec[field];
      } else {
        const sortOrder = await F.nextSortOrder(sites);
        const created = await sites.add({ ...payload, sortOrder, createdAt: serverTime() });
        page.siteId = created.id;
        const url = new URL(global.location.href);
        url.searchParams.set('siteId', created.id);
        global.history.replaceState(global.history.state, '', url.pathname + url.search + url.hash);
        setHeading();
        updateLedgerLink();
      }
    } catch (error) {
      console.error('事業場の保存に失敗しました', error);
      throw error;
    }
    return true;
  }

  // ---- Leaving ------------------------------------------------------------------------------------------

  function goBack() {
    global.location.href = U.resolveReturnUrl(params, page.companyId, page.siteId, params.month, 'customers.html');
  }

  function leaveAfterAutosave() {
    interval.settle();
    contacts.pruneEmptyContactCards();
    return page.autosave.leave(goBack);
  }

  function finishAndLeave(event) {
    if (event) event.preventDefault();
    interval.settle();
    if (checkName()) {
      showError(NAME_REQUIRED, { reveal: true });
      markField('site-name', NAME_REQUIRED);
      setAutosaveStatus('need-name');
      return;
    }
    leaveAfterAutosave();
  }

  // ---- Start -----------------------------------------------------------------------------------------------

  // What an empty management value means here: the office's default, else 50 mA.
  async function showLeakageDefault() {
    const user = await F.userDocRef(page.db, page.userId).get();
    const limit = U.resolveLeakageLimit(null, user.exists && isMap(user.data()) ? user.data().inspectorInfo : null);
    byId('site-leakage-limit-note').textContent =
      '変圧器のB種接地線の漏れ電流（Io・Igr）が、この値を超えると点検の確認で「要確認」になります。空欄のときは' +
      (limit.source === 'office' ? '点検者情報の既定値 ' : ' ') +
      limit.text +
      ' mA です。';
  }

  async function loadContext() {
    const [context] = await Promise.all([
      F.loadSiteContext(page.db, page.userId, page.companyId, page.siteId).catch(
        F.onMissingRecord((message) => {
          global.AppDialog.alert(message).then(goBack);
        }),
      ),
      showLeakageDefault().catch((error) => console.error('点検者情報を読めませんでした', error)),
    ]);
    if (!context) return false;
    page.companyName = context.company.name || '';
    byId('company-label').textContent = '設置者: ' + page.companyName;
    applyYearMode('western');
    if (page.siteId) {
      const data = context.site;
      fillSite(data);
      const all = await equipments();
      const meter = all.find((equipment) => equipment.equipmentType === 'energy_meter');
      page.meter = meter && isMap(meter.spec) ? { id: meter.id, spec: { ...meter.spec } } : null;
      fillContractFields(data, page.meter ? page.meter.spec : null);
      const total = U.sumTransformerCapacity(all);
      byId('site-equipment-capacity-kva-display').textContent = total === null ? '—' : String(total) + ' kVA';
    } else {
      contacts.load(null);
    }
    page.autosave.enable();
    return true;
  }

  // 毎月 means every month, so the twelve boxes are ticked for the user; the other
  // intervals leave the months to them. Only the interval the user settles on ticks: a
  // choice from the list at once, one stepped to with the arrow keys (which change the
  // select at every step) once the select is left or the form is. The ticks are input
  // for the autosave.
  const interval = (() => {
    const STEP_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown']);
    let stepping = false;
    let pending = false;

    function settle() {
      if (!pending) return;
      pending = false;
      if (byId('site-inspection-interval').value !== 'monthly') return;
      const boxes = Array.from(document.querySelectorAll('input[name="site-monthly-month"]'));
      if (boxes.every((box) => box.checked)) return;
      boxes.forEach((box) => {
        box.checked = true;
      });
      byId('site-monthly-months').dispatchEvent(new Event('change', { bubbles: true }));
    }

    function bind() {
      const select = byId('site-inspection-interval');
      // A key that steps or types to another choice changes the select while it is down;
      // Enter and Tab, which leave, and Space, which opens the list, do not step.
      select.addEventListener('keydown', (event) => {
        const typed = event.key.length === 1 && event.key !== ' ' && !event.ctrlKey && !event.metaKey && !event.altKey;
        stepping = STEP_KEYS.has(event.key) || typed;
      });
      select.addEventListener('keyup', () => {
        stepping = false;
      });
      select.addEventListener('change', () => {
        pending = true;
        if (!stepping) settle();
      });
      select.addEventListener('blur', settle);
    }

    return { bind, settle };
  })();

  // Opened at the inspection information (from a monthly inspection), the focus starts in
  // that section; otherwise in the first field.
  function load() {
    return loadContext().then((loaded) => {
      if (!loaded) return;
      const section = global.location.hash === '#inspection-info' ? byId('inspection-info') : null;
      F.focusFirstField(section || byId('site-form'));
      if (section) setTimeout(() => section.scrollIntoView({ behavior: 'smooth', block: 'start' }), 0);
    });
  }

  function bind() {
    if (!page.companyId) {
      global.AppDialog.alert('企業が指定されていません。').then(goBack);
      return false;
    }
    setHeading();
    const form = byId('site-form');
    page.autosave = F.createAutosave({ form, delayMs: AUTOSAVE_DELAY_MS, save: persistSite, setStatus: setAutosaveStatus });
    byId('back-link').href = F.versionedPageUrl(U.resolveReturnUrl(params, page.companyId, page.siteId, params.month, 'customers.html'));
    byId('back-link').addEventListener('click', (event) => {
      event.preventDefault();
      leaveAfterAutosave();
    });
    byId('cancel-btn').addEventListener('click', leaveAfterAutosave);
    byId('done-btn').addEventListener('click', finishAndLeave);
    // Only 完了 leaves: a submission, however it comes about, keeps the page.
    form.addEventListener('submit', (event) => event.preventDefault());
    // Ctrl+Enter is 完了 from anywhere in the form, as in the other forms.
    F.bindEnterNavigation(form, { onCtrlEnter: finishAndLeave });
    interval.bind();
    byId('site-contract-power-year-display').addEventListener('change', (event) => {
      event.stopPropagation();
      onYearDisplayModeChange();
    });
    F.bindAddressLookup(byId('site-lookup-address-btn'), byId('site-postal-code'), byId('site-postal-lookup-message'));
    contacts.bind();
    bindMeterValueLines();
    updateLedgerLink();
    form.addEventListener('input', unmarkCorrectedFields);
    form.addEventListener('change', unmarkCorrectedFields);
    global.addEventListener('pageshow', (event) => {
      if (event.persisted && page.siteId) refreshCapacity().catch((error) => console.error(error));
    });
    return true;
  }

  F.startPage({ page, bind, load, errorMessage: '事業場の読み込みに失敗しました' });
})(window);
