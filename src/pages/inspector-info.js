/*
 * The inspector's own office information, printed on every monthly report.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const FIELDS = [
    ['companyName', 'inspector-company-name'],
    ['postalCode', 'inspector-postal-code'],
    ['addressPrefectureCity', 'inspector-address-prefecture-city'],
    ['addressStreet', 'inspector-address-street'],
    ['addressBuilding', 'inspector-address-building'],
    ['invoiceNumber', 'inspector-invoice-number'],
    ['inspectorName', 'inspector-name'],
    ['contact', 'inspector-contact'],
  ];
  const params = F.getQueryParams();
  const returnUrl = U.resolveReturnUrl(params, params.companyId, params.siteId, params.month, null);
  const leaveUrl = returnUrl || F.versionedPageUrl('home.html');
  const page = { db: null, userId: null, guard: null };
  const byId = F.byId;

  function showError(message) {
    F.showFormError(byId('form-error'), message);
  }

  // The office's default management value of the leakage current, as numeric text or null.
  function readLeakageLimit() {
    const value = F.readNumericInputValue(byId('inspector-leakage-limit').value);
    return value !== null && Number(value) > 0 ? value : null;
  }

  function fill(info) {
    const source = info && typeof info === 'object' ? info : {};
    for (const [key, id] of FIELDS) {
      byId(id).value = source[key] === null || source[key] === undefined ? '' : String(source[key]);
    }
    byId('inspector-leakage-limit').value = F.formatNumericInputValue(source.leakageLimitMa);
    page.guard.markClean();
    F.focusFirstField(byId('inspector-form'));
  }

  function save(event) {
    event.preventDefault();
    const form = byId('inspector-form');
    if (!form.reportValidity()) return;
    const values = {};
    for (const [key, id] of FIELDS) values[key] = byId(id).value.trim();
    if (!values.companyName) {
      showError('点検事業者名を入力してください。');
      return;
    }
    if (!values.inspectorName) {
      showError('点検者名を入力してください。');
      return;
    }
    const leakageLimitMa = readLeakageLimit();
    if (leakageLimitMa === null && byId('inspector-leakage-limit').value.trim() !== '') {
      showError('漏れ電流管理値の既定値は 0 より大きい数（mA）で入力してください。');
      return;
    }
    showError('');
    const inspectorInfo = { ...values, leakageLimitMa, updatedAt: global.firebase.firestore.FieldValue.serverTimestamp() };
    F.saveAndLeave({
      button: byId('save-btn'),
      guard: page.guard,
      write: () => F.userDocRef(page.db, page.userId).set({ inspectorInfo }, { merge: true }),
      leave: () => {
        global.location.href = leaveUrl;
      },
      showError,
      failureLog: '点検者情報の保存に失敗しました',
    });
  }

  function load() {
    return F.userDocRef(page.db, page.userId)
      .get()
      .then((snapshot) => fill(snapshot.exists ? snapshot.data().inspectorInfo : null));
  }

  function bind() {
    if (returnUrl) byId('back-link').href = returnUrl;
    page.guard = F.bindSubmitForm(byId('inspector-form'), {
      leave: () => {
        global.location.href = leaveUrl;
      },
      save,
    });
    F.bindAddressLookup(byId('lookup-address-btn'), byId('inspector-postal-code'), byId('postal-lookup-message'));
  }

  F.startPage({ page, bind, load, errorMessage: '点検者情報の読み込みに失敗しました' });
})(window);
