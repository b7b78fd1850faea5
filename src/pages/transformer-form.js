/*
 * Creating or editing one transformer of a site's equipment ledger.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const TEXTS = [
    ['model', 'model'],
    ['serialNumber', 'serial-number'],
    ['manufacturer', 'manufacturer'],
    ['remarks', 'remarks'],
  ];
  // voltage3 is the lower secondary voltage of a single-phase three-wire transformer
  // (6600 / 210-105 V), kept as a number of its own beside voltage2.
  const NUMBERS = [
    ['capacity', 'capacity'],
    ['voltage1', 'voltage1'],
    ['voltage2', 'voltage2'],
    ['voltage3', 'voltage3'],
    ['ratedAmps', 'rated-amps'],
    ['manufacturingYear', 'manufacturing-year'],
  ];
  const params = F.getQueryParams();
  const companyId = params.companyId || null;
  const siteId = params.siteId || null;
  const equipmentId = params.equipmentId || null;
  const page = { db: null, userId: null, guard: null };
  const byId = F.byId;
  const text = (value) => (value === null || value === undefined ? '' : String(value));

  function ledgerUrl() {
    let url = 'equipment-ledger.html?companyId=' + F.encodeQueryValue(companyId) + '&siteId=' + F.encodeQueryValue(siteId);
    for (const key of ['returnTo', 'month', 'section', 'type']) {
      if (params[key]) url = U.appendQueryParam(url, key, params[key]);
    }
    return F.versionedPageUrl(url);
  }

  function goBack() {
    global.location.href = U.resolveReturnUrl(params, companyId, siteId, params.month, ledgerUrl());
  }

  function fail(message) {
    global.AppDialog.alert(message).then(goBack);
  }

  function showError(message) {
    F.showFormError(byId('form-error'), message);
  }

  function readNumber(id) {
    const value = byId(id).value;
    if (value === '') return null;
    const number = Number(value);
    return Number.isFinite(number) ? number : null;
  }

  function readSpec() {
    const spec = {
      phase: byId('phase').value,
      capacityUnit: byId('capacity-unit').value || 'kVA',
      voltageSeparator: byId('voltage-separator').value || '/',
    };
    for (const [key, id] of NUMBERS) spec[key] = readNumber(id);
    for (const [key, id] of TEXTS) spec[key] = byId(id).value.trim();
    return spec;
  }

  function fill(data) {
    const spec = data.spec && typeof data.spec === 'object' ? data.spec : {};
    byId('equipment-name').value = text(data.name);
    byId('equipment-short-name').value = text(data.shortName);
    byId('phase').value = text(spec.phase);
    byId('capacity-unit').value = spec.capacityUnit || 'kVA';
    byId('voltage-separator').value = spec.voltageSeparator || '/';
    for (const [key, id] of NUMBERS) byId(id).value = text(spec[key]);
    for (const [key, id] of TEXTS) byId(id).value = text(spec[key]);
  }

  async function load() {
    const context = await F.loadEquipmentPage(
      page,
      { companyId, siteId, equipmentId, type: 'transformer' },
      {
        noSite: '事業場が指定されていません。',
        missing: '変圧器が見つかりません。',
        otherType: '指定された設備は変圧器ではありません。',
      },
      fail,
    );
    if (!context) return;
    if (context.equipment) fill(context.equipment);
    page.guard.markClean();
    F.focusFirstField(byId('transformer-form'));
  }

  async function write(name, shortName) {
    const equipments = F.equipmentsCollection(page.db, page.userId, companyId, siteId);
    const serverTime = global.firebase.firestore.FieldValue.serverTimestamp;
    const fields = { equipmentType: 'transformer', name, shortName, spec: readSpec(), updatedAt: serverTime() };
    if (equipmentId) {
      await equipments.doc(equipmentId).update(fields);
      return;
    }
    const all = (await equipments.get()).docs.map((doc) => doc.data());
    const sortOrder = F.nextEquipmentSortOrder(all, 'transformer');
    await equipments.add({ ...fields, sortOrder, createdAt: serverTime() });
  }

  function save(event) {
    event.preventDefault();
    const name = byId('equipment-name').value.trim();
    const shortName = byId('equipment-short-name').value.trim();
    if (!name) {
      showError('変圧器名を入力してください。');
      return;
    }
    if (shortName.length > 3) {
      showError('変圧器略称は3文字以内で入力してください。');
      return;
    }
    showError('');
    F.saveAndLeave({
      button: byId('save-btn'),
      guard: page.guard,
      write: () => write(name, shortName),
      leave: goBack,
      showError,
      failureLog: '変圧器の保存に失敗しました',
    });
  }

  function bind() {
    const heading = equipmentId ? '変圧器を編集' : '変圧器を追加';
    byId('page-title').textContent = heading;
    F.setPageTitle(heading);
    page.guard = F.bindSubmitForm(byId('transformer-form'), { leave: goBack, save });
  }

  F.startPage({ page, bind, load, errorMessage: '変圧器の読み込みに失敗しました' });
})(window);
