/*
 * What the sheet's notes area (記事, fifteen lines) prints, composed in one place from
 * its sources in order: the month's notes as typed, then the site's findings
 * (Findings.sheetLines), then whatever another part of the program adds with
 * addSource. A source whose lines may go elsewhere (`separate`) prints on the sheet when
 * everything fits; when not, the sheet prints "<name>は別紙" where it would have begun and
 * its lines continue on the pages after the sheet (before the photo pages), in the same
 * ruled lines. The sheet's own layout never changes. Publishes `ReportNotes`.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { mapOf, isBlank } = global.ValueHelpers;

  const SHEET_LINES = 15;
  // The extra page's ruled lines: fewer than its height holds in either engine's print.
  const PAGE_LINES = 45;
  const REFERRAL_SUFFIX = 'は別紙';
  const CONTINUED_NOTES = '（記事の続き）';

  // The notes as typed: its first SHEET_LINES lines, as the sheet has always printed them,
  // without the blank lines at their end.
  function bodyLines(data) {
    const body = mapOf(mapOf(mapOf(data.inspection).sections).notes).body;
    const lines = isBlank(body) ? [] : String(body).split(/\r?\n/).slice(0, SHEET_LINES);
    while (lines.length > 0 && lines[lines.length - 1].trim() === '') lines.pop();
    return lines;
  }

  function findingLines(data) {
    return Array.isArray(data.findings) ? global.Findings.sheetLines(data.findings, data.month) : [];
  }

  // { order, name, separate, lines(data) -> [text], editUrl(context) -> address }, in
  // order; a line of a source without editUrl links to the notes section, as the notes do.
  const sources = [
    { order: 0, name: '記事', separate: false, lines: bodyLines },
    {
      order: 10,
      name: '指摘事項',
      separate: true,
      lines: findingLines,
      // The findings are changed on the month's menu.
      editUrl: (context) => U.menuUrl(context.companyId, context.siteId, context.month),
    },
  ];

  function addSource(source) {
    sources.push(source);
    sources.sort((a, b) => a.order - b.order);
  }

  // Each line of the blocks with the source it comes from.
  const linesOf = (blocks) => blocks.flatMap((block) => block.lines.map((text) => ({ text, source: block.source })));

  // { sheet: the lines of the notes area (at most SHEET_LINES), sheetSources: the source
  // of each, extra: the lines of the pages after the sheet (none when everything fits) }.
  function compose(data) {
    const blocks = sources
      .map((source) => ({ source, separate: source.separate, lines: source.lines(data).map(String) }))
      .filter((block) => block.lines.length > 0);
    const all = linesOf(blocks);
    const moved = blocks.filter((block) => block.separate);
    let sheet = all.slice(0, SHEET_LINES);
    let extra = [];
    if (all.length > SHEET_LINES && moved.length > 0) {
      const kept = linesOf(blocks.filter((block) => !block.separate));
      const room = SHEET_LINES - 1;
      const referral = { text: moved.map((block) => block.source.name).join('・') + REFERRAL_SUFFIX, source: moved[0].source };
      const continued = kept.length > room ? [CONTINUED_NOTES, ...kept.slice(room).map((line) => line.text)] : [];
      sheet = [...kept.slice(0, room), referral];
      extra = [...continued, ...moved.flatMap((block) => block.lines)];
    }
    return { sheet: sheet.map((line) => line.text), sheetSources: sheet.map((line) => line.source), extra };
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The pages of `lines` after a sheet of the site (`siteLabel`) and month, A4 as the
  // photo pages, headed as they are; none without lines.
  function buildPages({ siteLabel, month, lines }) {
    const count = Math.ceil(lines.length / PAGE_LINES);
    return Array.from({ length: count }, (_, pageIndex) => {
      const page = element('section', 'report-photo-page report-notes-page');
      const title = '指摘事項（別紙）' + (count > 1 ? ' ' + (pageIndex + 1) + ' / ' + count : '');
      page.setAttribute('aria-label', title);
      const head = element('header', 'report-photo-head');
      head.append(
        element('span', 'report-photo-site', siteLabel),
        element('span', 'report-photo-month', U.formatReiwaMonthTitle(month)),
        element('span', 'report-notes-title', title),
      );
      const list = element('ol', 'report-notes-lines');
      list.append(
        ...lines.slice(pageIndex * PAGE_LINES, (pageIndex + 1) * PAGE_LINES).map((line) => element('li', 'report-notes-line', line)),
      );
      page.append(head, list);
      return page;
    });
  }

  global.ReportNotes = { SHEET_LINES, PAGE_LINES, addSource, compose, buildPages };
})(window);
