/*
 * What the monthly sheet prints of the record's trail: the person present beside the
 * inspector, the interview and the month's alarms in the notes area (lines of text for
 * the notes' composition), the small correction mark, and the customer's confirmation
 * in the 担当者 box: the signature drawn from its decoded image in black, scaled to fit,
 * with the name beneath it, or the date and the way it was confirmed.
 * Publishes `ReportRecordMarks`; needs `RecordTrail`.
 */
(function (global) {
  'use strict';

  const T = global.RecordTrail;
  const { mapOf } = global.ValueHelpers;
  const SIGNATURE_SCALE = 4; // canvas pixels per CSS pixel: the box prints sharp

  // The slot texts of the sheet's cells for the trail.
  function slots(data) {
    const record = mapOf(data.inspection);
    const receipt = T.normalizeReceipt(record.receipt);
    const mark = T.correctionMark(record.revisions);
    return {
      attendee: T.attendeeOf(record),
      correctionMark: mark + (receipt && receipt.correctedAfter ? (mark ? ' ' : '') + '確認後に訂正あり' : ''),
    };
  }

  // The lines the trail adds to the notes area: the interview, the month's alarms.
  function noteLines(data) {
    return T.sheetNoteLines({ record: data.inspection, site: data.site, alarms: data.alarms, month: data.month });
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The signature's ink turned black (its transparency kept), scaled into the canvas.
  function drawSignature(canvas, image) {
    const context = canvas.getContext('2d');
    const scale = Math.min(canvas.width / image.naturalWidth, canvas.height / image.naturalHeight);
    const width = image.naturalWidth * scale;
    const height = image.naturalHeight * scale;
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, (canvas.width - width) / 2, (canvas.height - height) / 2, width, height);
    context.globalCompositeOperation = 'source-in';
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.globalCompositeOperation = 'source-over';
  }

  // A canvas that gets the signature once its image has decoded; an image that does not
  // decode leaves it blank and marked so.
  function signatureCanvas(url, box) {
    const canvas = element('canvas', 'report-receipt-signature');
    const width = Math.max(1, box.clientWidth - 4 || 44);
    const height = Math.max(1, box.clientHeight - 14 || 24);
    canvas.width = Math.round(width * SIGNATURE_SCALE);
    canvas.height = Math.round(height * SIGNATURE_SCALE);
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', '署名');
    canvas.dataset.state = 'decoding';
    const image = new Image();
    image.src = url;
    canvas.drawn = image.decode().then(
      () => {
        drawSignature(canvas, image);
        canvas.dataset.state = 'drawn';
      },
      (error) => {
        console.error('署名の画像を読み込めませんでした', error);
        canvas.dataset.state = 'failed';
      },
    );
    return canvas;
  }

  // Fills the 担当者 box of a sheet (already in the page) with the confirmation, if any;
  // resolves once a signature is drawn.
  function fillReceiptBox(sheet, data) {
    const box = sheet.querySelector('[data-receipt-box]');
    if (!box) return Promise.resolve();
    box.replaceChildren();
    const receipt = T.normalizeReceipt(mapOf(data.inspection).receipt);
    if (!receipt) return Promise.resolve();
    const parts = [];
    let drawn = Promise.resolve();
    if (receipt.signature) {
      const canvas = signatureCanvas(receipt.signature, box);
      drawn = canvas.drawn;
      parts.push(canvas);
    } else {
      parts.push(element('div', 'report-receipt-line', T.receiptLine(receipt)));
    }
    if (receipt.name) parts.push(element('div', 'report-receipt-name', receipt.name));
    const holder = element('div', 'report-receipt');
    holder.append(...parts);
    box.append(holder);
    return drawn;
  }

  global.ReportRecordMarks = Object.freeze({ slots, noteLines, fillReceiptBox });
})(window);
