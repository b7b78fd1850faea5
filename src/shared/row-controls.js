/*
 * The row controls of the reorderable lists (customers, equipment ledger): buttons,
 * drag handle and arrows, the row's actions and "⋮" menu, nested rows, drag and drop
 * of rows and the delete confirmation. Extends `FormUtils`.
 */
(function (global) {
  'use strict';

  function controlButton(label, className, action, attributes = {}) {
    const node = document.createElement('button');
    node.type = 'button';
    node.className = className;
    node.textContent = label;
    if (action) node.dataset.action = action;
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    return node;
  }

  const rowControls = {
    button: controlButton,
    dragHandle() {
      const handle = document.createElement('span');
      handle.className = 'drag-handle';
      handle.textContent = '≡';
      handle.title = 'ドラッグして並び替え';
      return handle;
    },
    // The up and down buttons of the row at `index` among `count` rows.
    arrows(index, count) {
      const box = document.createElement('div');
      box.className = 'reorder-btns';
      const up = controlButton('↑', '', 'up', { 'aria-label': '上へ移動' });
      const down = controlButton('↓', '', 'down', { 'aria-label': '下へ移動' });
      up.disabled = index === 0;
      down.disabled = index === count - 1;
      box.append(up, down);
      return box;
    },
    // The row's full-width buttons and the compact "⋮" menu with the same actions;
    // each action is [label, action, button style, danger].
    actions(actions, desktopClass) {
      const desktop = document.createElement('div');
      desktop.className = desktopClass;
      const menu = document.createElement('div');
      menu.className = 'action-menu mobile-action-menu';
      const dropdown = document.createElement('div');
      dropdown.className = 'action-menu-dropdown';
      for (const [label, action, style, danger] of actions) {
        desktop.appendChild(controlButton(label, 'btn btn-sm ' + style, action));
        dropdown.appendChild(controlButton(label, danger ? 'danger' : '', action));
      }
      menu.append(controlButton('⋮', 'icon-btn', 'menu', { 'aria-label': 'メニュー' }), dropdown);
      return [desktop, menu];
    },
    // A nested row (a site under its company, equipment under its type): prefix, drag
    // handle, name with its meta line when there is one, then the row's actions.
    nestedRow({ data, draggable, name, meta, actions }) {
      const item = document.createElement('li');
      item.className = 'site-item nested-site';
      Object.assign(item.dataset, data);
      item.draggable = draggable;
      const prefix = document.createElement('span');
      prefix.className = 'site-prefix';
      prefix.textContent = '＋';
      const body = document.createElement('div');
      body.className = 'site-item-body';
      const nameLine = document.createElement('p');
      nameLine.className = 'site-name';
      nameLine.textContent = name;
      body.appendChild(nameLine);
      if (meta) {
        const metaLine = document.createElement('p');
        metaLine.className = 'site-meta';
        metaLine.textContent = meta;
        body.appendChild(metaLine);
      }
      item.append(prefix, rowControls.dragHandle(), body, actions);
      return item;
    },
    // Drag and drop of the list's rows while `isActive()`: `onDrop(dragged, target)` gets
    // the data attributes of the dragged row and of the row it was dropped on. Only a drag
    // that started on one of the rows counts: selected text or a file from another program
    // dropped on a row changes nothing.
    bindRowDragging(list, { rowSelector, isActive, onDrop }) {
      const ROW_DRAG_TYPE = 'application/x-belmora-row';
      let dragged = null;
      const rowOf = (node) => (node instanceof Element ? node.closest(rowSelector) : null);
      const isRowDrag = (event) =>
        dragged !== null && event.dataTransfer !== null && Array.from(event.dataTransfer.types).includes(ROW_DRAG_TYPE);
      // The drop redraws the list, so the dragged row may be gone before its drag ends:
      // the drag is forgotten at the drop as well as at the end.
      const forget = () => {
        list.querySelectorAll('.dragging').forEach((node) => node.classList.remove('dragging'));
        dragged = null;
      };
      list.addEventListener('dragstart', (event) => {
        const row = rowOf(event.target);
        if (!isActive() || !row) return;
        dragged = { ...row.dataset };
        row.classList.add('dragging');
        event.dataTransfer.effectAllowed = 'move';
        event.dataTransfer.setData(ROW_DRAG_TYPE, row.dataset.id);
        event.dataTransfer.setData('text/plain', row.dataset.id);
      });
      list.addEventListener('dragover', (event) => {
        if (!isActive() || !isRowDrag(event) || !rowOf(event.target)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'move';
      });
      list.addEventListener('drop', (event) => {
        const row = rowOf(event.target);
        const source = isRowDrag(event) ? dragged : null;
        forget();
        if (!isActive() || !source || !row) return;
        event.preventDefault();
        onDrop(source, { ...row.dataset });
      });
      list.addEventListener('dragend', forget);
    },
    closeMenus() {
      document.querySelectorAll('.action-menu-dropdown.open').forEach((menu) => menu.classList.remove('open'));
    },
    // "⋮" opens its own dropdown and closes the others; a second click closes it.
    toggleMenu(toggle) {
      const dropdown = toggle.parentElement.querySelector('.action-menu-dropdown');
      const wasOpen = dropdown.classList.contains('open');
      rowControls.closeMenus();
      if (!wasOpen) dropdown.classList.add('open');
    },
    // 「name」を削除しますか？ with the name in bold, as text.
    deleteQuestion(name) {
      const bold = document.createElement('b');
      bold.textContent = name;
      return ['「', bold, '」を削除しますか？'];
    },
    // The list's delete question, in the program's dialog (AppDialog): `open(target, name,
    // warning)` asks about the entry above the warning, with キャンセル focused. 削除する
    // runs `remove(target)` with the dialog's buttons held, so that one answer deletes
    // once; a deletion that succeeded closes the dialog and `afterDelete()` follows, one
    // that failed is told in the dialog, which stays open.
    bindDeleteDialog({ remove, afterDelete }) {
      return {
        open(target, name, warning) {
          return global.AppDialog.ask({
            heading: '削除の確認',
            message: rowControls.deleteQuestion(name),
            content: warning
              ? [Object.assign(document.createElement('p'), { className: 'form-footnote app-dialog-warning', textContent: warning })]
              : null,
            buttons: [
              { answer: 'cancel', label: 'キャンセル' },
              { answer: 'delete', label: '削除する', kind: 'danger' },
            ],
            focus: 'cancel',
            cancel: 'cancel',
            act: () => remove(target),
            failure: '削除に失敗しました。しばらくしてから再度お試しください。',
          }).then((answer) => (answer === 'delete' ? afterDelete() : undefined));
        },
      };
    },
  };

  Object.assign(global.FormUtils, { rowControls });
})(window);
