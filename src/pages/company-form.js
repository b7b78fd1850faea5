/*
 * Creating or renaming a customer company; on the add-site flow a new company leads
 * straight on to the form of its first site.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const params = F.getQueryParams();
  const companyId = params.id || null;
  const addSiteNext = !companyId && params.next === 'add-site';
  const page = { db: null, userId: null, guard: null };
  const byId = F.byId;

  function returnUrl() {
    return U.resolveReturnUrl(params, companyId, params.siteId, params.month, 'customers.html');
  }

  function goBack() {
    global.location.href = returnUrl();
  }

  function showError(message) {
    F.showFormError(byId('form-error'), message);
  }

  function companies() {
    return F.companiesCollection(page.db, page.userId);
  }

  function siteFormUrl(newCompanyId) {
    let url = 'site-form.html?companyId=' + F.encodeQueryValue(newCompanyId);
    if (params.returnTo) url = U.appendQueryParam(url, 'returnTo', params.returnTo);
    if (params.month) url = U.appendQueryParam(url, 'month', params.month);
    return F.versionedPageUrl(url);
  }

  async function writeCompany(name) {
    const now = global.firebase.firestore.FieldValue.serverTimestamp;
    if (companyId) {
      await companies().doc(companyId).update({ name, updatedAt: now() });
      return returnUrl();
    }
    const sortOrder = await F.nextSortOrder(companies());
    const created = await companies().add({ name, sortOrder, createdAt: now(), updatedAt: now() });
    return addSiteNext ? siteFormUrl(created.id) : returnUrl();
  }

  function save(event) {
    event.preventDefault();
    const input = byId('company-name');
    if (!input.reportValidity()) return;
    const name = input.value.trim();
    if (!name) {
      showError('企業名を入力してください。');
      return;
    }
    showError('');
    F.saveAndLeave({
      button: byId('save-btn'),
      guard: page.guard,
      write: () => writeCompany(name),
      leave: (target) => {
        global.location.href = target;
      },
      showError,
      failureLog: '企業の保存に失敗しました',
    });
  }

  async function load() {
    if (companyId) {
      const context = await F.loadSiteContext(page.db, page.userId, companyId, null).catch(
        F.onMissingRecord((message) => {
          global.AppDialog.alert(message).then(goBack);
        }),
      );
      if (!context) return;
      byId('company-name').value = context.company.name || '';
      page.guard.markClean();
    }
    F.focusFirstField(byId('company-form'));
  }

  function bind() {
    const heading = companyId ? '設置者（企業）を編集' : '設置者（企業）を追加';
    byId('page-title').textContent = heading;
    document.title = heading + ' - 電気保安管理業務　報告書作成ツール';
    byId('back-link').href = F.versionedPageUrl(returnUrl());
    page.guard = F.bindSubmitForm(byId('company-form'), { leave: goBack, save });
  }

  F.startPage({ page, bind, load, errorMessage: '企業の読み込みに失敗しました' });
})(window);
