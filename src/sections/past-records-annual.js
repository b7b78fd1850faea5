/*
 * The annual inspections in a site's past records (過去の記録): the last five years side
 * by side, one table a measured section (each circuit's insulation, each earthing's
 * resistance, each relay's operating values), a value judged 否 marked as such, and a
 * small trend of each circuit's insulation over the years. A row is the same circuit,
 * earthing or relay in every year by its name, as the inspector reads the records.
 * Reads the five records by their ids and writes nothing. Publishes `AnnualPastRecords`.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const YEARS = 5;
  const NONE = '\u2014';
  const SVG_NS = 'http://www.w3.org/2000/svg';

  const plain = (value) => (value === null || value === undefined || value === '' ? null : String(value));
  const withUnit = (value, unit) => (plain(value) === null ? null : plain(value) + unit);

  // What each table shows of a row in one year, as text (null: nothing recorded).
  const TABLES = Object.freeze([
    {
      key: 'lowVoltage',
      title: '低圧絶縁抵抗',
      value: (row) => withUnit(row.megohm, ' MΩ') ?? withUnit(row.leakageMa, ' mA'),
      trend: (row) => plain(row.megohm),
    },
    { key: 'highVoltage', title: '高圧絶縁抵抗', value: (row) => withUnit(row.megohm, ' MΩ') },
    { key: 'earthing', title: '接地抵抗', value: (row) => withUnit(row.ohm, ' Ω') },
    {
      key: 'relays',
      title: '保護継電器',
      value: (row) =>
        [
          withUnit(row.measuredCurrentA, ' A'),
          withUnit(row.measuredVoltageV, ' V'),
          withUnit(row.timeAt130S, ' s'),
          withUnit(row.timeAt400S, ' s'),
        ]
          .filter((text) => text !== null)
          .join(' / ') || null,
    },
  ]);

  function element(name, className, text) {
    const node = document.createElement(name);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The five years up to `year`, oldest first.
  function yearsUpTo(year) {
    return Array.from({ length: YEARS }, (_, index) => String(Number(year) - (YEARS - 1) + index)).filter(U.isAnnualYear);
  }

  // The site's records of the years, { year: record | null }, each read by its id.
  async function read({ db, userId, companyId, siteId, year }) {
    const records = global.StorePaths.annualInspectionsCollection(db, userId, companyId, siteId);
    const years = yearsUpTo(year);
    const snapshots = await Promise.all(years.map((key) => records.doc(key).get()));
    return {
      years,
      byYear: Object.fromEntries(years.map((key, index) => [key, snapshots[index].exists ? snapshots[index].data() : null])),
    };
  }

  // One table's rows across the years: [{ name, cells: { year: { text, bad, number } } }],
  // in the order of the newest year that has each row.
  function tableRows(table, years, normalized) {
    const section = U.ANNUAL_SECTIONS.find((entry) => entry.key === table.key);
    const rows = new Map();
    for (const year of years.slice().reverse()) {
      const record = normalized[year];
      if (!record) continue;
      record[section.field].forEach((row, index) => {
        if (row.damaged) return;
        const name = U.annualRowName(table.key, row, index);
        if (!rows.has(name)) rows.set(name, { name, cells: {} });
        if (rows.get(name).cells[year]) return;
        const trend = table.trend ? Number(table.trend(row)) : NaN;
        rows.get(name).cells[year] = {
          text: table.value(row),
          bad: U.annualRowLimit(table.key, row, record).judgement === 'bad',
          number: table.trend && table.trend(row) !== null && Number.isFinite(trend) ? trend : null,
        };
      });
    }
    return Array.from(rows.values());
  }

  // A line over the years with a dot a value; gaps where a year has none.
  function trendLine(row, years) {
    const values = years.map((year) => (row.cells[year] ? row.cells[year].number : null));
    const known = values.filter((value) => value !== null);
    if (known.length === 0) return element('span', 'annual-trend-none', NONE);
    const [width, height, pad] = [90, 24, 3];
    const low = Math.min(...known);
    const high = Math.max(...known);
    const x = (index) => pad + (index * (width - 2 * pad)) / Math.max(1, years.length - 1);
    const y = (value) => (high === low ? height / 2 : height - pad - ((value - low) * (height - 2 * pad)) / (high - low));
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    svg.setAttribute('width', String(width));
    svg.setAttribute('height', String(height));
    svg.setAttribute('class', 'annual-trend');
    svg.setAttribute('role', 'img');
    svg.setAttribute(
      'aria-label',
      row.name +
        ' の絶縁抵抗の推移: ' +
        values.map((value, index) => years[index] + '年 ' + (value === null ? 'なし' : value + ' MΩ')).join('、'),
    );
    let path = '';
    values.forEach((value, index) => {
      if (value === null) return;
      path += (index > 0 && values[index - 1] !== null ? ' L' : ' M') + x(index).toFixed(1) + ' ' + y(value).toFixed(1);
      const dot = document.createElementNS(SVG_NS, 'circle');
      dot.setAttribute('cx', x(index).toFixed(1));
      dot.setAttribute('cy', y(value).toFixed(1));
      dot.setAttribute('r', '2');
      svg.appendChild(dot);
    });
    const line = document.createElementNS(SVG_NS, 'path');
    line.setAttribute('d', path.trim());
    svg.prepend(line);
    return svg;
  }

  function tableOf(table, years, rows) {
    const wrap = element('div', 'past-records-table-wrap');
    const node = wrap.appendChild(element('table', 'past-records-table annual-years-table'));
    node.dataset.section = table.key;
    node.appendChild(element('caption', null, table.title + '（' + years[0] + '年〜' + years[years.length - 1] + '年）'));
    const head = node.appendChild(element('thead')).appendChild(element('tr'));
    head.appendChild(element('th', null, '名称'));
    years.forEach((year) => head.appendChild(element('th', null, year + '年')));
    if (table.trend) head.appendChild(element('th', null, '推移'));
    const body = node.appendChild(element('tbody'));
    for (const row of rows) {
      const tr = body.appendChild(element('tr'));
      tr.appendChild(element('th', 'annual-years-name', row.name));
      for (const year of years) {
        const cell = row.cells[year];
        const text = cell && cell.text !== null ? cell.text + (cell.bad ? '（否）' : '') : NONE;
        tr.appendChild(element('td', 'past-records-value' + (cell && cell.bad ? ' is-bad' : ''), text)).dataset.year = year;
      }
      if (table.trend) tr.appendChild(element('td', 'annual-trend-cell')).appendChild(trendLine(row, years));
    }
    return wrap;
  }

  // The card of the years: a table per section that any year has rows of.
  function card({ years, byYear }) {
    const section = element('section', 'card past-records-annual');
    section.appendChild(element('h2', 'form-section-title', '年次点検（' + years[0] + '年〜' + years[years.length - 1] + '年）'));
    const normalized = Object.fromEntries(years.map((year) => [year, byYear[year] ? U.normalizeAnnualRecord(byYear[year]) : null]));
    const recorded = years.filter((year) => normalized[year]);
    if (recorded.length === 0) {
      section.appendChild(element('p', 'annual-years-notice', 'この5年間の年次点検の記録はありません。'));
      return section;
    }
    section.appendChild(element('p', 'annual-years-notice', '記録のある年: ' + recorded.map((year) => year + '年').join('、')));
    for (const table of TABLES) {
      const rows = tableRows(table, years, normalized);
      if (rows.length > 0) section.appendChild(tableOf(table, years, rows));
    }
    return section;
  }

  global.AnnualPastRecords = { YEARS, yearsUpTo, read, card };
})(window);
