/*
 * A site's equipment ledger: transformers and panels grouped by type, added, edited,
 * deleted and reordered within their type. Publishes `EquipmentLedgerPage`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const Types = global.EquipmentTypes;
  const controls = F.rowControls;

  const state = {
    db: null,
    userId: null,
    params: {},
    companyId: null,
    siteId: null,
    byType: {},
    reorder: false,
    collapsed: new Set(),
    // Reorder batches are applied in the order of the moves.
    orderSaves: Promise.resolve(),
  };
  const el = {};
  let deleteDialog = null;
  const byId = F.byId;
  const { isBlank } = global.ValueHelpers;

  function setStatus(message) {
    el.status.textContent = message;
    el.status.hidden = message === '';
  }

  function go(url) {
    global.location.href = url;
  }

  // ---- Texts ----------------------------------------------------------------------------

  // The secondary side of a single-phase three-wire transformer has two voltages (210-105V).
  function formatVoltage(spec) {
    const secondary = isBlank(spec.voltage2) ? '' : String(spec.voltage2) + (isBlank(spec.voltage3) ? '' : '-' + spec.voltage3);
    const parts = [isBlank(spec.voltage1) ? '' : String(spec.voltage1), secondary].filter((part) => part !== '').map((part) => part + 'V');
    return parts.length === 2 ? parts[0] + ' ' + (spec.voltageSeparator || '/') + ' ' + parts[1] : parts.join('');
  }

  function formatEquipmentMeta(entry) {
    if (entry.equipmentType !== 'transformer') return '';
    const spec = entry.spec;
    return [isBlank(spec.capacity) ? '' : String(spec.capacity) + (spec.capacityUnit || 'kVA'), spec.phase || '', formatVoltage(spec)]
      .filter(Boolean)
      .join(' / ');
  }

  // ---- Navigation --------------------------------------------------------------------------

  function formUrl(type, equipmentId) {
    let url = type.formPage + '?companyId=' + F.encodeQueryValue(state.companyId) + '&siteId=' + F.encodeQueryValue(state.siteId);
    if (type.formPage === 'equipment-form.html') url += '&type=' + F.encodeQueryValue(type.id);
    if (equipmentId) url += '&equipmentId=' + F.encodeQueryValue(equipmentId);
    url = F.versionedPageUrl(url);
    for (const key of ['returnTo', 'month', 'section']) {
      if (state.params[key]) url = U.appendQueryParam(url, key, state.params[key]);
    }
    return url;
  }

  // ---- Loading ---------------------------------------------------------------------------------

  async function loadContext() {
    const context = await F.loadSiteContext(state.db, state.userId, state.companyId, state.siteId).catch(
      F.onMissingRecord((message) => {
        global.AppDialog.alert(message).then(() => go('customers.html'));
      }),
    );
    if (!context) return false;
    byId('context-company').textContent = context.company.name || '';
    byId('context-site').textContent = context.site.name || '';
    return true;
  }

  async function loadLedger() {
    if (await loadContext()) await loadEquipments();
  }

  function loadEquipments() {
    setStatus('読み込み中…');
    return F.equipmentsCollection(state.db, state.userId, state.companyId, state.siteId)
      .get()
      .then(
        (snapshot) => {
          const byType = {};
          for (const type of Types.list) byType[type.id] = [];
          for (const doc of snapshot.docs) {
            const data = doc.data();
            const entry = {
              id: doc.id,
              equipmentType: data.equipmentType,
              name: typeof data.name === 'string' ? data.name : '',
              sortOrder: F.sortOrderValue(data.sortOrder),
              spec: data.spec !== null && typeof data.spec === 'object' ? data.spec : {},
            };
            if (!byType[entry.equipmentType]) byType[entry.equipmentType] = [];
            byType[entry.equipmentType].push(entry);
          }
          for (const type of Types.list) byType[type.id] = F.sortBySortOrder(byType[type.id]);
          state.byType = byType;
          setStatus('');
          render();
          applyInitialFocusType();
        },
        (error) => {
          console.error('設備台帳の読み込みに失敗しました', error);
          setStatus('設備台帳の読み込みに失敗しました。');
        },
      );
  }

  function applyInitialFocusType() {
    const typeId = state.params.type;
    if (!typeId || !Types.getById(typeId)) return;
    state.collapsed.delete(typeId);
    render();
    const group = Array.from(el.list.children).find((node) => node.dataset.typeId === typeId);
    if (group) group.scrollIntoView({ block: 'start', behavior: 'auto' });
  }

  // ---- Rendering ---------------------------------------------------------------------------------

  function renderRow(type, entry, index, count) {
    const actions = document.createElement('div');
    actions.className = 'site-actions';
    actions.append(
      controls.arrows(index, count),
      ...controls.actions(
        [
          ['編集', 'edit-equipment', 'btn-secondary'],
          ['削除', 'delete-equipment', 'btn-danger', true],
        ],
        'desktop-actions',
      ),
    );
    return controls.nestedRow({
      data: { id: entry.id, typeId: type.id, type: 'equipment' },
      draggable: state.reorder,
      name: entry.name || type.label,
      meta: formatEquipmentMeta(entry),
      actions,
    });
  }

  function renderType(type) {
    const entries = state.byType[type.id] || [];
    const collapsed = state.collapsed.has(type.id) && !state.reorder;
    const group = document.createElement('li');
    group.className = 'company-group';
    group.dataset.typeId = type.id;

    const header = document.createElement('div');
    header.className = 'company-item';
    header.dataset.typeId = type.id;
    header.dataset.rowKind = 'type-header';
    const name = document.createElement('p');
    name.className = 'company-name';
    name.textContent = type.label;
    if (entries.length > 0) {
      const count = document.createElement('span');
      count.className = 'company-site-count';
      count.textContent = '（' + entries.length + '件）';
      name.append(' ', count);
    }
    header.append(
      controls.button(collapsed ? '▶' : '▼', 'collapse-btn', 'toggle-collapse', {
        'aria-expanded': collapsed ? 'false' : 'true',
        'aria-label': '設備一覧を表示切替',
      }),
      name,
    );

    const panel = document.createElement('div');
    panel.className = 'company-sites-panel' + (collapsed ? ' collapsed' : '');
    if (entries.length === 0 && !state.reorder) {
      const empty = document.createElement('p');
      empty.className = 'equipment-type-empty';
      empty.textContent = '登録された' + type.label + 'はありません。';
      panel.appendChild(empty);
    } else if (entries.length > 0) {
      const list = document.createElement('ul');
      list.className = 'nested-site-list';
      entries.forEach((entry, index) => list.appendChild(renderRow(type, entry, index, entries.length)));
      panel.appendChild(list);
    }
    if (!state.reorder) panel.appendChild(controls.button('＋ ' + type.addLabel, 'add-site-inline', 'add-equipment'));
    group.append(header, panel);
    return group;
  }

  function render() {
    el.list.textContent = '';
    for (const type of Types.list) el.list.appendChild(renderType(type));
  }

  // ---- Reordering ----------------------------------------------------------------------------------

  function move(typeId, from, to) {
    const entries = state.byType[typeId] || [];
    if (to < 0 || to >= entries.length || to === from) return;
    state.byType[typeId] = F.moveEntry(entries, from, to);
    state.byType[typeId].forEach((entry, index) => {
      entry.sortOrder = index;
    });
    render();
    setStatus('並び順を保存しています…');
    const collection = F.equipmentsCollection(state.db, state.userId, state.companyId, state.siteId);
    const refs = state.byType[typeId].map((entry) => collection.doc(entry.id));
    state.orderSaves = state.orderSaves
      .then(() => F.saveOrder(state.db, refs))
      .then(
        () => {
          if (el.status.textContent === '並び順を保存しています…') setStatus('');
        },
        (error) => {
          console.error('並び順の保存に失敗しました', error);
          return loadEquipments().then(() => setStatus(typeId + ' の並び順の保存に失敗しました。'));
        },
      );
  }

  function toggleReorder() {
    state.reorder = !state.reorder;
    document.body.classList.toggle('reorder-mode', state.reorder);
    document.body.classList.toggle('normal-mode', !state.reorder);
    el.reorderToggle.textContent = state.reorder ? '完了' : '並び替え';
    controls.closeMenus();
    render();
  }

  const indexOf = (typeId, id) => (state.byType[typeId] || []).findIndex((entry) => entry.id === id);
  const rowOf = (node) => (node instanceof Element ? node.closest('.site-item') : null);

  function bindDragAndDrop() {
    controls.bindRowDragging(el.list, {
      rowSelector: '.site-item',
      isActive: () => state.reorder,
      onDrop: (dragged, target) => {
        if (target.typeId === dragged.typeId && target.id !== dragged.id) {
          move(dragged.typeId, indexOf(dragged.typeId, dragged.id), indexOf(dragged.typeId, target.id));
        }
      },
    });
  }

  // ---- Actions and deletion ---------------------------------------------------------------------------

  function onListClick(event) {
    const control = event.target instanceof Element ? event.target.closest('[data-action]') : null;
    if (!control || !el.list.contains(control) || control.disabled) return;
    if (control.dataset.action === 'menu') {
      event.stopPropagation();
      controls.toggleMenu(control);
      return;
    }
    controls.closeMenus();
    const typeId = control.closest('.company-group').dataset.typeId;
    const type = Types.getById(typeId);
    const row = rowOf(control);
    const entry = row ? (state.byType[typeId] || []).find((item) => item.id === row.dataset.id) : null;
    switch (control.dataset.action) {
      case 'toggle-collapse':
        if (state.collapsed.has(typeId)) state.collapsed.delete(typeId);
        else state.collapsed.add(typeId);
        render();
        break;
      case 'up':
      case 'down': {
        const from = indexOf(typeId, entry.id);
        move(typeId, from, from + (control.dataset.action === 'up' ? -1 : 1));
        break;
      }
      case 'add-equipment':
        go(formUrl(type));
        break;
      case 'edit-equipment':
        go(formUrl(type, entry.id));
        break;
      case 'delete-equipment':
        deleteDialog.open(entry.id, entry.name, '過去の月次報告書に記録された内容は変更されません。操作は取り消せません。');
        break;
      default:
        break;
    }
  }

  function removeEquipment(equipmentId) {
    return F.equipmentsCollection(state.db, state.userId, state.companyId, state.siteId).doc(equipmentId).delete();
  }

  function bind() {
    state.params = F.getQueryParams();
    state.companyId = state.params.companyId || null;
    state.siteId = state.params.siteId || null;
    if (!state.companyId || !state.siteId) {
      global.AppDialog.alert('事業場が指定されていません。').then(() => go('customers.html'));
      return false;
    }
    el.status = byId('status-msg');
    el.list = byId('equipment-type-list');
    el.reorderToggle = byId('reorder-toggle');

    const back = U.resolveReturnUrl(state.params, state.companyId, state.siteId, state.params.month, null);
    if (back) byId('back-link').href = back;
    document.body.classList.add('normal-mode');
    el.list.addEventListener('click', onListClick);
    bindDragAndDrop();
    document.addEventListener('click', () => controls.closeMenus());
    el.reorderToggle.addEventListener('click', toggleReorder);
    deleteDialog = controls.bindDeleteDialog({ remove: removeEquipment, afterDelete: loadEquipments });
    return true;
  }

  // Called by the page's start script with the services it opened.
  function init(auth, db) {
    F.startPage({ page: state, services: { auth, db }, bind, load: loadLedger, errorMessage: '設備台帳の読み込みに失敗しました' });
  }

  global.EquipmentLedgerPage = { init };
})(window);
