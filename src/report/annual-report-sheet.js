/*
 * The annual report (年次点検報告書) of one site and year as A4 portrait pages: the
 * first page holds the site, the inspection's date, outage and people, a summary of each
 * measurement section (rows and 否), the findings in words and the notes; the pages
 * after it hold one table per measurement section, each row with its values, its limit
 * (基準値) and 良 / 否. Rows that do not fit continue on the next page under the
 * section's heading again. The texts are computed from the record alone (`reportModel`,
 * no page touched); the pages are laid out by measuring each row once in the page's
 * own width (`buildPages`), so that a long name wrapping onto two lines still ends its
 * page in time. Every value prints as stored. Publishes `AnnualReportSheet`.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { mapOf } = global.ValueHelpers;
  const NONE = '';
  const ROUNDING_SPARE_PX = 4;
  const IDEOGRAPHIC_SPACE = '\u3000';

  function plain(value) {
    if (value === null || value === undefined) return NONE;
    if (typeof value === 'string' || typeof value === 'number') return String(value);
    return NONE;
  }
  const withUnit = (value, unit) => (plain(value) === NONE ? NONE : plain(value) + unit);
  // A stored choice by its label in `choices` (a table of labels or of { label }); a
  // value this program does not know prints as stored.
  const labelOf = (choices) => (value) => {
    if (typeof value !== 'string' || !Object.prototype.hasOwnProperty.call(choices, value)) return plain(value);
    const choice = choices[value];
    return typeof choice === 'string' ? choice : plain(choice.label);
  };

  function earthingBreaker(row) {
    if (row.kind === 'B') return labelOf(U.B_DISCONNECT)(row.disconnect);
    if (row.kind === 'C' || row.kind === 'D') return row.fastBreaker === true ? '0.5秒以内に遮断' : NONE;
    return NONE;
  }

  function relaySetting(row) {
    const lever = plain(row.setLever) === NONE ? NONE : 'L' + plain(row.setLever);
    return [withUnit(row.setCurrentA, 'A'), withUnit(row.setVoltageV, 'V'), lever].filter((text) => text !== NONE).join(' ');
  }

  function relayMeasured(row) {
    return [withUnit(row.measuredCurrentA, 'A'), withUnit(row.measuredVoltageV, 'V')].filter((text) => text !== NONE).join(' ');
  }

  // The columns of each table section: the heading, the stored field a cell shows (its
  // edit link's field), how it prints, and its width in per cent of the table. The
  // measured sections end with the limit (基準値) and the judgement (判定); その他の点検
  // prints the inspector's mark.
  const LIMIT = { head: '基準値', limit: true, width: 15 };
  const JUDGEMENT = { head: '判定', judgement: true, field: 'mark', width: 6 };
  const REMARK = { head: '備考', field: 'remark' };
  const TABLES = Object.freeze({
    lowVoltage: [
      { head: '盤', field: 'panel', width: 15 },
      { head: '回路', field: 'circuit', width: 16 },
      { head: '電圧区分', field: 'voltageClass', width: 14, text: (row) => labelOf(U.VOLTAGE_CLASSES)(row.voltageClass) },
      { head: '絶縁抵抗\n[MΩ]', field: 'megohm', width: 9 },
      { head: '漏れ電流\n[mA]', field: 'leakageMa', width: 9 },
      LIMIT,
      JUDGEMENT,
      { ...REMARK, width: 16 },
    ],
    highVoltage: [
      { head: '機器', field: 'equipment', width: 33 },
      { head: '試験電圧\n[V]', field: 'testVoltageV', width: 11 },
      { head: '絶縁抵抗\n[MΩ]', field: 'megohm', width: 11 },
      LIMIT,
      JUDGEMENT,
      { ...REMARK, width: 24 },
    ],
    earthing: [
      { head: '種別', field: 'kind', width: 6, text: (row) => labelOf(U.EARTHING_KINDS)(row.kind) },
      { head: '場所', field: 'place', width: 20 },
      { head: '接地抵抗\n[Ω]', field: 'ohm', width: 9 },
      { head: '地絡電流\n[A]', field: 'faultCurrentA', width: 9 },
      { head: '遮断', field: 'disconnect', width: 13, text: earthingBreaker },
      LIMIT,
      JUDGEMENT,
      { ...REMARK, width: 22 },
    ],
    relays: [
      { head: '種別', field: 'kind', width: 7 },
      { head: '名称', field: 'name', width: 13 },
      { head: '整定', field: 'setCurrentA', width: 13, text: relaySetting },
      { head: '動作値', field: 'measuredCurrentA', width: 11, text: relayMeasured },
      { head: '130%\n[s]', field: 'timeAt130S', width: 7 },
      { head: '400%\n[s]', field: 'timeAt400S', width: 7 },
      { head: '引外し', field: 'tripTest', width: 7, text: (row) => labelOf(U.TRIP_TESTS)(row.tripTest) },
      LIMIT,
      JUDGEMENT,
      { ...REMARK, width: 14 },
    ],
    other: [
      { head: '区分', field: 'group', width: 18 },
      { head: '項目', field: 'label', width: 30 },
      { head: '結果', field: 'mark', width: 10, text: (row) => labelOf(U.OTHER_CHECK_MARKS)(row.mark) },
      { ...REMARK, width: 42 },
    ],
  });

  // ---- What the report prints, from the record alone -------------------------------------

  function sectionOf(key) {
    return U.ANNUAL_SECTIONS.find((section) => section.key === key);
  }

  // One table section's rows as printed: each cell's text and field, and the row's
  // judgement ('good' | 'bad' | null: the limits' with the inspector's 否, or the mark of
  // a check). A damaged row prints what could be read of it: nothing, judged by none.
  function tableModel(key, record) {
    const section = sectionOf(key);
    const list = Array.isArray(record[section.field]) ? record[section.field] : [];
    const columns = TABLES[key];
    const judged = columns.includes(LIMIT);
    const rows = list.map((raw, index) => {
      const row = mapOf(raw);
      const limit = judged ? mapOf(U.annualRowLimit(key, row, record)) : {};
      const judgement = judged ? limit.judgement : row.mark;
      const cells = columns.map((column) => {
        if (column.limit) return { text: plain(limit.limitText), field: null };
        if (column.judgement) return { text: labelOf(U.JUDGEMENT_LABEL)(judgement), field: column.field };
        return { text: column.text ? column.text(row) : plain(row[column.field]), field: column.field };
      });
      return { id: plain(row.id) || String(index + 1), cells, judgement: judgement === 'good' || judgement === 'bad' ? judgement : null };
    });
    return {
      key,
      label: section.label,
      columns: columns.map(({ head, width, limit }) => ({ head, width, limit: Boolean(limit) })),
      rows,
      badCount: rows.filter((row) => row.judgement === 'bad').length,
    };
  }

  const TABLE_SECTIONS = ['lowVoltage', 'highVoltage', 'earthing', 'relays', 'other'];

  function inspectionDateText(value) {
    const stamp = U.normalizeTimestamp(value);
    return stamp ? U.formatReiwaDateTime(stamp).trim() : NONE;
  }

  function outageText(outage) {
    if (outage === true) return '停電';
    if (outage === false) return '無停電';
    return NONE;
  }

  // The lines of the notes as typed (line ends of any system), blank lines kept.
  function noteLines(notes) {
    const text = plain(notes);
    return text === NONE ? [] : text.split(/\r\n|\r|\n/);
  }

  // Everything the pages print: { year, heading, sections, findings, notes }.
  // `findings` are the review's findings of values outside their limits, in words.
  function reportModel({ company, site, record, inspectorInfo, year, previous }) {
    const companyData = mapOf(company);
    const siteData = mapOf(site);
    const normalized = mapOf(U.normalizeAnnualRecord(record));
    const info = mapOf(inspectorInfo);
    const sections = TABLE_SECTIONS.map((key) => tableModel(key, normalized));
    const findings = U.reviewAnnual(normalized, previous || null);
    const review = Array.isArray(findings) ? findings : [];
    return {
      year,
      companyName: plain(companyData.name),
      siteName: plain(siteData.name),
      heading: {
        addressee:
          [plain(companyData.name), plain(siteData.name)].filter((text) => text !== NONE).join(IDEOGRAPHIC_SPACE) +
          IDEOGRAPHIC_SPACE +
          '御中',
        office: plain(info.companyName),
        inspector: plain(info.inspectorName),
        address: global.FormUtils.displayAddress(siteData),
        inspectionDate: inspectionDateText(normalized.inspectionDate),
        outage: outageText(normalized.outage),
        attendee: plain(normalized.attendee),
      },
      sections,
      findings: review.filter((finding) => mapOf(finding).kind !== 'missing').map((finding) => plain(mapOf(finding).message)),
      reviewCount: review.length,
      notes: noteLines(normalized.notes),
    };
  }

  // ---- Building the pages ----------------------------------------------------------------

  function element(name, className, text) {
    const node = document.createElement(name);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // `link(sectionKey, field, rowId)` answers the address a filled cell leads to (none
  // for a cell that links nowhere, and for the sheets of a print without links).
  function linked(node, link, sectionKey, field, rowId) {
    if (!link || node.textContent === NONE) return node;
    const url = link(sectionKey, field, rowId);
    if (url) global.ReportSheet.markEditLink(node, url);
    return node;
  }

  function infoTable(model, link) {
    const heading = model.heading;
    const table = element('table', 'annual-info');
    const rows = [
      [
        ['事業場', model.siteName, 'site', null],
        ['所在地', heading.address, 'site', null],
      ],
      [
        ['点検日時', heading.inspectionDate, 'datetime', 'inspection-date'],
        ['停電 / 無停電', heading.outage, 'datetime', 'outage'],
      ],
      [
        ['立会者', heading.attendee, 'datetime', 'attendee'],
        ['点検者', heading.inspector, 'inspector', null],
      ],
    ];
    for (const pairs of rows) {
      const tr = element('tr');
      for (const [label, value, key, field] of pairs) {
        tr.append(element('th', null, label), linked(element('td', 'annual-value', value), link, key, field, null));
      }
      table.appendChild(tr);
    }
    return table;
  }

  function summaryTable(model, link) {
    const table = element('table', 'annual-summary');
    const colgroup = table.appendChild(element('colgroup'));
    [68, 16, 16].forEach((width) => {
      colgroup.appendChild(element('col')).style.width = width + '%';
    });
    const head = element('tr');
    ['測定項目', '件数', '否'].forEach((text) => head.appendChild(element('th', null, text)));
    table.appendChild(element('thead')).appendChild(head);
    const body = table.appendChild(element('tbody'));
    for (const section of model.sections) {
      const tr = element('tr', section.badCount > 0 ? 'has-bad' : '');
      tr.dataset.section = section.key;
      tr.append(
        linked(element('td', null, section.label), link, section.key, null, null),
        element('td', 'annual-number', String(section.rows.length)),
        element('td', 'annual-number', section.badCount > 0 ? String(section.badCount) : '0'),
      );
      body.appendChild(tr);
    }
    return table;
  }

  // The head of the first page: title, addressee, office, the inspection and the summary.
  function firstPageHead(model, link) {
    const head = element('div', 'annual-first-head');
    const title = element('h1', 'annual-title', '年次点検報告書');
    const yearLine = element('p', 'annual-year', model.year + '年 年次点検');
    const addressee = linked(element('p', 'annual-addressee', model.heading.addressee), link, 'site', null, null);
    const office = linked(element('p', 'annual-office', model.heading.office), link, 'inspector', null, null);
    const lead = element('p', 'annual-lead', '下記のとおり年次点検を実施しましたので報告します。');
    head.append(
      title,
      yearLine,
      addressee,
      office,
      lead,
      infoTable(model, link),
      element('h2', 'annual-block-title', '点検結果の概要'),
      summaryTable(model, link),
    );
    return head;
  }

  // Blocks that flow over the pages: a heading and rows, either lines of text or a table.
  function lineBlock(key, label, lines, emptyText, link, sectionKey) {
    const rows = (lines.length > 0 ? lines : [emptyText]).map((text, index) => {
      const node = element('p', 'annual-line', text === '' ? '\u00a0' : text);
      return { node: lines.length > 0 && sectionKey ? linked(node, link, sectionKey, sectionKey, null) : node, id: String(index) };
    });
    return { key, label, kind: 'lines', rows };
  }

  function tableBlock(section, link) {
    const rows =
      section.rows.length > 0
        ? section.rows.map((row) => {
            const tr = element('tr', row.judgement === 'bad' ? 'is-bad' : '');
            tr.dataset.row = row.id;
            row.cells.forEach((cell, index) => {
              const td = element('td', section.columns[index].limit ? 'annual-limit' : '', cell.text);
              tr.appendChild(cell.field ? linked(td, link, section.key, cell.field, row.id) : td);
            });
            return { node: tr, id: row.id };
          })
        : [{ node: emptyTableRow(section), id: 'empty' }];
    return { key: section.key, label: section.label, kind: 'table', columns: section.columns, rows };
  }

  function emptyTableRow(section) {
    const tr = element('tr', 'annual-empty-row');
    const td = element('td', null, '記録なし');
    td.colSpan = section.columns.length;
    tr.appendChild(td);
    return tr;
  }

  // The block's heading, and for a table its table with the column heads; rows go into
  // the returned `body`.
  function blockFrame(block, continued) {
    const frame = element('div', 'annual-block');
    frame.dataset.block = block.key;
    frame.appendChild(element('h2', 'annual-block-title', block.label + (continued ? '（続き）' : '')));
    if (block.kind === 'lines') {
      const body = frame.appendChild(element('div', 'annual-lines'));
      return { frame, body };
    }
    const table = frame.appendChild(element('table', 'annual-table'));
    const colgroup = table.appendChild(element('colgroup'));
    const head = element('tr');
    block.columns.forEach((column) => {
      colgroup.appendChild(element('col')).style.width = column.width + '%';
      head.appendChild(element('th', null, column.head));
    });
    table.appendChild(element('thead')).appendChild(head);
    const body = table.appendChild(element('tbody'));
    return { frame, body };
  }

  function emptyPage(model) {
    const page = element('section', 'annual-page');
    const running = element('header', 'annual-running-head');
    running.append(
      element('span', 'annual-running-title', model.year + '年 年次点検報告書'),
      element('span', 'annual-running-site', (model.companyName + ' ' + model.siteName).trim()),
    );
    const body = element('div', 'annual-page-body');
    const foot = element('footer', 'annual-page-foot');
    page.append(running, body, foot);
    return page;
  }

  // Heights in px of each block's heading frame and of each of its rows, measured in a
  // page of the sheet's own width (one layout for all).
  function measure(holder, model, blocks) {
    const probe = emptyPage(model);
    probe.classList.add('annual-measure');
    holder.appendChild(probe);
    const body = probe.querySelector('.annual-page-body');
    const frames = blocks.map((block) => {
      const { frame, body: rowsHolder } = blockFrame(block, false);
      block.rows.forEach((row) => rowsHolder.appendChild(row.node));
      body.appendChild(frame);
      return frame;
    });
    const available = body.clientHeight;
    const sizes = blocks.map((block, index) => ({
      frame:
        frames[index].getBoundingClientRect().height - block.rows.reduce((sum, row) => sum + row.node.getBoundingClientRect().height, 0),
      rows: block.rows.map((row) => row.node.getBoundingClientRect().height),
    }));
    probe.remove();
    return { available, sizes };
  }

  // Packs the blocks' rows into pages: a block's heading is never left at a page's foot
  // without a row, and a continued block repeats it. A row taller than a page gets a page
  // of its own. Answers [{ first: bool, parts: [{ block, continued, rows }] }].
  function pack(blocks, sizes, available, firstAvailable, tablesOnNewPage) {
    const pages = [{ first: true, room: firstAvailable, parts: [] }];
    const newPage = () => {
      pages.push({ first: false, room: available, parts: [] });
      return pages[pages.length - 1];
    };
    blocks.forEach((block, index) => {
      let page = pages[pages.length - 1];
      if (block.kind === 'table' && tablesOnNewPage && page.first) page = newPage();
      const size = sizes[index];
      let part = null;
      block.rows.forEach((row, rowIndex) => {
        const height = size.rows[rowIndex];
        // A page that holds nothing yet takes the row whatever its height.
        if ((part ? 0 : size.frame) + height > page.room && (page.first || page.parts.length > 0)) {
          page = newPage();
          part = null;
        }
        if (!part) {
          part = { block, continued: rowIndex > 0, rows: [] };
          page.parts.push(part);
          page.room -= size.frame;
        }
        part.rows.push(row);
        page.room -= height;
      });
    });
    return pages.filter((page) => page.first || page.parts.length > 0);
  }

  // The report's pages, appended to `holder` (which must be in the document, for the
  // measuring). `link` as for `linked`. Answers the page elements.
  function buildPages(holder, model, { link } = {}) {
    const blocks = [
      lineBlock('findings', '所見', model.findings, '基準値を外れた項目はありません。', link, null),
      lineBlock('notes', '記事', model.notes, 'なし', link, 'notes'),
      ...model.sections.map((section) => tableBlock(section, link)),
    ];
    const first = emptyPage(model);
    first.classList.add('annual-page-first');
    first.querySelector('.annual-page-body').appendChild(firstPageHead(model, link));
    holder.appendChild(first);
    const firstBody = first.querySelector('.annual-page-body');
    const { available, sizes } = measure(holder, model, blocks);
    const firstAvailable = firstBody.clientHeight - firstBody.firstChild.getBoundingClientRect().height;
    // Rows measured in one long table take a pixel or so more split into several, as
    // the collapsed lines of each table's edges round: a page keeps that much spare.
    const packed = pack(blocks, sizes, available - ROUNDING_SPARE_PX, firstAvailable - ROUNDING_SPARE_PX, true);
    const pages = packed.map((packedPage, index) => {
      const page = index === 0 ? first : holder.appendChild(emptyPage(model));
      const body = page.querySelector('.annual-page-body');
      for (const part of packedPage.parts) {
        const { frame, body: rowsHolder } = blockFrame(part.block, part.continued);
        part.rows.forEach((row) => rowsHolder.appendChild(row.node));
        body.appendChild(frame);
      }
      return page;
    });
    pages.forEach((page, index) => {
      page.dataset.page = String(index + 1);
      page.querySelector('.annual-page-foot').textContent = index + 1 + ' / ' + pages.length;
    });
    return pages;
  }

  // The links of a site's report (for buildPages): the page and field a cell's value is
  // typed in (the site form, the inspector's information, or the annual section with
  // its field focused), each returning to `returnTo` ('annual-print', 'annual-batch-print').
  function editLinks({ companyId, siteId, year, returnTo }) {
    const F = global.FormUtils;
    const back = (url) => U.appendQueryParam(url, 'returnTo', returnTo);
    const pageUrl = (name) =>
      back(
        U.appendQueryParam(
          F.versionedPageUrl(name + '?companyId=' + F.encodeQueryValue(companyId) + '&siteId=' + F.encodeQueryValue(siteId)),
          'year',
          year,
        ),
      );
    return (sectionKey, field, rowId) => {
      if (sectionKey === 'site') return pageUrl('site-form.html');
      if (sectionKey === 'inspector') return pageUrl('inspector-info.html');
      const url = U.annualSectionUrl(companyId, siteId, year, sectionKey);
      return back(field ? U.appendQueryParam(url, 'field', U.annualFieldId(sectionKey, rowId, field)) : url);
    };
  }

  // Resolves once the sheet's fonts are loaded: the rows must be measured in the font
  // they print in, and a font is only fetched once some text asks for it.
  function fontsLoaded() {
    const fonts = document.fonts;
    return Promise.all(
      ['9pt Arial', '9pt "BIZ UDPGothic"', 'bold 10pt "BIZ UDPGothic"'].map((font) => fonts.load(font, '年次点検報告書Ω')),
    ).then(
      () => fonts.ready,
      () => fonts.ready,
    );
  }

  // What the report's PDF file is named after.
  function fileNameOf(model) {
    return { year: model.year, company: model.companyName, site: model.siteName };
  }

  global.AnnualReportSheet = {
    TABLE_SECTIONS,
    reportModel,
    buildPages,
    fileNameOf,
    editLinks,
    fontsLoaded,
  };
})(window);
