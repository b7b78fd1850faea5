/*
 * Registering the site's one energy meter; its settings live in the site form.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const ENERGY_METER_TYPE = 'energy_meter';
  const ENERGY_METER_NAME = '電力量計';
  const params = F.getQueryParams();
  const companyId = params.companyId || null;
  const siteId = params.siteId || null;
  const equipmentId = params.equipmentId || null;
  const page = { db: null, userId: null, guard: null };
  const byId = F.byId;

  function goBack() {
    global.location.href = F.versionedPageUrl(
      'equipment-ledger.html?companyId=' + F.encodeQueryValue(companyId || '') + '&siteId=' + F.encodeQueryValue(siteId || ''),
    );
  }

  function fail(message) {
    global.AppDialog.alert(message).then(goBack);
  }

  function showError(message) {
    F.showFormError(byId('form-error'), message);
  }

  const equipments = () => F.equipmentsCollection(page.db, page.userId, companyId, siteId);

  async function load() {
    const context = await F.loadEquipmentPage(
      page,
      { companyId, siteId, equipmentId, type: ENERGY_METER_TYPE },
      {
        noSite: '事業場が指定されていません。',
        missing: '電力量計が見つかりません。',
        otherType: '指定された設備は電力量計ではありません。',
      },
      fail,
    );
    if (!context) return;
    byId('site-form-link').href = F.versionedPageUrl(
      'site-form.html?companyId=' + F.encodeQueryValue(companyId) + '&siteId=' + F.encodeQueryValue(siteId),
    );
    if (equipmentId) {
      byId('save-btn').hidden = true;
      byId('page-title').textContent = ENERGY_METER_NAME;
    } else {
      const all = await equipments().get();
      if (all.docs.some((doc) => doc.data().equipmentType === ENERGY_METER_TYPE)) {
        fail('電力量計は1件のみ登録できます。');
        return;
      }
      byId('page-title').textContent = '電力量計を追加';
    }
    page.guard.markClean();
    // The form holds no fields: its one action (登録する, or 戻る for a registered meter) takes the focus.
    if (!F.focusFirstField(byId('energy-meter-form'))) byId('cancel-btn').focus();
  }

  function submit(event) {
    event.preventDefault();
    if (equipmentId) {
      goBack();
      return;
    }
    showError('');
    const serverTime = global.firebase.firestore.FieldValue.serverTimestamp;
    F.saveAndLeave({
      button: byId('save-btn'),
      guard: page.guard,
      write: () =>
        equipments().add({
          equipmentType: ENERGY_METER_TYPE,
          name: ENERGY_METER_NAME,
          spec: {},
          sortOrder: 0,
          createdAt: serverTime(),
          updatedAt: serverTime(),
        }),
      leave: goBack,
      showError,
      failureLog: '電力量計の登録に失敗しました',
    });
  }

  function bind() {
    document.title = '電力量計 - 電気保安管理業務　報告書作成ツール';
    page.guard = F.bindSubmitForm(byId('energy-meter-form'), { leave: goBack, save: submit });
  }

  F.startPage({ page, bind, load, errorMessage: '電力量計の読み込みに失敗しました' });
})(window);
