/*
 * The form of one finding (指摘事項), asked in the program's dialog wherever the
 * inspector is: the notes section, the month's menu, a review finding, the office's list.
 * Enter moves through its fields, Ctrl+Enter saves; a finding without text is not saved
 * and the dialog says why. The photos of the finding's month may be chosen for it. Publishes `FindingForm`.
 */
(function (global) {
  'use strict';

  const Fi = global.Findings;
  const U = global.InspectionUtils;
  let formCount = 0;

  function element(tag, className, textValue) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (textValue !== undefined) node.textContent = textValue;
    return node;
  }

  // A labelled field; `control` is the input or select.
  function field(label, control, note) {
    const group = element('div', 'form-group finding-form-field');
    const caption = element('label', '', label);
    caption.htmlFor = control.id;
    group.append(caption, control);
    if (note) group.append(element('p', 'form-section-note', note));
    return group;
  }

  function input(id, name, value, { placeholder = '', monthField = false } = {}) {
    const node = element('input');
    node.type = 'text';
    node.id = id;
    node.name = name;
    node.value = value;
    node.autocomplete = 'off';
    if (placeholder) node.placeholder = placeholder;
    if (monthField) {
      node.inputMode = 'numeric';
      node.maxLength = 7;
    }
    return node;
  }

  function select(id, name, labels, value) {
    const node = element('select');
    node.id = id;
    node.name = name;
    for (const [key, label] of Object.entries(labels)) {
      const option = element('option', '', label);
      option.value = key;
      node.append(option);
    }
    node.value = value;
    return node;
  }

  // The month's photos ({ id, caption } in their order) as check boxes, those of the
  // finding checked; none without photos.
  function photoChoices(photos, chosen) {
    if (photos.length === 0) return { node: null, read: () => chosen };
    const node = element('fieldset', 'finding-form-photos');
    node.append(element('legend', '', 'この月の写真'));
    const boxes = photos.map((photo, index) => {
      const label = element('label', 'checkbox-label');
      const box = element('input');
      box.type = 'checkbox';
      box.value = photo.id;
      box.checked = chosen.includes(photo.id);
      label.append(box, '写真 ' + (index + 1) + (photo.caption ? '：' + photo.caption : ''));
      node.append(label);
      return box;
    });
    // A photo deleted since stays chosen: the finding keeps what it was given.
    const gone = chosen.filter((id) => !photos.some((photo) => photo.id === id));
    return { node, read: () => [...boxes.filter((box) => box.checked).map((box) => box.value), ...gone] };
  }

  // The photos of the finding's month, for choosing; none when they cannot be read.
  async function readPhotos({ db, userId, companyId, siteId }, month) {
    try {
      const snapshot = await global.FormUtils.photosCollection(db, userId, companyId, siteId, month).orderBy('sortOrder').get();
      return snapshot.docs.map((doc) => ({ id: doc.id, caption: typeof doc.data().caption === 'string' ? doc.data().caption : '' }));
    } catch (error) {
      console.error('写真を読み込めませんでした', error);
      return [];
    }
  }

  // The form's nodes, filled from `values`; the month fields of a status show with it.
  function build(values) {
    formCount += 1;
    const id = (name) => 'finding-' + name + '-' + formCount;
    const form = element('form', 'finding-form');
    form.noValidate = true;
    const controls = {
      text: input(id('text'), 'text', values.text, { placeholder: '例: 高圧碍子にひび' }),
      place: input(id('place'), 'place', values.place, { placeholder: '例: キュービクル 受電盤' }),
      severity: select(id('severity'), 'severity', Fi.SEVERITY_LABEL, values.severity || 'advise'),
      advice: input(id('advice'), 'advice', values.advice, { placeholder: '例: 次回停電時に交換をお勧めします' }),
      status: select(id('status'), 'status', Fi.STATUS_LABEL, values.status || 'open'),
      plannedMonth: input(id('planned'), 'plannedMonth', values.plannedMonth || '', { placeholder: '2026-10', monthField: true }),
      closedMonth: input(id('closed'), 'closedMonth', values.closedMonth || '', { placeholder: '2026-10', monthField: true }),
      closedNote: input(id('note'), 'closedNote', values.closedNote, { placeholder: '例: 碍子を交換済み' }),
    };
    const planned = field('対応予定月', controls.plannedMonth, '年-月（例: 2026-10）');
    const closed = element('div', 'finding-form-closed');
    closed.append(field('完了月', controls.closedMonth), field('対応内容', controls.closedNote));
    form.append(
      field('指摘内容（必須）', controls.text),
      field('場所・設備', controls.place),
      field('区分', controls.severity),
      field('助言（お客様へのご提案）', controls.advice),
      field('対応状況', controls.status),
      planned,
      closed,
    );
    const showStatusFields = () => {
      planned.hidden = controls.status.value !== 'planned';
      closed.hidden = controls.status.value !== 'done';
    };
    controls.status.addEventListener('change', showStatusFields);
    showStatusFields();
    return { form, controls };
  }

  function readControls(controls, values, photos) {
    const read = {};
    for (const [name, control] of Object.entries(controls)) read[name] = control.value;
    if (read.status === 'done' && read.closedMonth.trim() === '') read.closedMonth = values.month;
    for (const key of ['plannedMonth', 'closedMonth']) read[key] = read[key].trim();
    return { ...read, photoIds: photos.read(), openedMonth: values.openedMonth };
  }

  // Asks for a finding of the site: `finding` (as Findings.normalize gives it) to change
  // one, else a new one of `month`, its fields from `initial` (a review finding's text).
  // Resolves the saved finding's id, or null when cancelled.
  async function open({ db, userId, companyId, siteId, month, finding = null, initial = {} }) {
    const source = finding || { text: '', place: '', severity: 'advise', advice: '', status: 'open', closedNote: '', ...initial };
    const values = { month, openedMonth: finding ? finding.openedMonth || month : month };
    const { form, controls } = build(source);
    const photos = photoChoices(
      U.isMonthKey(values.openedMonth) ? await readPhotos({ db, userId, companyId, siteId }, values.openedMonth) : [],
      finding ? finding.photoIds : [],
    );
    if (photos.node) form.append(photos.node);
    let savedId = null;
    const save = async () => {
      savedId = await Fi.save(db, userId, companyId, siteId, finding ? finding.id : null, readControls(controls, values, photos));
    };
    const saveButton = () => form.closest('dialog').querySelector('[data-choice="save"]');
    global.FormUtils.bindEnterNavigation(form, {
      onCtrlEnter: () => {
        const button = saveButton();
        if (button && !button.disabled) button.click();
      },
    });
    // Enter in the last field goes on to 保存, which is the dialog's, not the form's.
    form.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229 || event.ctrlKey || event.shiftKey || event.altKey) return;
      if (document.activeElement === event.target && event.target.matches('input, select')) saveButton().focus();
    });
    const answered = global.AppDialog.ask({
      heading: finding ? '指摘事項の変更' : '指摘事項の追加（' + Fi.monthLabel(month) + '）',
      message: 'Enter で次の項目へ、Ctrl+Enter で保存します。',
      content: form,
      className: 'finding-dialog',
      buttons: [
        { answer: 'save', label: '保存', kind: 'primary' },
        { answer: 'cancel', label: 'キャンセル', kind: 'secondary' },
      ],
      focus: 'save',
      cancel: 'cancel',
      act: save,
      failure: '指摘事項を保存できませんでした。',
    });
    // The dialog is in the page once the dialogs asked before it are answered; its first
    // field then takes the focus.
    let settled = false;
    const focusWhenShown = () => {
      if (form.isConnected) controls.text.focus();
      else if (!settled) requestAnimationFrame(focusWhenShown);
    };
    requestAnimationFrame(focusWhenShown);
    const answer = await answered.finally(() => {
      settled = true;
    });
    return answer === 'save' ? savedId : null;
  }

  global.FindingForm = { open };
})(window);
