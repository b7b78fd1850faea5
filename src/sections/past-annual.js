/*
 * The annual inspections (年次点検) among a site's past records: one line a year, newest
 * first, with its progress, date, outage, the rows judged 否 and the findings of its
 * review, each year a link to its menu. It only reads the site's annual records.
 * Publishes `PastAnnualRecords`; the past records view (past-records.js) shows its card.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const NONE = '\u2014';
  const ROW_SECTIONS = U.ANNUAL_SECTIONS.filter((section) => Object.hasOwn(U.ANNUAL_ROW_FIELDS, section.key));

  function cell(tag, text) {
    const node = document.createElement(tag);
    node.textContent = text;
    return node;
  }

  // What the line of one year shows, from its record and the year's before.
  function yearValues(record, previous) {
    const current = U.normalizeAnnualRecord(record);
    const date = current.inspectionDate;
    const bad = ROW_SECTIONS.reduce(
      (sum, section) =>
        sum + current[section.field].filter((row) => U.annualRowLimit(section.key, row, current).judgement === 'bad').length,
      0,
    );
    return {
      status: U.statusLabel(current.status),
      day: date && !U.helpers.isBlank(date.month) && !U.helpers.isBlank(date.day) ? date.month + '/' + date.day : NONE,
      outage: current.outage === true ? '停電' : current.outage === false ? '無停電' : NONE,
      bad: String(bad),
      findings: String(U.reviewAnnual(record, previous).length),
    };
  }

  // The card of the site's annual inspections, or null when it has none.
  async function card({ db, userId, companyId, siteId }) {
    const snapshot = await global.StorePaths.annualInspectionsCollection(db, userId, companyId, siteId).get();
    const records = new Map(snapshot.docs.filter((doc) => U.isAnnualYear(doc.id)).map((doc) => [doc.id, doc.data()]));
    if (records.size === 0) return null;
    const years = [...records.keys()].sort().reverse();
    const table = document.createElement('table');
    table.className = 'past-records-table past-annual-table';
    const head = document.createElement('tr');
    for (const title of ['年', '進捗', '点検日', '停電', '否の行', '確認が必要な項目']) head.append(cell('th', title));
    table.createTHead().append(head);
    const body = table.createTBody();
    for (const year of years) {
      const values = yearValues(records.get(year), records.get(String(Number(year) - 1)) || null);
      const line = document.createElement('tr');
      const link = cell('a', year + '年');
      link.href = U.annualMenuUrl(companyId, siteId, year);
      const first = document.createElement('th');
      first.scope = 'row';
      first.append(link);
      line.append(first, ...[values.status, values.day, values.outage, values.bad, values.findings].map((text) => cell('td', text)));
      body.append(line);
    }
    const section = document.createElement('section');
    section.className = 'card past-records-table-card past-annual-card';
    const wrap = document.createElement('div');
    wrap.className = 'past-records-table-wrap';
    wrap.append(table);
    section.append(cell('h2', '年次点検の記録'), wrap);
    section.firstChild.className = 'form-section-title';
    return section;
  }

  global.PastAnnualRecords = Object.freeze({ card, yearValues });
})(window);
