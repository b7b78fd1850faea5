/*
 * The insulation monitor's alarm log of one site (絶縁監視装置の警報記録): each alarm
 * received with its time, value, circuit, what was found and what was done, kept as a
 * document of its own under the site (…/sites/{siteId}/alarms/{id}). Opened from the
 * inspection menu of a month; an alarm of the review opens here to be completed.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const T = global.RecordTrail;
  const params = F.getQueryParams();
  const companyId = params.companyId || null;
  const siteId = params.siteId || null;
  const month = U.isMonthKey(params.month) ? params.month : U.getMonthKey();
  const page = { db: null, userId: null, guard: null, alarms: [], editing: null };
  const byId = F.byId;
  const pad2 = (value) => String(value).padStart(2, '0');

  function menuUrl() {
    return U.menuUrl(companyId, siteId, month);
  }

  function goBack() {
    global.location.href = menuUrl();
  }

  function showError(message) {
    F.showFormError(byId('form-error'), message);
  }

  function alarms() {
    return global.StorePaths.alarmsCollection(page.db, page.userId, companyId, siteId);
  }

  // ---- The form --------------------------------------------------------------------------

  const FIELDS = { circuit: 'alarm-circuit', cause: 'alarm-cause', action: 'alarm-action' };

  function fillForm(alarm) {
    const at = alarm ? alarm.at : null;
    F.setDateValue(byId('alarm-date'), at ? at.year + '-' + pad2(at.month) + '-' + pad2(at.day) : '');
    byId('alarm-time').value = at ? pad2(at.hour) + ':' + pad2(at.minute) : '';
    byId('alarm-value').value = alarm && alarm.valueMa !== null ? alarm.valueMa : '';
    for (const [key, id] of Object.entries(FIELDS)) byId(id).value = alarm ? alarm[key] : '';
    byId('alarm-form-title').textContent = alarm ? '警報を編集' : '警報を記録';
    byId('save-btn').textContent = alarm ? '保存' : '記録する';
    byId('new-btn').hidden = !alarm;
    page.guard.markClean();
  }

  // The alarm as stored, or a message saying what is missing.
  function readForm() {
    const date = byId('alarm-date').value;
    const [year, monthNumber, day] = date.split('-').map((part) => parseInt(part, 10));
    if (![year, monthNumber, day].every(Number.isInteger)) return { error: '受信日を入力してください。', field: 'alarm-date' };
    const value = F.readNumericInputValue(byId('alarm-value').value);
    if (value === null || Number(value) < 0) return { error: '警報値 (mA) を数値で入力してください。', field: 'alarm-value' };
    const time = /^(\d{1,2}):(\d{2})/.exec(byId('alarm-time').value);
    const fields = {
      at: { year, month: monthNumber, day, hour: time ? Number(time[1]) : 0, minute: time ? Number(time[2]) : 0 },
      valueMa: value,
    };
    for (const [key, id] of Object.entries(FIELDS)) fields[key] = byId(id).value.trim();
    return { fields };
  }

  async function writeAlarm(fields) {
    const now = global.firebase.firestore.FieldValue.serverTimestamp;
    if (page.editing)
      await alarms()
        .doc(page.editing)
        .update({ ...fields, updatedAt: now() });
    else await alarms().add({ ...fields, createdAt: now(), updatedAt: now() });
  }

  function save(event) {
    event.preventDefault();
    const read = readForm();
    if (read.error) {
      showError(read.error);
      byId(read.field).focus();
      return;
    }
    showError('');
    F.saveAndLeave({
      button: byId('save-btn'),
      guard: page.guard,
      write: () => writeAlarm(read.fields),
      leave: async () => {
        page.editing = null;
        await showAlarms();
        fillForm(null);
        F.focusFirstField(byId('alarm-form'));
      },
      showError,
      failureLog: '警報の保存に失敗しました',
    });
  }

  function edit(alarm) {
    page.editing = alarm.id;
    fillForm(alarm);
    byId('alarm-date').focus();
  }

  async function remove(alarm) {
    const sure = await global.AppDialog.confirm('この警報の記録を削除しますか？\n' + T.alarmText(alarm), {
      okLabel: '削除する',
      danger: true,
    });
    if (!sure) return;
    try {
      await alarms().doc(alarm.id).delete();
    } catch (error) {
      console.error('警報の削除に失敗しました', error);
      await global.AppDialog.alert('警報の記録を削除できませんでした。');
      return;
    }
    if (page.editing === alarm.id) {
      page.editing = null;
      fillForm(null);
    }
    await showAlarms();
  }

  // ---- The list ------------------------------------------------------------------------------

  function alarmItem(alarm) {
    const item = document.createElement('li');
    item.className = 'alarms-item' + (alarm.action ? '' : ' has-no-action');
    const when = document.createElement('span');
    when.className = 'alarms-when';
    when.textContent = T.dateTimeText(alarm.at) || '日時不明';
    const what = document.createElement('span');
    what.className = 'alarms-what';
    what.textContent = T.alarmText({ ...alarm, at: null });
    const actions = document.createElement('span');
    actions.className = 'alarms-actions';
    const editButton = document.createElement('button');
    editButton.type = 'button';
    editButton.className = 'btn btn-secondary btn-compact';
    editButton.textContent = '編集';
    editButton.addEventListener('click', () => edit(alarm));
    const deleteButton = document.createElement('button');
    deleteButton.type = 'button';
    deleteButton.className = 'btn btn-danger btn-compact';
    deleteButton.textContent = '削除';
    deleteButton.addEventListener('click', () => remove(alarm));
    actions.append(editButton, deleteButton);
    item.append(when, what, actions);
    return item;
  }

  // Newest first; the month's count in the heading.
  async function showAlarms() {
    const stored = await T.readAlarms(page.db, page.userId, companyId, siteId);
    page.alarms = stored
      .map(({ id, data }) => ({ id, ...T.normalizeAlarm(data) }))
      .sort((a, b) => T.dateTimeText(b.at).localeCompare(T.dateTimeText(a.at)));
    const inMonth = T.alarmsOfMonth(stored, month).length;
    byId('alarms-heading').textContent =
      '警報の記録（' + U.formatMonthTitle(month) + ' ' + inMonth + '件 / 全 ' + page.alarms.length + '件）';
    byId('alarms-list').replaceChildren(...page.alarms.map(alarmItem));
    byId('alarms-empty').hidden = page.alarms.length > 0;
  }

  async function load() {
    if (!companyId || !siteId) {
      global.AppDialog.alert('事業場が指定されていません。').then(() => {
        global.location.href = U.listUrl(month);
      });
      return;
    }
    const context = await F.loadSiteContext(page.db, page.userId, companyId, siteId).catch(
      F.onMissingRecord((message) => {
        global.AppDialog.alert(message).then(goBack);
      }),
    );
    if (!context) return;
    byId('context-label').textContent = U.formatMonthTitle(month) + ' / ' + (context.company.name || '') + ' ' + (context.site.name || '');
    if (context.site.hasInsulationMonitor !== true) {
      byId('alarms-note').textContent =
        'この事業場は「絶縁監視装置あり」になっていません。事業場の設定で選ぶと、点検メニューと報告書に警報が出ます。';
      byId('alarms-note').hidden = false;
    }
    await showAlarms();
    const asked = page.alarms.find((alarm) => alarm.id === params.alarmId);
    if (asked) edit(asked);
    else {
      fillForm(null);
      F.focusFirstField(byId('alarm-form'));
    }
  }

  function bind() {
    byId('back-link').href = menuUrl();
    page.guard = F.bindSubmitForm(byId('alarm-form'), { leave: goBack, save });
    byId('new-btn').addEventListener('click', () => {
      page.editing = null;
      fillForm(null);
      byId('alarm-date').focus();
    });
  }

  F.startPage({ page, bind, load, errorMessage: '警報記録の読み込みに失敗しました' });
})(window);
