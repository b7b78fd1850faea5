/*
 * Creating or renaming a receiving, distribution or control panel; a transformer is
 * handed over to the transformer form.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const Types = global.EquipmentTypes;
  const params = F.getQueryParams();
  const companyId = params.companyId || null;
  const siteId = params.siteId || null;
  const equipmentId = params.equipmentId || null;
  const type = Types.getById(params.type);
  const page = { db: null, userId: null, guard: null };
  const byId = F.byId;

  function goBack() {
    global.location.href =
      'equipment-ledger.html?companyId=' + F.encodeQueryValue(companyId || '') + '&siteId=' + F.encodeQueryValue(siteId || '');
  }

  function fail(message) {
    global.AppDialog.alert(message).then(goBack);
  }

  function showError(message) {
    F.showFormError(byId('form-error'), message);
  }

  async function load() {
    // Transformers have their own form; an address without its ids is refused first.
    if (companyId && siteId && type.id === 'transformer') {
      global.location.href =
        'transformer-form.html?companyId=' +
        F.encodeQueryValue(companyId) +
        '&siteId=' +
        F.encodeQueryValue(siteId) +
        (equipmentId ? '&equipmentId=' + F.encodeQueryValue(equipmentId) : '');
      return;
    }
    const context = await F.loadEquipmentPage(
      page,
      { companyId, siteId, equipmentId, type: type.id },
      {
        noSite: 'パラメータが不正です。',
        missing: '設備が見つかりません。',
        otherType: '設備種別が一致しません。',
      },
      fail,
    );
    if (!context) return;
    byId('type-note').textContent = type.label + 'の詳細項目は今後追加予定です。名称のみ登録できます。';
    if (context.equipment) byId('equipment-name').value = context.equipment.name || '';
    page.guard.markClean();
    F.focusFirstField(byId('equipment-form'));
  }

  async function write(name) {
    const equipments = F.equipmentsCollection(page.db, page.userId, companyId, siteId);
    const serverTime = global.firebase.firestore.FieldValue.serverTimestamp;
    const fields = { equipmentType: type.id, name, spec: {}, updatedAt: serverTime() };
    if (equipmentId) {
      await equipments.doc(equipmentId).update(fields);
      return;
    }
    const all = (await equipments.get()).docs.map((doc) => doc.data());
    await equipments.add({ ...fields, sortOrder: F.nextEquipmentSortOrder(all, type.id), createdAt: serverTime() });
  }

  function save(event) {
    event.preventDefault();
    const name = byId('equipment-name').value.trim();
    if (!name) {
      showError('名称を入力してください。');
      return;
    }
    showError('');
    F.saveAndLeave({
      button: byId('save-btn'),
      guard: page.guard,
      write: () => write(name),
      leave: goBack,
      showError,
      failureLog: '設備の保存に失敗しました',
    });
  }

  function bind() {
    if (!type) {
      global.AppDialog.alert('設備種別が指定されていません。').then(goBack);
      return false;
    }
    const heading = type.label + (equipmentId ? 'を編集' : 'を追加');
    byId('page-title').textContent = heading;
    F.setPageTitle(heading);
    page.guard = F.bindSubmitForm(byId('equipment-form'), { leave: goBack, save });
    return true;
  }

  F.startPage({ page, bind, load, errorMessage: '設備の読み込みに失敗しました' });
})(window);
