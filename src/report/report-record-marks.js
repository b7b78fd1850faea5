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
  const SIGNATURE_BOX = [44, 26]; // the signature's room in the 担当者 box, CSS pixels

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

  // The lines the trail adds to the notes area: the interview, the month's alarms. They
  // open the area, before the notes as typed, and always print on the sheet.
  function noteLines(data) {
    return T.sheetNoteLines({ record: data.inspection, site: data.site, alarms: data.alarms, month: data.month });
  }
  global.ReportNotes.addSource({ order: -10, name: '問診・警報', separate: false, lines: noteLines });

  const { element } = global.FormUtils;

  // The signature's ink turned black on white, scaled into the canvas.
  function drawSignature(canvas, image) {
    const context = canvas.getContext('2d');
    const scale = Math.min(canvas.width / image.naturalWidth, canvas.height / image.naturalHeight);
    const width = image.naturalWidth * scale;
    const height = image.naturalHeight * scale;
    context.clearRect(0, 0, canvas.width, canvas.height);
    // A signature made small keeps strokes a reader sees: each is drawn about a CSS
    // pixel wider (the image again at small offsets round its place).
    const left = (canvas.width - width) / 2;
    const top = (canvas.height - height) / 2;
    const reach = SIGNATURE_SCALE / 2;
    for (let dx = -reach; dx <= reach; dx += 1) {
      for (let dy = -reach; dy <= reach; dy += 1) {
        if (dx * dx + dy * dy <= reach * reach) context.drawImage(image, left + dx, top + dy, width, height);
      }
    }
    context.globalCompositeOperation = 'source-in';
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.globalCompositeOperation = 'destination-over';
    context.fillStyle = '#fff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.globalCompositeOperation = 'source-over';
  }

  // The signature as the box shows it: its image decoded, drawn in black on white into a
  // canvas at the box's size, and shown as that canvas's own PNG (WebKitGTK prints a
  // canvas as a black box, an image as it is). An image that does not decode leaves the
  // box without it, marked so.
  function signatureImage(url, box) {
    const shown = element('img', 'report-receipt-signature');
    shown.alt = '署名';
    shown.dataset.state = 'decoding';
    const canvas = document.createElement('canvas');
    // A sheet filled before it is in the page (the month's batch) has no size yet: the
    // box's size on the form then.
    const laidOut = box.clientWidth > 8 && box.clientHeight > 16;
    canvas.width = Math.round((laidOut ? box.clientWidth - 4 : SIGNATURE_BOX[0]) * SIGNATURE_SCALE);
    canvas.height = Math.round((laidOut ? box.clientHeight - 14 : SIGNATURE_BOX[1]) * SIGNATURE_SCALE);
    const image = new Image();
    image.src = url;
    shown.drawn = image
      .decode()
      .then(() => {
        drawSignature(canvas, image);
        shown.src = canvas.toDataURL('image/png');
        return shown.decode();
      })
      .then(
        () => {
          shown.dataset.state = 'drawn';
        },
        (error) => {
          console.error('署名の画像を読み込めませんでした', error);
          shown.dataset.state = 'failed';
        },
      );
    return shown;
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
      const signature = signatureImage(receipt.signature, box);
      drawn = signature.drawn;
      parts.push(signature);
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
