/*
 * Corrections of a completed month in the section editor. Opening a section of such a
 * month says that changes are corrections; the first change of the visit asks for its
 * reason (訂正理由), and every save writes, with the section's data, the fields that now
 * differ from what the visit opened with, as the form shows them, into the record's
 * `revisions`. A confirmation of the customer's made before is kept and marked.
 * Publishes `SectionCorrections`; needs `RecordTrail`, `AppDialog` and `InspectionUtils`.
 */
(function (global) {
  'use strict';

  const T = global.RecordTrail;
  const U = global.InspectionUtils;
  const NOTICE = 'この月の点検は完了しています。ここでの変更は訂正として、訂正理由とともに記録されます。';
  const REASON_REFUSED = '訂正理由を入力してください。';
  const FIELDS = 'input, select, textarea';
  const SKIPPED_TYPES = new Set(['button', 'submit', 'reset', 'file', 'hidden', 'image']);

  const clean = (value) =>
    String(value || '')
      .replace(/\s+/g, ' ')
      .trim();

  // The tab a field sits under (the meter's 今回 / 前回), by its panel's tab.
  function tabLabel(field, form) {
    const panel = field.closest('[role="tabpanel"]');
    if (!panel) return '';
    const tab = panel.id ? form.querySelector('[aria-controls="' + CSS.escape(panel.id) + '"]') : null;
    if (tab) return clean(tab.textContent);
    const named = form.querySelector('[data-meter-tab="' + CSS.escape(panel.id.replace(/^meter-tab-/, '')) + '"]');
    return named ? clean(named.textContent) : clean(panel.getAttribute('aria-label'));
  }

  // The nearest heading above a field inside its form (a subsection's, else the form's).
  function headingAbove(field, form) {
    const headings = Array.from(form.querySelectorAll('h3, h2, legend'));
    let found = '';
    for (const heading of headings) {
      if (heading.compareDocumentPosition(field) & Node.DOCUMENT_POSITION_FOLLOWING) found = clean(heading.textContent);
    }
    return found;
  }

  // A label's own words, without the note that follows a ※.
  function ownLabel(field) {
    const byFor = field.id ? document.querySelector('label[for="' + CSS.escape(field.id) + '"]') : null;
    if (byFor) return clean(byFor.textContent.split('※')[0]);
    if (field.getAttribute('aria-label')) return clean(field.getAttribute('aria-label'));
    const wrapping = field.closest('label');
    if (wrapping) return clean(wrapping.textContent);
    return field.id || field.name || '';
  }

  // A field's name as a reader of the record needs it: the name the markup gives it for
  // the record (data-revision-label), else its tab, the heading over it and its own
  // label, without repeats.
  function fieldLabel(field, form) {
    if (field.dataset.revisionLabel) return field.dataset.revisionLabel;
    const own = ownLabel(field);
    const heading = headingAbove(field, form);
    // A label that names its heading already ("写真 1 の説明" under 写真) stands alone.
    const parts = [tabLabel(field, form), own.startsWith(heading) ? '' : heading, own].filter(Boolean);
    return parts.filter((part, index) => parts.indexOf(part) === index).join(' ');
  }

  function shownValue(field) {
    if (field.type === 'checkbox') return field.checked ? 'はい' : 'いいえ';
    if (field.tagName === 'SELECT') {
      const option = field.options[field.selectedIndex];
      return option && field.value !== '' ? clean(option.textContent) : '';
    }
    return String(field.value || '').trim();
  }

  // What the form shows, field by field: [key, label, text]; a radio group is one field,
  // a list marked data-revision-count (the notes' photos) its number of items.
  function viewOf(form) {
    const view = [];
    const groups = new Set();
    for (const list of form.querySelectorAll('[data-revision-count]')) {
      view.push(['count:' + list.id, list.dataset.revisionCount, String(list.children.length)]);
    }
    for (const field of form.querySelectorAll(FIELDS)) {
      if (SKIPPED_TYPES.has(field.type) || field.hidden || field.closest('[data-revision-skip]')) continue;
      if (field.type === 'radio') {
        if (groups.has(field.name)) continue;
        groups.add(field.name);
        const checked = form.querySelector('input[type="radio"][name="' + CSS.escape(field.name) + '"]:checked');
        const group = field.closest('[role="radiogroup"]');
        const label =
          group && group.getAttribute('aria-labelledby') ? document.getElementById(group.getAttribute('aria-labelledby')) : null;
        const name = field.dataset.revisionLabel || (label ? clean(label.textContent) : field.name);
        const heading = headingAbove(field, form);
        const shown = checked
          ? clean(checked.dataset.revisionLabel || (checked.closest('label') || checked).textContent) || checked.value
          : '';
        view.push(['radio:' + field.name, heading && heading !== name ? heading + ' ' + name : name, shown]);
        continue;
      }
      view.push([field.dataset.revisionKey || field.id || field.name, fieldLabel(field, form), shownValue(field)]);
    }
    return view;
  }

  // The transformers' readings fill their panels only as each is shown, so their view is
  // read from the section's data: each value under its transformer's tab name.
  const READING_NAMES = {
    voltage: '電圧',
    current: '電流',
    temperature: '温度',
    ig: 'Ig',
    rS: 'R-S',
    sT: 'S-T',
    tR: 'T-R',
    r: 'R',
    s: 'S',
    t: 'T',
    value: '',
    below: '以下',
  };

  function transformerView(section, form) {
    const data = section.read();
    if (!data || typeof data.entries !== 'object') return [];
    const view = [];
    const walk = (value, key, names) => {
      if (value !== null && typeof value === 'object') {
        for (const [part, inner] of Object.entries(value)) {
          if (part !== 'wire') walk(inner, key + '.' + part, [...names, READING_NAMES[part] ?? part]);
        }
        return;
      }
      const shown = typeof value === 'boolean' ? (value ? 'はい' : 'いいえ') : value === null ? '' : String(value);
      view.push([key, names.filter(Boolean).join(' '), shown]);
    };
    for (const [id, entry] of Object.entries(data.entries)) {
      const tab = form.querySelector('[data-transformer-id="' + CSS.escape(id) + '"]');
      walk(entry, id, ['変圧器「' + (tab ? clean(tab.textContent) : id) + '」']);
    }
    return view;
  }

  function showNotice(form) {
    const notice = document.createElement('p');
    notice.id = 'correction-notice';
    notice.className = 'correction-notice';
    notice.setAttribute('role', 'note');
    notice.textContent = NOTICE;
    form.before(notice);
  }

  // Asks the reason once: resolves the text, or null when the user keeps the record as it was.
  function askReason() {
    const label = document.createElement('label');
    label.className = 'correction-reason-label';
    label.textContent = '訂正理由（必須）';
    const input = document.createElement('input');
    input.type = 'text';
    input.id = 'correction-reason';
    input.className = 'correction-reason-input';
    input.maxLength = 200;
    input.autocomplete = 'off';
    label.append(input);
    input.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      const ok = input.closest('dialog').querySelector('[data-choice="ok"]');
      if (ok) ok.click();
    });
    const answer = global.AppDialog.ask({
      heading: '訂正理由',
      message: '完了済みの記録を訂正します。訂正の理由を入力してください。',
      content: [label],
      buttons: [
        { answer: 'cancel', label: '訂正をやめる', kind: 'secondary' },
        { answer: 'ok', label: '訂正する', kind: 'primary' },
      ],
      focus: 'ok',
      cancel: 'cancel',
      initialFocus: input,
      failure: REASON_REFUSED,
      act: () => {
        if (input.value.trim() === '') throw new Error(REASON_REFUSED);
      },
    });
    return answer.then((choice) => (choice === 'ok' ? input.value.trim() : null));
  }

  // The corrections of one visit to a section of a completed month, or null for a month
  // not completed. `refill` puts the stored data back into the form.
  function start({ form, record, section, sectionId, refill }) {
    if (U.getStatus(record) !== U.STATUS.COMPLETED) return null;
    showNotice(form);
    const visit = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 8);
    const currentView = () => (sectionId === 'transformer' ? transformerView(section, form) : viewOf(form));
    let baseline = currentView();
    let reason = null;
    let asking = null;

    const changes = () => T.changedFields(baseline, currentView());

    // The reason is asked once the form differs from what was stored; without one the
    // form goes back to the stored data and nothing is written.
    function ensureReason() {
      if (reason !== null || changes().length === 0) return Promise.resolve(true);
      if (!asking) {
        asking = askReason().then(async (given) => {
          asking = null;
          if (given !== null) {
            reason = given;
            return true;
          }
          await refill();
          baseline = currentView();
          return false;
        });
      }
      return asking;
    }

    // Asked once a change is made (a field left, a choice taken) or about to be saved,
    // never in the middle of typing, where the keys would go on into the question.
    form.addEventListener('change', () => ensureReason());

    // Before a change written at once (a photo added or deleted): the reason, asked now
    // when the visit has none; false when the user keeps the record as it was.
    function askNow() {
      if (reason !== null) return Promise.resolve(true);
      if (!asking) {
        asking = askReason().then((given) => {
          asking = null;
          if (given === null) return false;
          reason = given;
          return true;
        });
      }
      return asking;
    }

    return {
      ensureReason,
      askNow,
      // What the form shows now, taken as its data are read for a save.
      view: currentView,
      // The record's fields to write with the section's data read along with `view`.
      fieldsFor(stored, view) {
        const now = T.changedFields(baseline, view);
        // An untouched visit leaves a list it cannot read as it is.
        if (now.length === 0 && !Array.isArray(stored.revisions)) return {};
        const fields = {
          revisions: T.withVisitRevisions(stored.revisions, {
            visit,
            section: sectionId,
            reason: reason || '',
            changes: now,
            at: U.createCurrentTimestamp(),
          }),
        };
        if (now.length > 0 && stored.receipt && typeof stored.receipt === 'object' && !Array.isArray(stored.receipt)) {
          fields.receipt = { ...stored.receipt, correctedAfter: true };
        }
        return fields;
      },
    };
  }

  global.SectionCorrections = Object.freeze({ start, viewOf });
})(window);
