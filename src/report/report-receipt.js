/*
 * The customer's confirmation of the report (受領確認) on the report page, and the
 * page's screen lines of the record's trail. "受領確認" opens a panel where the customer
 * signs with a finger, a pen or the mouse (a canvas taking pointer events, cleared and
 * drawn again), types their name, and the date is set; saved as the record's `receipt`
 * ({ name, at, method, signature }, the signature a PNG data address of at most 200 KB).
 * Publishes `ReportReceipt`; needs `RecordTrail`, `InspectionUtils`, `FormUtils` and the store.
 */
(function (global) {
  'use strict';

  const T = global.RecordTrail;
  const U = global.InspectionUtils;
  const INK = '#1a237e';
  const INK_WIDTH = 3;
  const TOO_LARGE = '署名の画像が大きすぎます（200 KB まで）。消してから小さめに書き直してください。';

  const { element } = global.FormUtils;

  // ---- The signature pad ----------------------------------------------------------------

  // Strokes follow one pointer at a time (a palm beside the pen is ignored); the canvas is
  // drawn at the screen's pixel density so that the saved image is sharp.
  function signaturePad(canvas) {
    let drawing = null;
    let inked = false;
    const context = canvas.getContext('2d');

    function resize() {
      const ratio = global.devicePixelRatio || 1;
      const box = canvas.getBoundingClientRect();
      canvas.width = Math.max(1, Math.round(box.width * ratio));
      canvas.height = Math.max(1, Math.round(box.height * ratio));
      context.setTransform(ratio, 0, 0, ratio, 0, 0);
      context.lineCap = 'round';
      context.lineJoin = 'round';
      context.lineWidth = INK_WIDTH;
      context.strokeStyle = INK;
      inked = false;
    }

    const point = (event) => {
      const box = canvas.getBoundingClientRect();
      return { x: event.clientX - box.left, y: event.clientY - box.top };
    };

    canvas.addEventListener('pointerdown', (event) => {
      if (drawing !== null || event.button > 0) return;
      event.preventDefault();
      drawing = event.pointerId;
      canvas.setPointerCapture(event.pointerId);
      const { x, y } = point(event);
      context.beginPath();
      context.moveTo(x, y);
      context.lineTo(x + 0.01, y);
      context.stroke();
      inked = true;
      canvas.dispatchEvent(new Event('signature-change'));
    });
    canvas.addEventListener('pointermove', (event) => {
      if (event.pointerId !== drawing) return;
      const events = typeof event.getCoalescedEvents === 'function' ? event.getCoalescedEvents() : [];
      for (const each of events.length > 0 ? events : [event]) {
        const { x, y } = point(each);
        context.lineTo(x, y);
      }
      context.stroke();
    });
    const end = (event) => {
      if (event.pointerId !== drawing) return;
      drawing = null;
    };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);

    return {
      resize,
      clear() {
        context.clearRect(0, 0, canvas.width, canvas.height);
        inked = false;
        canvas.dispatchEvent(new Event('signature-change'));
      },
      isEmpty: () => !inked,
      toDataUrl: () => canvas.toDataURL('image/png'),
    };
  }

  // ---- The panel ---------------------------------------------------------------------------

  function todayIso() {
    const now = U.createCurrentTimestamp();
    return now.year + '-' + String(now.month).padStart(2, '0') + '-' + String(now.day).padStart(2, '0');
  }

  function methodChoices(selected) {
    const group = element('div', 'receipt-methods');
    group.setAttribute('role', 'radiogroup');
    group.setAttribute('aria-label', '確認の方法');
    for (const [value, label] of Object.entries(T.RECEIPT_METHODS)) {
      const option = element('label', 'receipt-method');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'receipt-method';
      radio.value = value;
      radio.checked = value === selected;
      option.append(radio, label);
      group.append(option);
    }
    return group;
  }

  function labelled(text, control) {
    const group = element('div', 'form-group');
    const label = element('label', '', text);
    label.htmlFor = control.id;
    group.append(label, control);
    return group;
  }

  // The timestamp of a confirmation on `isoDate`: that day at the present time.
  function receiptTime(isoDate) {
    const now = U.createCurrentTimestamp();
    const [year, month, day] = String(isoDate)
      .split('-')
      .map((part) => parseInt(part, 10));
    if (![year, month, day].every(Number.isInteger)) return now;
    return { year, month, day, hour: now.hour, minute: now.minute };
  }

  // Opens the panel in `holder` on the record's confirmation; `save(receipt)` writes it.
  function open(holder, { receipt: stored, save, onSaved }) {
    const receipt = T.normalizeReceipt(stored);
    const panel = element('section', 'receipt-panel card no-print');
    panel.id = 'receipt-panel';
    panel.setAttribute('aria-labelledby', 'receipt-heading');
    const heading = element('h2', 'receipt-heading', '受領確認');
    heading.id = 'receipt-heading';
    const note = element('p', 'form-section-note', 'お客様に報告書を確認いただき、下の枠に署名をお願いします（指・ペン・マウス）。');
    const canvas = element('canvas', 'receipt-signature-pad');
    canvas.id = 'receipt-signature';
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', '署名欄');
    const clear = element('button', 'btn btn-secondary btn-compact', '署名を消す');
    clear.type = 'button';
    clear.id = 'receipt-clear';
    const name = document.createElement('input');
    name.type = 'text';
    name.id = 'receipt-name';
    name.maxLength = 60;
    name.autocomplete = 'off';
    name.value = receipt ? receipt.name : '';
    const date = document.createElement('input');
    date.type = 'date';
    date.id = 'receipt-date';
    date.value = receipt && receipt.at ? T.dateText(receipt.at).replace(/\//g, '-') : todayIso();
    const methods = methodChoices(receipt && receipt.method ? receipt.method : 'signature');
    const status = element('p', 'form-error receipt-error');
    status.setAttribute('role', 'alert');
    status.hidden = true;
    const saveButton = element('button', 'btn', '確認を保存');
    saveButton.type = 'button';
    saveButton.id = 'receipt-save';
    const close = element('button', 'btn btn-secondary', '閉じる');
    close.type = 'button';
    close.id = 'receipt-close';
    const actions = element('div', 'form-actions');
    actions.append(close, saveButton);
    const padRow = element('div', 'receipt-pad-row');
    padRow.append(canvas, clear);
    const fields = element('div', 'form-row');
    fields.append(labelled('お名前', name), labelled('確認日', date));
    panel.append(heading, note, methods, padRow, fields, status, actions);
    holder.replaceChildren(panel);
    holder.hidden = false;

    const pad = signaturePad(canvas);
    pad.resize();
    // Enter goes on from field to field, Ctrl+Enter saves, as in the program's forms.
    global.FormUtils.bindEnterNavigation(panel, { onCtrlEnter: () => saveButton.click() });
    clear.addEventListener('click', () => pad.clear());
    close.addEventListener('click', () => {
      holder.hidden = true;
      holder.replaceChildren();
    });
    const chosenMethod = () => panel.querySelector('input[name="receipt-method"]:checked').value;
    // Signing is the way of confirming that a drawn signature stands for.
    canvas.addEventListener('signature-change', () => {
      if (!pad.isEmpty()) panel.querySelector('input[name="receipt-method"][value="signature"]').checked = true;
    });

    saveButton.addEventListener('click', async () => {
      const method = chosenMethod();
      const entry = { name: name.value.trim(), at: receiptTime(date.value || todayIso()), method };
      if (method === 'signature') {
        if (pad.isEmpty()) {
          status.textContent = '署名欄に署名してください。';
          status.hidden = false;
          return;
        }
        const url = pad.toDataUrl();
        if (!T.isSignatureUrl(url)) {
          status.textContent = TOO_LARGE;
          status.hidden = false;
          return;
        }
        entry.signature = url;
      }
      status.hidden = true;
      saveButton.disabled = true;
      try {
        await save(entry);
      } catch (error) {
        console.error('受領確認の保存に失敗しました', error);
        status.textContent = '受領確認を保存できませんでした。しばらくしてから再度お試しください。';
        status.hidden = false;
        saveButton.disabled = false;
        return;
      }
      holder.hidden = true;
      holder.replaceChildren();
      onSaved(entry);
    });
    panel.querySelector('input[name="receipt-method"]:checked').focus();
    return panel;
  }

  // Writes the month's confirmation whole (a new one replaces the old, signature and all).
  async function saveReceipt(ref, month, receipt) {
    const stamp = global.firebase.firestore.FieldValue.serverTimestamp();
    const snapshot = await ref.get();
    if (snapshot.exists) return ref.update({ receipt, updatedAt: stamp });
    return ref.set({ month, receipt, status: U.STATUS.NOT_STARTED, createdAt: stamp, updatedAt: stamp });
  }

  // ---- The screen lines ----------------------------------------------------------------------

  // The line over the sheet of the month's confirmation and corrections (never printed).
  function trailLines(record) {
    const lines = [];
    const summary = T.receiptSummary(record ? record.receipt : null);
    lines.push(summary || '受領確認はまだありません');
    const revisions = T.normalizeRevisions(record ? record.revisions : null);
    if (!revisions.readable) lines.push('訂正履歴を読み取れません');
    else if (revisions.entries.length > 0) {
      lines.push('訂正 ' + revisions.entries.length + '件: ' + revisions.entries.map((entry) => T.revisionText(entry)).join(' / '));
    }
    return lines;
  }

  function showTrail(line, record) {
    line.replaceChildren(...trailLines(record).map((text) => element('span', 'report-trail-item', text)));
    line.hidden = false;
  }

  global.ReportReceipt = Object.freeze({ open, saveReceipt, showTrail, trailLines });
})(window);
