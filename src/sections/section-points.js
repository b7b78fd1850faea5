/*
 * A section of the section editor: the inspection points, one mark each.
 * Registers its factory in `InspectionSections`; the frame (section-frame.js, started by inspection-section.js) calls
 * it with its services and opens what it returns.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;

  function create(frame) {
    const { page, byId, isMap, dispatchInput, scheduleAutosave, readPreviousMonth, storedSection } = frame;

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
          global.AppDialog.alert('一括入力する値を選択してください。');
          return;
        }
        selectors().forEach((select) => {
          select.value = value;
        });
        dispatchInput(page.form);
      }

      async function copyPrevious() {
        const previous = await readPreviousMonth();
        if (!previous) return;
        const { title, record } = previous;
        const stored = storedSection(record);
        const items = U.normalizePointsItems(isMap(stored) ? stored.items : null);
        if (!Object.values(items).some((mark) => typeof mark === 'string' && mark !== '')) {
          await global.AppDialog.alert(title + ' の点検箇所データは登録されていません。');
          return;
        }
        fillItems(items);
        dispatchInput(page.form);
        scheduleAutosave();
        await global.AppDialog.alert(title + ' の点検箇所データをコピーしました。');
      }

      function bind() {
        buildList();
        byId('copy-prev-points-btn').addEventListener('click', copyPrevious);
        byId('points-bulk-apply-btn').addEventListener('click', bulkApply);
      }

      function fill(stored) {
        if (isMap(stored)) fillItems(stored.items);
      }

      return { formId: 'points-form', errorId: 'points-form-error', cancelId: 'points-cancel-btn', bind, fill, read };
    })();

    return pointsSection;
  }

  global.InspectionSections = Object.assign(global.InspectionSections || {}, { points: create });
})(window);
