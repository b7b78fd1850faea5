/*
 * The monthly report sheet, shared by the single report and the month's reports printed
 * together: the report data as slot texts, written into the A4 form of
 * monthly-report-template.html, fitted to paper, with every filled cell linking to the
 * page that edits it; and the loading of one site's report data.
 * Publishes `ReportSheet`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const TRANSFORMER_ROW_START = 17;
  const TRANSFORMER_ROW_END = 28;
  const MAX_NOTE_LINES = global.ReportNotes.SHEET_LINES;
  const IDEOGRAPHIC_SPACE = '\u3000';
  const NOT_APPLICABLE = '\u2015';
  const TEMPLATE_URL = 'monthly-report-template.html?v=@APP_VERSION@';

  const { isMap, isBlank, mapOf } = global.ValueHelpers;

  // ---- Formatting -------------------------------------------------------------------

  // A stored value as printed: nothing for none or the empty text, texts unchanged,
  // numbers in their shortest decimal form.
  function plain(value) {
    if (isBlank(value)) return '';
    return String(value);
  }

  function formatDemandForPrint(demand, multiplier) {
    const kw = U.demandKw(demand, multiplier);
    return kw === null ? '' : String(kw);
  }

  function formatPowerFactorForPrint(value) {
    if (isBlank(value)) return '';
    return F.numericInputToNumber(value) === 100 ? 'FF' : String(value);
  }

  // A phase current as U.phaseCurrent reads it; the S/N wire is not printed.
  function formatCurrentValue(current) {
    if (isBlank(current.value)) return '';
    return String(current.value) + (current.below ? '以下' : '');
  }

  function formatMeterReadingDayForPrint(day, thisTime, monthKey) {
    if (isBlank(day)) return '';
    const readingMonth = isBlank(thisTime.readingMonth) ? U.parseMonthNumber(monthKey) : thisTime.readingMonth;
    return U.formatMeterReadingDate(readingMonth, day);
  }

  // The weekday of a date that exists on the calendar; none for one such as 2026-02-30
  // (the shared weekday rolls such a date over into the next month).
  function calendarWeekday(year, monthNumber, day) {
    const date = new Date(2000, 0, 1);
    date.setFullYear(year, monthNumber - 1, day);
    const exists = date.getFullYear() === year && date.getMonth() === monthNumber - 1 && date.getDate() === day;
    return exists ? U.getJapaneseWeekday(year, monthNumber, day) : '';
  }

  function formatInspectionDateTime(datetime, thisTime) {
    if (datetime.useMeterCurrentTimestamp === true && !isBlank(thisTime.currentTimestamp)) {
      return U.formatReiwaDateTime(thisTime.currentTimestamp);
    }
    if (isBlank(datetime.inspectionDate)) return '';
    const [year, monthNumber, day] = String(datetime.inspectionDate)
      .split('-')
      .map((part) => parseInt(part, 10));
    if (!Number.isInteger(year) || !Number.isInteger(monthNumber) || !Number.isInteger(day)) return '';
    const weekday = calendarWeekday(year, monthNumber, day);
    let text =
      IDEOGRAPHIC_SPACE + '令和' + U.toReiwaYear(year) + '年' + monthNumber + '月' + day + '日' + (weekday ? '(' + weekday + ')' : '');
    if (!isBlank(datetime.inspectionHour) && !isBlank(datetime.inspectionMinute)) {
      text += IDEOGRAPHIC_SPACE + Number(datetime.inspectionHour) + ':' + String(Number(datetime.inspectionMinute)).padStart(2, '0');
    }
    return text;
  }

  function formatTransformerSpec(view) {
    const parts = [];
    if (view.phase) parts.push(view.phase);
    if (!isBlank(view.capacity)) parts.push(String(view.capacity) + (view.capacityUnit || 'kVA'));
    return parts.join('\u00B7');
  }

  // Every transformer counts: an empty capacity as 0, a non-numeric one not at all.
  function sumTransformerCapacityKva(views) {
    let total = null;
    for (const view of views) {
      const capacity = isBlank(view.capacity) ? 0 : Number(view.capacity);
      if (Number.isFinite(capacity)) total = (total === null ? 0 : total) + capacity;
    }
    return total;
  }

  // ---- The report as slot texts -------------------------------------------------------
  // From the report data to { slot name: text } without touching the page, so that the
  // printed texts can be checked case by case; writeSlots puts them into the template.

  const TRANSFORMER_PARTS = ['label', 'spec', 'vRS', 'vST', 'vTR', 'cR', 'cS', 'cT', 'temp', 'load', 'ig'];

  function headerSlots(data, transformers, datetime, meter) {
    const contract = mapOf(data.contract);
    const confirmed = mapOf(meter.thisTime.confirmed);
    const current = mapOf(meter.thisTime.current);
    return {
      companySiteLine: plain(mapOf(data.company).name) + IDEOGRAPHIC_SPACE + plain(mapOf(data.site).name) + IDEOGRAPHIC_SPACE + '御中',
      managementOffice: plain(data.managementOffice),
      referenceNumber: plain(datetime.referenceNumber),
      equipmentCapacity: plain(sumTransformerCapacityKva(transformers)),
      contractPower: plain(contract.contractEquipmentPowerKw),
      inspectorName: plain(data.inspectorName),
      inspectionDateTime: formatInspectionDateTime(datetime, meter.thisTime),
      weather: plain(datetime.weather),
      // The form has one 温度 cell: a room temperature, when entered, wins over the outdoor one.
      outdoorTemp: plain(isBlank(datetime.roomTemp) ? datetime.outdoorTemp : datetime.roomTemp),
      humidity: plain(datetime.humidity),
      contractPowerLabel: U.formatContractPowerConfirmedLabel(contract),
      contractPowerRepeat: plain(contract.contractPower),
      meterReadingDay: formatMeterReadingDayForPrint(data.meterReadingDay, meter.thisTime, data.month),
      demandConfirmed: formatDemandForPrint(confirmed.demand, contract.multiplier),
      demandCurrent: formatDemandForPrint(current.demand, contract.multiplier),
      dailyEnergyUsage: plain(meter.difference.dailyEnergyUsage),
      powerFactor: formatPowerFactorForPrint(confirmed.powerFactor),
    };
  }

  // A panel marked not applicable prints the bar in all six cells, whatever is stored.
  function panelSlots(hvPanel) {
    const voltage = mapOf(hvPanel.voltage);
    const current = mapOf(hvPanel.current);
    const texts = {
      hvValRS: plain(voltage.rS),
      hvValST: plain(voltage.sT),
      hvValTR: plain(voltage.tR),
      hvValCR: formatCurrentValue(U.phaseCurrent(current.r)),
      hvValCS: formatCurrentValue(U.phaseCurrent(current.s)),
      hvValCT: formatCurrentValue(U.phaseCurrent(current.t)),
    };
    if (hvPanel.notApplicable !== true) return texts;
    return Object.fromEntries(Object.keys(texts).map((name) => [name, NOT_APPLICABLE]));
  }

  function transformerRowTexts(view, index, stored) {
    const entry = U.normalizeTransformerEntry(stored);
    return {
      label: U.transformerShortLabel(view, index),
      spec: formatTransformerSpec(view),
      vRS: plain(entry.voltage.rS),
      vST: plain(entry.voltage.sT),
      vTR: plain(entry.voltage.tR),
      cR: formatCurrentValue(entry.current.r),
      cS: formatCurrentValue(entry.current.s),
      cT: formatCurrentValue(entry.current.t),
      temp: plain(entry.temperature),
      load: U.calcTransformerLoadPercent(entry.current, view.ratedAmps) || '',
      ig: plain(entry.ig),
    };
  }

  // The form has twelve transformer rows: a row without transformer stays empty, and
  // transformers after the twelfth are not printed.
  function transformerSlots(transformers, entries) {
    const texts = {};
    for (let row = TRANSFORMER_ROW_START; row <= TRANSFORMER_ROW_END; row += 1) {
      const index = row - TRANSFORMER_ROW_START;
      const view = transformers[index];
      const rowTexts = view ? transformerRowTexts(view, index, entries[view.id]) : null;
      for (const part of TRANSFORMER_PARTS) texts['transformer-' + row + '-' + part] = rowTexts ? rowTexts[part] : '';
    }
    return texts;
  }

  // The conductor headings of the load table: those of the transformers printed, the
  // three-phase names over the single-phase ones where both kinds are printed.
  function conductorHeadings(data) {
    const transformers = (Array.isArray(data.transformers) ? data.transformers : []).slice(
      0,
      TRANSFORMER_ROW_END - TRANSFORMER_ROW_START + 1,
    );
    const entries = mapOf(mapOf(mapOf(mapOf(data.inspection).sections).transformer).entries);
    const wires = new Set(transformers.map((view) => U.transformerWire(view, U.normalizeTransformerEntry(entries[view.id]))));
    const three = U.conductorLabels('S');
    const one = U.conductorLabels('N');
    return Object.fromEntries(
      Object.keys(three).map((key) => {
        if (!wires.has('N') || three[key] === one[key]) return [key, three[key]];
        return [key, wires.has('S') ? three[key] + '\n(' + one[key] + ')' : one[key]];
      }),
    );
  }

  function pointSlots(points) {
    const marks = U.normalizePointsItems(mapOf(points).items);
    return Object.fromEntries(U.INSPECTION_POINT_ITEMS.map((item, index) => ['point-' + index, plain(marks[item.id])]));
  }

  // The notes area as ReportNotes composes it (the interview and alarms, the notes, the findings), padded with
  // empty lines.
  function noteSlots(data) {
    const lines = global.ReportNotes.compose(data).sheet;
    return Object.fromEntries(Array.from({ length: MAX_NOTE_LINES }, (_, index) => ['noteLine-' + index, lines[index] || '']));
  }

  function reportSlots(data) {
    const sections = mapOf(mapOf(data.inspection).sections);
    const transformers = Array.isArray(data.transformers) ? data.transformers : [];
    return {
      ...headerSlots(data, transformers, mapOf(sections.datetime), U.meterThisTime(sections.meterReading)),
      ...panelSlots(mapOf(sections.hvPanel)),
      ...transformerSlots(transformers, mapOf(mapOf(sections.transformer).entries)),
      ...pointSlots(sections.points),
      ...noteSlots(data),
      ...global.ReportRecordMarks.slots(data),
    };
  }

  // ---- Writing the form ---------------------------------------------------------------

  // Every cell whose slot has a text gets it as plain text, never as markup.
  function writeSlots(sheet, texts) {
    sheet.querySelectorAll('[data-field]').forEach((cell) => {
      if (Object.prototype.hasOwnProperty.call(texts, cell.dataset.field)) cell.textContent = texts[cell.dataset.field];
    });
  }

  // ---- Fitting the form to paper -----------------------------------------------------

  // A text wider than its cell is set smaller, down to SLOT_MIN_FONT_RATIO of the cell's
  // own size; a text still too wide at that size wraps inside the cell (its row grows).
  // A slot never cuts its text. The table has fixed column widths, so a cell is as wide
  // on screen as on paper and what fits on screen fits in print.
  const SLOT_MIN_FONT_RATIO = 0.6;
  // The slots, and the labels of the template's narrow cells (class fit).
  const FITTED_CELLS = '[data-field], td.fit';
  const SLOT_FONT_STEP_PX = 0.25;
  const SLOT_WRAP_CLASS = 'report-slot-wrap';

  // The width of a cell's text and the room for it inside the cell (padding excluded).
  function slotTextWidths(cell) {
    const range = document.createRange();
    range.selectNodeContents(cell);
    const style = getComputedStyle(cell);
    return {
      text: range.getBoundingClientRect().width,
      room: cell.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
    };
  }

  function slotTextOverflows(cell) {
    const widths = slotTextWidths(cell);
    return widths.text > widths.room;
  }

  // Every overflowing text is set at a first guess in proportion to the widths, then
  // stepped down while still too wide (the width of a text does not follow its size
  // exactly: rounded glyph advances, letter spacing); a text too wide at the smallest
  // size wraps. Each round measures all texts still stepping at once, so that a page of
  // many sheets is laid out once per round rather than once per cell and step.
  function shrinkSlotTexts(overflowing) {
    let pending = overflowing.map(([cell, widths]) => {
      const base = parseFloat(getComputedStyle(cell).fontSize);
      const smallest = base * SLOT_MIN_FONT_RATIO;
      return { cell, smallest, size: Math.max(smallest, Math.floor(((base * widths.room) / widths.text) * 100) / 100) };
    });
    pending.forEach((slot) => {
      slot.cell.style.fontSize = slot.size + 'px';
    });
    while (pending.length > 0) {
      const tooWide = pending.filter((slot) => slotTextOverflows(slot.cell));
      const stepping = tooWide.filter((slot) => slot.size > slot.smallest);
      tooWide.filter((slot) => slot.size <= slot.smallest).forEach((slot) => slot.cell.classList.add(SLOT_WRAP_CLASS));
      stepping.forEach((slot) => {
        slot.size = Math.max(slot.smallest, slot.size - SLOT_FONT_STEP_PX);
        slot.cell.style.fontSize = slot.size + 'px';
      });
      pending = stepping;
    }
  }

  // All cells are reset first and measured together, so that a page of many sheets is
  // laid out once for the measuring and again only for the texts that overflow.
  function fitSlotTexts(cells) {
    for (const cell of cells) {
      cell.style.removeProperty('font-size');
      cell.classList.remove(SLOT_WRAP_CLASS);
    }
    const overflowing = [];
    for (const cell of cells) {
      if (cell.textContent === '') continue;
      const widths = slotTextWidths(cell);
      if (widths.text > widths.room) overflowing.push([cell, widths]);
    }
    shrinkSlotTexts(overflowing);
  }

  // Wrapped texts make their rows taller; a form that has grown beyond what one page
  // holds prints smaller as a whole (the print style scales the sheet). The limit is
  // the page of the tighter web view in CSS pixels: Chromium prints a pixel at
  // 0.26 mm inside the 8 mm margins of the style sheet (1062 px), WebKitGTK larger, at
  // about 0.29 mm from near the paper's top edge. An ordinary form is about 940 px.
  const PRINTABLE_FORM_HEIGHT_PX = 950;

  function fitFormsToPage(sheets) {
    sheets.forEach((sheet) => sheet.style.removeProperty('--report-print-scale'));
    const heights = sheets.map((sheet) => {
      const form = sheet.querySelector('.waffle');
      return form ? form.getBoundingClientRect().height : 0;
    });
    sheets.forEach((sheet, index) => {
      if (heights[index] <= PRINTABLE_FORM_HEIGHT_PX) return;
      sheet.style.setProperty('--report-print-scale', String(Math.floor((PRINTABLE_FORM_HEIGHT_PX / heights[index]) * 1000) / 1000));
    });
  }

  function fitSheetsToPaper(sheets) {
    const list = Array.from(sheets);
    fitSlotTexts(list.flatMap((sheet) => Array.from(sheet.querySelectorAll(FITTED_CELLS))));
    fitFormsToPage(list);
  }

  // ---- Edit links ---------------------------------------------------------------------

  const FIELD_SECTION_MAP = {
    referenceNumber: 'datetime',
    inspectionDateTime: 'datetime',
    weather: 'datetime',
    outdoorTemp: 'datetime',
    humidity: 'datetime',
    attendee: 'datetime',
    demandConfirmed: 'meter-reading',
    demandCurrent: 'meter-reading',
    dailyEnergyUsage: 'meter-reading',
    powerFactor: 'meter-reading',
    hvValRS: 'hv-panel',
    hvValST: 'hv-panel',
    hvValTR: 'hv-panel',
    hvValCR: 'hv-panel',
    hvValCS: 'hv-panel',
    hvValCT: 'hv-panel',
  };
  const TRANSFORMER_SLOT = new RegExp('^transformer-(\\d+)-(' + TRANSFORMER_PARTS.join('|') + ')$');

  // The context names the site and month of a sheet and the page the editors return to
  // (`returnTo`: "print" for the single report, "batch-print" for the month's reports).
  function sectionEditUrl(context, sectionId) {
    return U.appendQueryParam(U.sectionUrl(context.companyId, context.siteId, context.month, sectionId), 'returnTo', context.returnTo);
  }

  function pageEditUrl(context, pageName, extra) {
    let url = F.versionedPageUrl(
      pageName + '?companyId=' + F.encodeQueryValue(context.companyId) + '&siteId=' + F.encodeQueryValue(context.siteId) + (extra || ''),
    );
    if (!/[?&]month=/.test(url)) url = U.appendQueryParam(url, 'month', context.month);
    return U.appendQueryParam(url, 'returnTo', context.returnTo);
  }

  function resolveEditUrl(name, context) {
    if (Object.prototype.hasOwnProperty.call(FIELD_SECTION_MAP, name)) return sectionEditUrl(context, FIELD_SECTION_MAP[name]);
    const noteLine = /^noteLine-(\d+)$/.exec(name);
    if (noteLine) {
      const source = (context.noteSources || [])[Number(noteLine[1])];
      return source && source.editUrl ? source.editUrl(context) : sectionEditUrl(context, 'notes');
    }
    if (/^point-\d+$/.test(name)) return sectionEditUrl(context, 'points');
    const transformerSlot = TRANSFORMER_SLOT.exec(name);
    if (transformerSlot) {
      const view = context.transformers[Number(transformerSlot[1]) - TRANSFORMER_ROW_START];
      if (!view) return null;
      if (transformerSlot[2] === 'label' || transformerSlot[2] === 'spec') {
        return pageEditUrl(context, 'transformer-form.html', '&equipmentId=' + F.encodeQueryValue(view.id));
      }
      return U.appendQueryParam(sectionEditUrl(context, 'transformer'), 'equipmentId', view.id);
    }
    switch (name) {
      case 'companySiteLine':
      case 'contractPower':
      case 'contractPowerLabel':
      case 'contractPowerRepeat':
      case 'meterReadingDay':
        return pageEditUrl(context, 'site-form.html');
      case 'managementOffice':
      case 'inspectorName':
        return pageEditUrl(context, 'inspector-info.html');
      case 'equipmentCapacity':
        return pageEditUrl(context, 'equipment-ledger.html', '&type=transformer');
      // The corrections are listed in the month's menu.
      case 'correctionMark':
        return U.menuUrl(context.companyId, context.siteId, context.month);
      default:
        return null;
    }
  }

  // A cell of a sheet made a link to the page (`url`) that edits its value, followed by
  // the handlers of bindEditLinks; the annual report's cells are made links alike.
  function markEditLink(cell, url) {
    cell.classList.add('report-field-editable');
    cell.setAttribute('tabindex', '0');
    cell.setAttribute('role', 'link');
    cell.setAttribute('title', 'タップして修正');
    // The name a screen reader says starts with what the cell shows, so that the value
    // is read and speech input finds the link by its visible text.
    const shown = cell.textContent.replace(/\s+/g, ' ').trim();
    cell.setAttribute('aria-label', shown ? `${shown} この項目を修正` : 'この項目を修正');
    cell.dataset.editUrl = url;
  }

  function enableFieldEditLinks(sheet, context) {
    sheet.querySelectorAll('[data-field]').forEach((cell) => {
      const url = resolveEditUrl(cell.dataset.field, context);
      if (url) markEditLink(cell, url);
    });
  }

  function editTarget(event) {
    const cell = event.target instanceof Element ? event.target.closest('[data-edit-url]') : null;
    return cell && event.currentTarget.contains(cell) ? cell : null;
  }

  function handleReportEditClick(event) {
    const cell = editTarget(event);
    if (!cell) return;
    event.preventDefault();
    global.location.href = cell.dataset.editUrl;
  }

  function handleReportEditKeydown(event) {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    const cell = editTarget(event);
    if (!cell || cell !== event.target) return;
    event.preventDefault();
    global.location.href = cell.dataset.editUrl;
  }

  // One listener pair on the element holding the sheets serves every edit link in it.
  function bindEditLinks(container) {
    container.addEventListener('click', handleReportEditClick);
    container.addEventListener('keydown', handleReportEditKeydown);
  }

  // ---- Loading ---------------------------------------------------------------------------

  // The site's ledger from one read: its documents ({ id, data }, for the review) with
  // the energy meter and the transformers in ledger order read from them.
  function loadEquipment(db, userId, companyId, siteId) {
    return F.equipmentsCollection(db, userId, companyId, siteId)
      .get()
      .then((snapshot) => {
        const documents = snapshot.docs.map((doc) => ({ id: doc.id, data: doc.data() }));
        return { documents, ...U.siteEquipment(documents) };
      });
  }

  function loadInspectorInfo(db, userId) {
    return F.userDocRef(db, userId)
      .get()
      .then((snapshot) => mapOf(snapshot.exists ? mapOf(snapshot.data()).inspectorInfo : null));
  }

  // Turns the loaded documents into what the form prints. A record that is no map (a
  // damaged one) prints like none: the site's own values and empty readings.
  // `equipments` are the ledger's documents ({ id, data }), kept for the review.
  // `findings` are the site's findings, `alarms` its insulation monitor alarms ({ id, data }).
  function reportData({ company, site, inspection, energyMeter, transformers, equipments, inspectorInfo, month, findings, alarms }) {
    const contract = U.resolveContractSpec(site, energyMeter ? energyMeter.spec : null);
    const info = mapOf(inspectorInfo);
    return {
      company,
      site,
      inspection: isMap(inspection) ? inspection : { sections: {} },
      energyMeter,
      transformers,
      equipments: Array.isArray(equipments) ? equipments : [],
      findings: Array.isArray(findings) ? findings : [],
      alarms: Array.isArray(alarms) ? alarms : [],
      contract,
      month,
      meterReadingDay: U.resolveMeterReadingDay(contract),
      inspectorInfo: info,
      managementOffice: plain(info.companyName),
      inspectorName: plain(info.inspectorName),
    };
  }

  // One site's report of `month`. A missing company or site rejects as
  // FormUtils.loadSiteContext does; the inspector's details may be passed in when
  // several reports share them.
  async function loadReportData(db, userId, companyId, siteId, month, inspectorInfo) {
    const [context, record, equipment, info, findings, alarms] = await Promise.all([
      F.loadSiteContext(db, userId, companyId, siteId),
      F.monthlyInspectionsCollection(db, userId, companyId, siteId).doc(month).get(),
      loadEquipment(db, userId, companyId, siteId),
      inspectorInfo === undefined ? loadInspectorInfo(db, userId) : inspectorInfo,
      global.Findings.readSite(db, userId, companyId, siteId),
      global.RecordTrail.readAlarms(db, userId, companyId, siteId),
    ]);
    return reportData({
      company: context.company,
      site: context.site,
      inspection: record.exists ? record.data() : null,
      energyMeter: equipment.energyMeter,
      transformers: equipment.transformers,
      equipments: equipment.documents,
      inspectorInfo: info,
      month,
      findings,
      alarms,
    });
  }

  // The review of a report's month (InspectionUtils.reviewMonth) from its loaded data and
  // the records of the months before ({ previousRecord, olderRecords }).
  function reviewFindings(data, earlier) {
    return U.reviewMonth({
      site: data.site,
      equipments: data.equipments,
      record: data.inspection,
      ...earlier,
      inspectorInfo: data.inspectorInfo,
      alarms: data.alarms,
      month: data.month,
    });
  }

  // ---- The template and whole sheets -------------------------------------------------------

  let templateText = null;

  function loadTemplate() {
    if (templateText !== null) return Promise.resolve(templateText);
    return fetch(TEMPLATE_URL)
      .then((response) => {
        if (!response.ok) throw new Error('テンプレートの読み込みに失敗しました');
        return response.text();
      })
      .then((text) => {
        templateText = text;
        return text;
      });
  }

  // The template parsed once; each sheet gets a copy of its nodes.
  let parsedTemplate = null;

  function templateNodes(text) {
    if (parsedTemplate === null || parsedTemplate.text !== text) {
      const element = document.createElement('template');
      // The program's own compiled-in form, never user data.
      // eslint-disable-next-line no-restricted-properties
      element.innerHTML = text;
      parsedTemplate = { text, element };
    }
    return parsedTemplate.element.content.cloneNode(true);
  }

  // The form filled with a report's texts, not yet fitted (fitSheetsToPaper does that
  // once the sheet is in the page). The template is a compiled-in asset of the program;
  // user data go in as text only.
  function fillSheet(sheet, template, data) {
    sheet.replaceChildren(templateNodes(template));
    writeSlots(sheet, reportSlots(data));
    // Resolves once the customer's signature, if any, is drawn in its box.
    sheet.receiptDrawn = global.ReportRecordMarks.fillReceiptBox(sheet, data);
    const headings = conductorHeadings(data);
    sheet.querySelectorAll('[data-conductor-heading]').forEach((cell) => {
      cell.textContent = headings[cell.dataset.conductorHeading];
    });
    return sheet;
  }

  // An edit context of `data` for enableFieldEditLinks.
  // The notes area's lines link to where each source is changed (ReportNotes).
  function editContext(data, ids, returnTo) {
    const noteSources = global.ReportNotes.compose(data).sheetSources;
    return { companyId: ids.companyId, siteId: ids.siteId, month: data.month, transformers: data.transformers, noteSources, returnTo };
  }

  global.ReportSheet = {
    reportSlots,
    conductorHeadings,
    writeSlots,
    fitSheetsToPaper,
    resolveEditUrl,
    enableFieldEditLinks,
    markEditLink,
    bindEditLinks,
    editContext,
    loadEquipment,
    loadInspectorInfo,
    reportData,
    loadReportData,
    reviewFindings,
    loadTemplate,
    fillSheet,
  };
})(window);
