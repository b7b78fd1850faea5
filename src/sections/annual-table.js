/*
 * The table sections of the annual inspection (低圧絶縁抵抗, 高圧絶縁抵抗, 接地抵抗, 保護継電器,
 * その他の点検): one card a row, each value with its limit and 良 / 否 as it is typed and
 * last year's value beside it. Rows are added (Enter in a row's last field, or the add
 * button), moved (Alt+↑ / Alt+↓, the arrows) and removed (the row's 削除) by keyboard.
 * Names, classes and settings carried from last year are skipped by Enter, so that a year
 * is typed reading by reading; Tab still reaches them.
 * Registers its factories in `AnnualSections`; the frame (section-frame.js) opens them.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const { own, isBlank } = U.helpers;

  const options = (map) => Object.entries(map).map(([value, entry]) => [value, typeof entry === 'string' ? entry : entry.label]);
  const MARKS = [['', '—'], ...options(U.JUDGEMENT_LABEL)];
  const RELAY_OPTIONS = Object.keys(U.RELAY_KINDS).map((kind) => [kind, kind + '（' + U.RELAY_KINDS[kind].label + '）']);

  // The columns of each table: `carried` values stay from last year (and Enter skips them
  // once filled), `measured` ones show last year's value, `shows(row)` hides a column the
  // row's kind does not have (a value typed anyway still shows).
  const mark = { field: 'mark', label: '判定', type: 'select', options: MARKS };
  const remark = { field: 'remark', label: '備考', type: 'text', wide: true };
  const relayHas = (what) => (row) => own(U.RELAY_KINDS, row.kind) && Boolean(U.RELAY_KINDS[row.kind][what]);
  const COLUMNS = Object.freeze({
    lowVoltage: [
      { field: 'panel', label: '盤', type: 'text', carried: true },
      { field: 'circuit', label: '回路', type: 'text', carried: true },
      { field: 'voltageClass', label: '電圧区分', type: 'select', options: options(U.VOLTAGE_CLASSES), carried: true },
      { field: 'megohm', label: '絶縁抵抗', unit: 'MΩ', type: 'number', measured: true },
      { field: 'leakageMa', label: '漏れ電流', unit: 'mA', type: 'number', measured: true },
      mark,
      remark,
    ],
    highVoltage: [
      { field: 'equipment', label: '機器', type: 'text', carried: true },
      { field: 'testVoltageV', label: '試験電圧', unit: 'V', type: 'number', carried: true },
      { field: 'megohm', label: '絶縁抵抗', unit: 'MΩ', type: 'number', measured: true },
      mark,
      remark,
    ],
    earthing: [
      { field: 'kind', label: '種別', type: 'select', options: options(U.EARTHING_KINDS), carried: true },
      { field: 'place', label: '接地箇所', type: 'text', carried: true },
      { field: 'ohm', label: '接地抵抗', unit: 'Ω', type: 'number', measured: true },
      { field: 'faultCurrentA', label: '1線地絡電流 I', unit: 'A', type: 'number', carried: true, shows: (row) => row.kind === 'B' },
      {
        field: 'disconnect',
        label: '遮断',
        type: 'select',
        options: options(U.B_DISCONNECT),
        carried: true,
        shows: (row) => row.kind === 'B',
      },
      {
        field: 'fastBreaker',
        label: '0.5秒以内の漏電遮断器',
        type: 'check',
        carried: true,
        shows: (row) => row.kind === 'C' || row.kind === 'D',
      },
      mark,
      remark,
    ],
    relays: [
      { field: 'kind', label: '種別', type: 'select', options: RELAY_OPTIONS, carried: true },
      { field: 'name', label: '名称', type: 'text', carried: true },
      { field: 'setCurrentA', label: '整定電流', unit: 'A', type: 'number', carried: true, shows: relayHas('current') },
      { field: 'setVoltageV', label: '整定電圧', unit: 'V', type: 'number', carried: true, shows: (row) => relayHas('voltage')(row) },
      { field: 'setLever', label: 'レバー', type: 'number', carried: true },
      { field: 'measuredCurrentA', label: '動作電流', unit: 'A', type: 'number', measured: true, shows: relayHas('current') },
      { field: 'measuredVoltageV', label: '動作電圧', unit: 'V', type: 'number', measured: true, shows: relayHas('voltage') },
      { field: 'timeAt130S', label: '130 % 時間', unit: 's', type: 'number', measured: true },
      { field: 'timeAt400S', label: '400 % 時間', unit: 's', type: 'number', measured: true },
      { field: 'tripTest', label: '遮断器の動作', type: 'select', options: MARKS, measured: true },
      mark,
      remark,
    ],
    other: [{ field: 'mark', label: '判定', type: 'select', options: [['', '—'], ...options(U.OTHER_CHECK_MARKS)] }, remark],
  });

  // The tables whose rows a limit judges: the inspector's 否 is the exception there.
  const JUDGED_BY_LIMITS = Object.freeze({ lowVoltage: true, earthing: true, relays: true });

  const NOTES = Object.freeze({
    lowVoltage: '回路ごとの絶縁抵抗。測れない回路は漏れ電流（1 mA 以下）で判定します。',
    highVoltage: '試験電圧 1000 V または 2000 V の測定値。判定は点検者が選びます。',
    earthing: 'A種・C種 10 Ω、D種 100 Ω（0.5秒以内の漏電遮断器で 500 Ω）、B種 150 / I Ω（自動遮断 2秒以内 300 / I、1秒以内 600 / I）。',
    relays: '動作電流は整定値の ±10 %、DGR の動作電圧は ±25 %、GR・DGR の動作時間は 130 % で 0.1〜0.3 s、400 % で 0.1〜0.2 s。',
    other: '発電機・蓄電池と各部の外観点検。',
  });

  function create(sectionKey) {
    return (frame) => {
      const { page, byId, dispatchInput, scheduleAutosave } = frame;
      const section = U.ANNUAL_SECTIONS.find((entry) => entry.key === sectionKey);
      const columns = COLUMNS[sectionKey];
      const list = byId('annual-rows');
      let rows = [];
      let previousRows = new Map();

      // ---- Values -----------------------------------------------------------------------------

      // A row as stored: numbers as numeric text (null when not a number), a damaged row as it was.
      function storedRow(row) {
        if (row.damaged) return row.original;
        const stored = { ...row };
        delete stored.damaged;
        delete stored.original;
        for (const column of columns) if (column.type === 'number') stored[column.field] = F.readNumericInputValue(row[column.field]);
        stored.judgement = U.annualRowLimit(sectionKey, stored, null).judgement;
        return stored;
      }

      // A column the row's kind lacks shows only to keep a value typed in it anyway.
      const defaults = U.ANNUAL_ROW_FIELDS[sectionKey];
      const shows = (column, row) =>
        !column.shows || column.shows(row) || (!isBlank(row[column.field]) && row[column.field] !== defaults[column.field]);
      const fieldId = (row, column) => U.annualFieldId(sectionKey, row.id, column.field);

      // Enter goes from reading to reading: past what stays from last year, past the remark,
      // and past the mark where a limit judges the row (Tab reaches them all).
      function skippedByEnter(row, column) {
        if (column.field === 'remark') return true;
        if (column.field === 'mark') return own(JUDGED_BY_LIMITS, sectionKey);
        return Boolean(column.carried) && previousRows.has(row.id) && !isBlank(row[column.field]);
      }

      // ---- Drawing --------------------------------------------------------------------------------

      function control(row, column) {
        let input;
        if (column.type === 'select') {
          input = document.createElement('select');
          const known = column.options.map(([value]) => value);
          const choices = [...column.options];
          // A stored value this program does not offer stays choosable, so that it is not lost.
          if (!isBlank(row[column.field]) && !known.includes(String(row[column.field])))
            choices.push([String(row[column.field]), String(row[column.field])]);
          for (const [value, label] of choices) input.append(new Option(label, value));
          input.value = isBlank(row[column.field]) ? '' : String(row[column.field]);
        } else if (column.type === 'check') {
          input = document.createElement('input');
          input.type = 'checkbox';
          input.checked = row[column.field] === true;
        } else {
          input = document.createElement('input');
          input.type = 'text';
          input.autocomplete = 'off';
          input.value = isBlank(row[column.field]) ? '' : String(row[column.field]);
          if (column.type === 'number') {
            input.inputMode = 'decimal';
            input.className = 'numeric-input';
          }
        }
        input.id = fieldId(row, column);
        input.dataset.field = column.field;
        if (skippedByEnter(row, column)) input.dataset.enterSkip = '';
        return input;
      }

      function fieldBox(row, column) {
        const box = document.createElement('div');
        box.className = 'annual-field' + (column.wide ? ' annual-field-wide' : '') + (column.type === 'check' ? ' annual-field-check' : '');
        const label = document.createElement('label');
        const input = control(row, column);
        label.htmlFor = input.id;
        label.textContent = column.label + (column.unit ? '（' + column.unit + '）' : '');
        box.append(label, input);
        if (column.measured || column.type === 'number') {
          const hint = document.createElement('span');
          hint.className = 'annual-field-hint';
          hint.dataset.hintFor = column.field;
          box.append(hint);
        }
        if (column.measured && previousRows.has(row.id)) {
          const before = previousRows.get(row.id)[column.field];
          if (!isBlank(before)) {
            const previous = document.createElement('span');
            previous.className = 'annual-field-previous';
            const shown = column.type === 'select' && own(U.JUDGEMENT_LABEL, before) ? U.JUDGEMENT_LABEL[before] : String(before);
            previous.textContent = '前年 ' + shown + (column.unit ? ' ' + column.unit : '');
            box.append(previous);
          }
        }
        return box;
      }

      function rowItem(row, index) {
        const item = document.createElement('li');
        item.className = 'annual-row';
        item.dataset.id = row.id;
        const head = document.createElement('div');
        head.className = 'annual-row-head';
        const number = document.createElement('span');
        number.className = 'annual-row-number';
        number.textContent = index + 1 + '.';
        const name = document.createElement('span');
        name.className = 'annual-row-name';
        const badge = document.createElement('span');
        badge.className = 'annual-row-judgement';
        const limit = document.createElement('span');
        limit.className = 'annual-row-limit';
        const controls = document.createElement('div');
        controls.className = 'annual-row-controls';
        if (sectionKey !== 'other') {
          controls.append(F.rowControls.arrows(index, rows.length), F.rowControls.button('削除', 'btn btn-sm btn-secondary', 'delete'));
        }
        head.append(number, name, badge, limit, controls);
        item.append(head);
        if (row.damaged) {
          const note = document.createElement('p');
          note.className = 'form-error';
          note.textContent = '読み取れない行です。この行はそのまま保存されます（削除もできます）。';
          item.append(note);
        } else {
          const fields = document.createElement('div');
          fields.className = 'annual-row-fields';
          // A point of the visual check is named in the head; its area stands beside its mark.
          if (sectionKey === 'other' && !isBlank(row.group)) {
            const area = document.createElement('span');
            area.className = 'annual-field annual-other-label';
            area.textContent = String(row.group);
            fields.append(area);
          }
          for (const column of columns) if (shows(column, row)) fields.append(fieldBox(row, column));
          item.append(fields);
        }
        showJudgement(item, row, index);
        return item;
      }

      // The row's limits and 良 / 否 as the values now read, in its head and under each field.
      function showJudgement(item, row, index) {
        const name = item.querySelector('.annual-row-name');
        name.textContent = U.annualRowName(sectionKey, row, index);
        if (row.damaged) return;
        const stored = storedRow(row);
        const result = U.annualRowLimit(sectionKey, stored, null);
        const badge = item.querySelector('.annual-row-judgement');
        badge.textContent = own(U.OTHER_CHECK_MARKS, result.judgement) ? U.OTHER_CHECK_MARKS[result.judgement] : '—';
        badge.className = 'annual-row-judgement' + (result.judgement ? ' is-' + result.judgement : '');
        item.querySelector('.annual-row-limit').textContent = result.limitText ? '基準 ' + result.limitText : '';
        for (const hint of item.querySelectorAll('[data-hint-for]')) {
          const field = hint.dataset.hintFor;
          const typed = row[field];
          const unreadable = !isBlank(typed) && String(typed).trim() !== '' && stored[field] === null;
          const check = result.fields[field];
          hint.classList.toggle('is-bad', unreadable || Boolean(check && check.judgement === 'bad'));
          hint.classList.toggle('is-good', !unreadable && Boolean(check && check.judgement === 'good'));
          if (unreadable) hint.textContent = '数値で入力してください（数値でない値は保存されません）';
          else if (check)
            hint.textContent = (check.limitText ? check.limitText + ' ' : '') + (check.judgement ? U.JUDGEMENT_LABEL[check.judgement] : '');
          else hint.textContent = '';
        }
      }

      function render(focus) {
        const fragment = document.createDocumentFragment();
        rows.forEach((row, index) => fragment.append(rowItem(row, index)));
        // The form starts in the first row's first value to type, found without laying out
        // the rows below (which a long table leaves for when they come into view).
        const first = fragment.querySelector('.annual-row-fields :is(input, select):not([data-enter-skip])');
        if (first) first.dataset.firstField = '';
        list.replaceChildren(fragment);
        if (focus) {
          const target = byId(focus);
          if (target) F.focusField(target);
        }
      }

      function changed() {
        dispatchInput(page.form);
        scheduleAutosave();
      }

      // ---- Row controls ---------------------------------------------------------------------------

      // A new row after the last: a circuit on the same panel and class as the row above.
      function addRow() {
        const last = rows[rows.length - 1];
        const start = sectionKey === 'lowVoltage' && last && !last.damaged ? { panel: last.panel, voltageClass: last.voltageClass } : {};
        const row = U.newAnnualRow(sectionKey, start);
        rows.push(row);
        // The first value still to type (after a panel taken from the row above, a kind chosen).
        const focusColumn =
          columns.find((column) => shows(column, row) && isBlank(row[column.field]) && column.type !== 'select') || columns[0];
        render(U.annualFieldId(sectionKey, row.id, focusColumn.field));
        changed();
      }

      function moveRow(id, step, field) {
        const at = rows.findIndex((row) => row.id === id);
        const to = at + step;
        if (at < 0 || to < 0 || to >= rows.length) return;
        [rows[at], rows[to]] = [rows[to], rows[at]];
        render(field ? U.annualFieldId(sectionKey, id, field) : null);
        if (!field) {
          const button = list.querySelector('[data-id="' + CSS.escape(id) + '"] [data-action="' + (step < 0 ? 'up' : 'down') + '"]');
          if (button && !button.disabled) button.focus();
          else {
            const other = list.querySelector('[data-id="' + CSS.escape(id) + '"] [data-action="' + (step < 0 ? 'down' : 'up') + '"]');
            if (other) other.focus();
          }
        }
        changed();
      }

      async function deleteRow(id) {
        const at = rows.findIndex((row) => row.id === id);
        if (at < 0) return;
        const row = rows[at];
        const typed = row.damaged || columns.some((column) => column.field !== 'mark' && !column.carried && !isBlank(row[column.field]));
        const name = U.annualRowName(sectionKey, row, at);
        if (
          typed &&
          !(await global.AppDialog.confirm('「' + name + '」の行を削除しますか？入力した値も消えます。', {
            okLabel: '削除する',
            danger: true,
          }))
        ) {
          return;
        }
        rows.splice(at, 1);
        const next = rows[Math.min(at, rows.length - 1)];
        render(null);
        if (next) {
          const first = list.querySelector('[data-id="' + CSS.escape(next.id) + '"] input, [data-id="' + CSS.escape(next.id) + '"] select');
          if (first) F.focusField(first);
        } else byId('annual-add-row').focus();
        changed();
      }

      const isComposing = (event) => event.isComposing || event.keyCode === 229;

      function bind() {
        byId('annual-add-row').addEventListener('click', addRow);
        list.addEventListener('input', (event) => updateFrom(event.target));
        list.addEventListener('change', (event) => updateFrom(event.target, true));
        list.addEventListener('click', (event) => {
          const button = event.target.closest('button[data-action]');
          const item = event.target.closest('.annual-row');
          if (!button || !item) return;
          if (button.dataset.action === 'up') moveRow(item.dataset.id, -1);
          else if (button.dataset.action === 'down') moveRow(item.dataset.id, 1);
          else if (button.dataset.action === 'delete') deleteRow(item.dataset.id);
        });
        list.addEventListener('keydown', (event) => {
          const item = event.target.closest('.annual-row');
          if (!item || isComposing(event)) return;
          if (event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown') && sectionKey !== 'other') {
            event.preventDefault();
            moveRow(item.dataset.id, event.key === 'ArrowUp' ? -1 : 1, event.target.dataset.field || null);
            return;
          }
          if (event.key !== 'Enter' || event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return;
          // From a field Enter passes by (a remark typed after Tab), Enter goes on to the next it visits.
          if (event.target.hasAttribute('data-enter-skip') && event.target.tagName === 'INPUT') {
            const after = F.enterStops(page.form).find(
              (stop) => event.target.compareDocumentPosition(stop) & Node.DOCUMENT_POSITION_FOLLOWING,
            );
            if (after) {
              event.preventDefault();
              event.stopPropagation();
              F.focusField(after);
              return;
            }
          }
          // Enter in the last row's last field adds a row: the way on through a table typed by keyboard.
          if (sectionKey === 'other') return;
          const stops = F.enterStops(page.form).filter((stop) => item.contains(stop));
          if (item !== list.lastElementChild || stops[stops.length - 1] !== event.target) return;
          const row = rows.find((entry) => entry.id === item.dataset.id);
          const typed = row && columns.some((column) => !isBlank(row[column.field]) && !column.carried && column.field !== 'remark');
          if (!typed) return;
          event.preventDefault();
          event.stopPropagation();
          addRow();
        });
      }

      // A field's value into its row; a change of kind redraws the row with its own fields.
      function updateFrom(input, committed) {
        const item = input.closest('.annual-row');
        const field = input.dataset.field;
        if (!item || !field) return;
        const index = rows.findIndex((entry) => entry.id === item.dataset.id);
        const row = rows[index];
        if (!row) return;
        row[field] = input.type === 'checkbox' ? input.checked : input.value;
        if (field === 'kind' && committed) {
          item.replaceWith(rowItem(row, index));
          const again = byId(input.id);
          if (again) again.focus();
          return;
        }
        showJudgement(item, row, index);
      }

      function fill(record) {
        const current = U.normalizeAnnualRecord(record);
        const previous = U.normalizeAnnualRecord(page.previousRecord);
        previousRows = new Map(previous[section.field].filter((row) => !row.damaged).map((row) => [row.id, row]));
        rows = current[section.field];
        byId('annual-table-title').textContent = section.label;
        byId('annual-table-note').textContent = NOTES[sectionKey];
        byId('annual-add-row').parentElement.hidden = sectionKey === 'other';
        const damage = current.damage.filter((entry) => entry.sectionKey === sectionKey);
        const line = byId('annual-table-damage');
        line.textContent = damage.map((entry) => entry.text + '。行を入力して保存すると、この一覧で置き換わります。').join('\n');
        line.hidden = damage.length === 0;
        render(null);
      }

      function read() {
        return { [section.field]: rows.map(storedRow) };
      }

      // A table without rows has no field to start in: its add button takes the focus, so
      // that Enter adds the first row and Ctrl+Enter goes on.
      function start() {
        if (rows.length === 0 && sectionKey !== 'other') byId('annual-add-row').focus();
      }

      return { formId: 'annual-table-form', errorId: 'annual-table-error', cancelId: 'annual-table-cancel', bind, fill, read, start };
    };
  }

  const tables = {};
  for (const key of Object.keys(COLUMNS)) tables[key] = create(key);
  global.AnnualSections = Object.assign(global.AnnualSections || {}, tables);
})(window);
