/*
 * The past records of one site, opened by the section editor for its "history" item:
 * the twelve months up to the page's month side by side (status, inspection date,
 * maximum demand, energy, power factor, room temperature, each transformer's load
 * ratio, the number of photos, the first line of the notes) with the same month a year
 * earlier, and trend charts of the last 24 months. It only reads: the records of those
 * months, each by its id, the paths of their photos and the site's equipment. Publishes `PastRecordsView`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const TABLE_MONTHS = 12;
  const CHART_MONTHS = 24;
  const NONE = '\u2014';
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const STYLE_SHEET = 'past-records.css';

  const { isMap, mapOf } = global.ValueHelpers;
  const numberOf = (value) => F.numericInputToNumber(value);
  const textOf = (value) => (value === null || value === undefined ? NONE : String(value));

  // ---- Months ----------------------------------------------------------------------------

  // The `count` months ending with `monthKey`, newest first; months before the year 1
  // do not exist and are left out.
  function monthsEndingWith(monthKey, count) {
    return Array.from({ length: count }, (_, index) => U.shiftMonthKey(monthKey, -index)).filter(U.isMonthKey);
  }

  // ---- One month's values, read from its record without touching the page -----------------

  // The day of the inspection as "M/D": the meter's clock reading when the record says to
  // use it, else the entered date.
  function inspectionDay(datetime, thisTime) {
    if (datetime.useMeterCurrentTimestamp === true) {
      const stamp = U.normalizeTimestamp(thisTime.currentTimestamp);
      if (stamp && numberOf(stamp.month) !== null && numberOf(stamp.day) !== null) {
        return numberOf(stamp.month) + '/' + numberOf(stamp.day);
      }
    }
    const parts = /^\d{4}-(\d{1,2})-(\d{1,2})$/.exec(typeof datetime.inspectionDate === 'string' ? datetime.inspectionDate.trim() : '');
    if (!parts) return null;
    const [month, day] = [Number(parts[1]), Number(parts[2])];
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 ? month + '/' + day : null;
  }

  // The first line of the notes that holds text.
  function firstNoteLine(notes) {
    const body = mapOf(notes).body;
    if (typeof body !== 'string' && typeof body !== 'number') return null;
    const line = String(body)
      .split(/\r?\n/)
      .map((text) => text.trim())
      .find((text) => text !== '');
    return line === undefined ? null : line;
  }

  // What the table and the charts show of one month: numbers (null when missing or not a
  // number), the load ratios as texts with one decimal (null when they cannot be worked
  // out) and the note's line (null when none). `ledger` holds the contract and the
  // transformers.
  function monthValues(monthKey, record, ledger) {
    const sections = isMap(record) ? mapOf(record.sections) : {};
    const datetime = mapOf(sections.datetime);
    const meter = U.meterThisTime(sections.meterReading);
    const confirmed = mapOf(meter.thisTime.confirmed);
    const entries = mapOf(mapOf(sections.transformer).entries);
    const loads = ledger.transformers.map((transformer) => {
      const stored = entries[transformer.id];
      return isMap(stored) ? U.calcTransformerLoadPercent(U.normalizeTransformerEntry(stored).current, transformer.ratedAmps) : null;
    });
    return {
      month: monthKey,
      status: isMap(record) ? U.getStatus(record) : null,
      day: inspectionDay(datetime, meter.thisTime),
      demand: U.demandKw(confirmed.demand, ledger.contract.multiplier),
      energy: numberOf(meter.difference.dailyEnergyUsage),
      powerFactor: numberOf(confirmed.powerFactor),
      roomTemp: numberOf(datetime.roomTemp),
      loads,
      note: firstNoteLine(sections.notes),
    };
  }

  function holdsValues(values) {
    return [values.day, values.demand, values.energy, values.powerFactor, values.roomTemp, values.note, ...values.loads].some(
      (value) => value !== null,
    );
  }

  // ---- Loading -----------------------------------------------------------------------------

  // The site's transformers in ledger order and its contract (site fields first, then the
  // energy meter's, as the report takes them).
  async function readSiteEquipment(view) {
    const snapshot = await F.equipmentsCollection(view.db, view.userId, view.companyId, view.siteId).get();
    const docs = snapshot.docs.filter((doc) => isMap(doc.data()));
    const meter = docs.find((doc) => doc.data().equipmentType === 'energy_meter');
    const transformers = U.sortTransformers(
      docs.filter((doc) => doc.data().equipmentType === 'transformer').map((doc) => U.ledgerTransformer(doc.id, doc.data())),
    );
    return { transformers, contract: U.resolveContractSpec(view.siteData, meter ? mapOf(meter.data().spec) : null) };
  }

  // The records of the months, each read by its id, all at once: { monthKey: data or null }.
  async function readRecords(view, months) {
    const collection = F.monthlyInspectionsCollection(view.db, view.userId, view.companyId, view.siteId);
    const snapshots = await Promise.all(months.map((monthKey) => collection.doc(monthKey).get()));
    return Object.fromEntries(months.map((monthKey, index) => [monthKey, snapshots[index].exists ? snapshots[index].data() : null]));
  }

  // How many photos each of the table's months holds, counted by their paths: the
  // images themselves are never read here.
  async function readPhotoCounts(view, months) {
    const counts = await Promise.all(
      months.map((monthKey) =>
        F.photosCollection(view.db, view.userId, view.companyId, view.siteId, monthKey)
          .listDocuments()
          .then((refs) => refs.length),
      ),
    );
    return Object.fromEntries(months.map((monthKey, index) => [monthKey, counts[index]]));
  }

  // The view's own style sheet, which also sets the printed page to landscape; it is
  // loaded only here, so that no other section prints that way. A sheet that fails to
  // load leaves the page plain rather than empty. Asked for once: `prepare` starts it
  // while the page is still starting, and `open` waits for it.
  let styleSheet = null;

  function loadStyleSheet() {
    if (styleSheet) return styleSheet;
    styleSheet = new Promise((resolve) => {
      const link = document.createElement('link');
      link.rel = 'stylesheet';
      link.href = F.versionedPageUrl(STYLE_SHEET);
      link.addEventListener('load', resolve);
      link.addEventListener('error', resolve);
      document.head.appendChild(link);
    });
    return styleSheet;
  }

  // ---- DOM helpers -----------------------------------------------------------------------------

  function element(name, className, text) {
    const node = document.createElement(name);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function svgNode(name, attributes, text) {
    const node = document.createElementNS(SVG_NS, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function transformerLabel(transformer, index) {
    return transformer.shortName || transformer.name || '変圧器' + (index + 1);
  }

  // ---- The table -------------------------------------------------------------------------------

  const COLUMNS = [
    ['day', '点検日', (values) => textOf(values.day)],
    ['demand', '最大需要電力 (kW)', (values) => textOf(values.demand)],
    ['energy', '使用電力量 (kWh)', (values) => textOf(values.energy)],
    ['power-factor', '力率 (%)', (values) => textOf(values.powerFactor)],
    ['room-temp', '室温 (℃)', (values) => textOf(values.roomTemp)],
    ['photos', '写真 (枚)', (values) => (values.photos > 0 ? String(values.photos) : NONE)],
  ];

  // The links of a month's row: its report, which comes back here, and its menu.
  function rowLinks(view, monthKey) {
    const cell = element('td', 'past-records-links');
    const report = element('a', 'past-records-link', '報告書');
    report.href = U.appendQueryParam(
      U.appendQueryParam(U.printUrl(view.companyId, view.siteId, monthKey), 'returnTo', 'history'),
      'historyMonth',
      view.month,
    );
    report.dataset.link = 'report';
    const menu = element('a', 'past-records-link', 'メニュー');
    menu.href = U.menuUrl(view.companyId, view.siteId, monthKey);
    menu.dataset.link = 'menu';
    cell.append(report, menu);
    return cell;
  }

  function monthCell(values, tag) {
    const cell = element('th', 'past-records-month');
    cell.scope = 'row';
    cell.append(U.formatMonthTitle(values.month));
    if (tag) cell.append(element('span', 'past-records-tag', tag));
    return cell;
  }

  function statusCell(values) {
    const cell = element('td', 'past-records-status inspection-status-' + (values.status || 'none'));
    cell.append(element('span', 'inspection-badge', values.status ? U.statusLabel(values.status) : '記録なし'));
    return cell;
  }

  function tableRow(view, values, kind) {
    const row = element('tr', 'past-records-row');
    row.dataset.month = values.month;
    if (kind === 'current') row.setAttribute('aria-current', 'page');
    if (kind === 'year-ago') row.classList.add('past-records-year-ago');
    row.append(monthCell(values, kind === 'year-ago' ? '前年同月' : ''), statusCell(values), rowLinks(view, values.month));
    for (const [name, , text] of COLUMNS) row.appendChild(element('td', 'past-records-value', text(values))).dataset.column = name;
    values.loads.forEach((load, index) => {
      row.appendChild(element('td', 'past-records-value', textOf(load))).dataset.column = 'load-' + index;
    });
    row.appendChild(element('td', 'past-records-note', textOf(values.note))).dataset.column = 'note';
    return row;
  }

  function tableHead(transformers) {
    const row = element('tr');
    for (const label of ['月', '状態', '開く']) row.appendChild(element('th', '', label)).scope = 'col';
    for (const [, label] of COLUMNS) row.appendChild(element('th', 'past-records-value', label)).scope = 'col';
    transformers.forEach((transformer, index) => {
      const head = element('th', 'past-records-value', transformerLabel(transformer, index));
      head.append(element('span', 'past-records-head-unit', '負荷率 (%)'));
      head.scope = 'col';
      row.appendChild(head);
    });
    row.appendChild(element('th', 'past-records-note', '記事（1行目）')).scope = 'col';
    const head = element('thead');
    head.appendChild(row);
    return head;
  }

  // The table's months, newest first, then the same month a year earlier when it exists.
  function renderTable(view, byMonth) {
    const table = element('table', 'past-records-table');
    table.id = 'past-records-table';
    const caption = element(
      'caption',
      '',
      U.formatMonthTitle(view.tableMonths[view.tableMonths.length - 1]) + '〜' + U.formatMonthTitle(view.month) + 'の記録',
    );
    const body = element('tbody');
    view.tableMonths.forEach((monthKey) => body.appendChild(tableRow(view, byMonth[monthKey], monthKey === view.month ? 'current' : '')));
    if (view.yearAgo) body.appendChild(tableRow(view, byMonth[view.yearAgo], 'year-ago'));
    table.append(caption, tableHead(view.ledger.transformers), body);
    const wrap = element('div', 'past-records-table-wrap');
    wrap.tabIndex = 0;
    wrap.setAttribute('role', 'region');
    wrap.setAttribute('aria-label', '月ごとの記録');
    wrap.appendChild(table);
    return wrap;
  }

  // ---- The charts ------------------------------------------------------------------------------
  // Line charts over the chart months, oldest on the left. A month without a value
  // breaks the line: the path starts again after it, and no point is drawn for it.

  const CHART = { width: 480, height: 220, left: 46, right: 14, top: 16, bottom: 34 };

  // The smallest of 1, 2, 2.5, 5 times a power of ten that is at least `value`.
  function niceCeiling(value) {
    if (!(value > 0)) return 1;
    const power = 10 ** Math.floor(Math.log10(value));
    return [1, 2, 2.5, 5, 10].map((step) => step * power).find((candidate) => candidate >= value);
  }

  // Each month's point with its place in the drawing; `limit` (or null) is drawn as a line.
  function chartLayout(series, limit) {
    const values = series.map((point) => point.value).filter((value) => value !== null);
    const low = Math.min(0, ...values);
    const high = niceCeiling(Math.max(...values, limit === null ? 0 : limit) * 1.05);
    const plotWidth = CHART.width - CHART.left - CHART.right;
    const plotHeight = CHART.height - CHART.top - CHART.bottom;
    const y = (value) => CHART.top + plotHeight * (1 - (value - low) / (high - low));
    const x = (index) => CHART.left + (series.length === 1 ? plotWidth / 2 : (index * plotWidth) / (series.length - 1));
    const points = series.map((point, index) => ({ ...point, x: x(index), y: point.value === null ? null : y(point.value) }));
    return { points, low, high, y };
  }

  function linePath(points) {
    const parts = [];
    let drawing = false;
    for (const point of points) {
      if (point.y === null) {
        drawing = false;
        continue;
      }
      parts.push((drawing ? 'L' : 'M') + point.x.toFixed(1) + ' ' + point.y.toFixed(1));
      drawing = true;
    }
    return parts.join(' ');
  }

  // Grid lines with their values, and every third month's name counted back from the
  // newest, with the year under each January and under the first name (unless a January
  // follows at once).
  function chartAxes(svg, layout) {
    const right = CHART.width - CHART.right;
    for (const value of [layout.low, (layout.low + layout.high) / 2, layout.high]) {
      const y = layout.y(value);
      svg.appendChild(svgNode('line', { class: 'past-records-grid', x1: CHART.left, x2: right, y1: y, y2: y }));
      svg.appendChild(
        svgNode(
          'text',
          { class: 'past-records-axis', x: CHART.left - 6, y: y + 4, 'text-anchor': 'end' },
          String(Number(value.toPrecision(6))),
        ),
      );
    }
    const last = layout.points.length - 1;
    const named = layout.points.filter((point, index) => (last - index) % 3 === 0);
    named.forEach((point, index) => {
      const [year, month] = point.month.split('-');
      svg.appendChild(
        svgNode('text', { class: 'past-records-axis', x: point.x, y: CHART.height - 18, 'text-anchor': 'middle' }, Number(month) + '月'),
      );
      const nextIsJanuary = index + 1 < named.length && named[index + 1].month.endsWith('-01');
      if (month === '01' || (index === 0 && !nextIsJanuary)) {
        svg.appendChild(
          svgNode('text', { class: 'past-records-axis', x: point.x, y: CHART.height - 3, 'text-anchor': 'middle' }, year + '年'),
        );
      }
    });
  }

  function chartLimit(svg, layout, limit) {
    const y = layout.y(limit.value);
    svg.appendChild(svgNode('line', { class: 'past-records-limit', x1: CHART.left, x2: CHART.width - CHART.right, y1: y, y2: y }));
    svg.appendChild(
      svgNode(
        'text',
        { class: 'past-records-limit-label', x: CHART.width - CHART.right, y: y - 4, 'text-anchor': 'end' },
        limit.label + ' ' + limit.value,
      ),
    );
  }

  function lineChart(series, { title, unit, limit }) {
    const layout = chartLayout(series, limit ? limit.value : null);
    const svg = svgNode('svg', { viewBox: '0 0 ' + CHART.width + ' ' + CHART.height, class: 'past-records-svg', role: 'img' });
    svg.setAttribute('aria-label', title + 'の推移');
    chartAxes(svg, layout);
    if (limit) chartLimit(svg, layout, limit);
    svg.appendChild(svgNode('path', { class: 'past-records-line', d: linePath(layout.points) }));
    for (const point of layout.points) {
      if (point.y === null) continue;
      const dot = svgNode('circle', { class: 'past-records-point', cx: point.x.toFixed(1), cy: point.y.toFixed(1), r: 3 });
      dot.dataset.month = point.month;
      dot.dataset.value = point.text;
      dot.appendChild(svgNode('title', {}, U.formatMonthTitle(point.month) + ': ' + point.text + ' ' + unit));
      svg.appendChild(dot);
    }
    return svg;
  }

  // The highest value and its month (the latest month of a tie), or null.
  function highest(series) {
    return series.reduce((best, point) => (point.value !== null && (!best || point.value >= best.value) ? point : best), null);
  }

  // The text beside a chart, so that it reads without the picture.
  function chartSummary(series, { title, unit, limit, limitName }) {
    const summary = element('figcaption', 'past-records-chart-summary');
    summary.appendChild(element('h3', 'past-records-chart-title', title));
    const top = highest(series);
    const counted = series.filter((point) => point.value !== null).length;
    const lines = [top ? '最高 ' + top.text + ' ' + unit + '（' + U.formatMonthTitle(top.month) + '）' : '値のある月がありません。'];
    if (limitName) {
      lines.push(
        !limit
          ? limitName + 'は登録されていません。'
          : limitName +
              ' ' +
              limit.value +
              ' ' +
              unit +
              (top ? '（最高値はその ' + ((top.value / limit.value) * 100).toFixed(0) + '%）' : ''),
      );
    }
    lines.push('値のある月 ' + counted + ' / ' + series.length + 'か月');
    for (const line of lines) summary.appendChild(element('p', '', line));
    return summary;
  }

  function chartFigure(name, series, settings) {
    const figure = element('figure', 'past-records-chart');
    figure.dataset.chart = name;
    const summary = chartSummary(series, settings);
    summary.id = 'past-records-chart-summary-' + name;
    if (series.some((point) => point.value !== null)) {
      // The picture's text alternative is the summary beside it.
      const chart = lineChart(series, settings);
      chart.setAttribute('aria-describedby', summary.id);
      figure.appendChild(chart);
    }
    figure.appendChild(summary);
    return figure;
  }

  function renderCharts(view, byMonth) {
    const months = view.chartMonths.slice().reverse();
    // Each point's value as a number and as the table writes it.
    const seriesOf = (read) =>
      months.map((monthKey) => {
        const text = read(byMonth[monthKey]);
        return { month: monthKey, value: text === null ? null : Number(text), text: text === null ? null : String(text) };
      });
    const contract = numberOf(view.ledger.contract.contractPower);
    const section = element('section', 'card past-records-charts');
    section.appendChild(
      element('h2', 'form-section-title', '推移（' + U.formatMonthTitle(months[0]) + '〜' + U.formatMonthTitle(view.month) + '）'),
    );
    const grid = element('div', 'past-records-chart-grid');
    grid.appendChild(
      chartFigure(
        'demand',
        seriesOf((values) => values.demand),
        {
          title: '最大需要電力',
          unit: 'kW',
          limitName: '契約電力',
          limit: contract !== null && contract > 0 ? { label: '契約電力', value: contract } : null,
        },
      ),
    );
    view.ledger.transformers.forEach((transformer, index) => {
      grid.appendChild(
        chartFigure(
          'load-' + index,
          seriesOf((values) => values.loads[index]),
          {
            title: transformerLabel(transformer, index) + ' 負荷率',
            unit: '%',
            limit: null,
          },
        ),
      );
    });
    section.appendChild(grid);
    return section;
  }

  // ---- The view ----------------------------------------------------------------------------------

  // Plain texts above the table for what the page cannot show.
  function notices(view, byMonth) {
    const texts = [];
    if (!view.chartMonths.some((monthKey) => holdsValues(byMonth[monthKey]))) {
      texts.push(
        'この事業場には、' + U.formatMonthTitle(view.chartMonths[view.chartMonths.length - 1]) + '以降の点検の値がまだ記録されていません。',
      );
    }
    if (view.ledger.transformers.length === 0) {
      texts.push('設備台帳に変圧器が登録されていないため、変圧器の負荷率は表示されません。');
    }
    if (view.chartMonths.length < CHART_MONTHS) {
      texts.push(
        U.formatMonthTitle(view.chartMonths[view.chartMonths.length - 1]) + 'より前の月はないため、表示する月が少なくなっています。',
      );
    }
    return texts.map((text) => element('p', 'past-records-notice', text));
  }

  function toolbar(onBack) {
    const bar = element('div', 'past-records-toolbar');
    const back = element('button', 'btn btn-secondary', '戻る');
    back.type = 'button';
    back.id = 'past-records-back-btn';
    back.addEventListener('click', onBack);
    const print = element('button', 'btn', '印刷');
    print.type = 'button';
    print.id = 'past-records-print-btn';
    print.addEventListener('click', () => global.print());
    bar.append(back, print);
    return bar;
  }

  function render(view, byMonth, onBack) {
    const tableCard = element('section', 'card past-records-table-card');
    tableCard.append(element('h2', 'form-section-title', '月ごとの記録'), renderTable(view, byMonth));
    const annual = view.annualCard ? [view.annualCard] : [];
    view.container.replaceChildren(toolbar(onBack), ...notices(view, byMonth), tableCard, ...annual, renderCharts(view, byMonth));
    view.container.dataset.state = 'ready';
  }

  function showMessage(container, text) {
    container.replaceChildren(element('p', 'past-records-notice', text));
  }

  // Opens the view in `container` for the site and month of the section editor;
  // `site` is the site's stored data, `onBack` leaves the page.
  async function open({ db, userId, companyId, siteId, month, site, container, onBack }) {
    container.hidden = false;
    container.dataset.state = 'loading';
    showMessage(container, '読み込み中…');
    container.closest('main')?.classList.add('past-records-main');
    const chartMonths = monthsEndingWith(month, CHART_MONTHS);
    const view = { db, userId, companyId, siteId, month, siteData: site, container, chartMonths };
    view.tableMonths = chartMonths.slice(0, TABLE_MONTHS);
    view.yearAgo = chartMonths[TABLE_MONTHS] === U.shiftMonthKey(month, -TABLE_MONTHS) ? chartMonths[TABLE_MONTHS] : null;
    try {
      const tableRows = view.yearAgo ? [...view.tableMonths, view.yearAgo] : view.tableMonths;
      const annualPast = global.AnnualPastRecords;
      const [ledger, records, photos, annualCard, , annual] = await Promise.all([
        readSiteEquipment(view),
        readRecords(view, chartMonths),
        readPhotoCounts(view, tableRows),
        global.PastAnnualRecords ? global.PastAnnualRecords.card(view) : null,
        loadStyleSheet(),
        annualPast ? annualPast.read({ db, userId, companyId, siteId, year: month.slice(0, 4) }) : null,
      ]);
      view.annualCard = annualCard;
      view.ledger = ledger;
      const byMonth = Object.fromEntries(
        chartMonths.map((monthKey) => [monthKey, { ...monthValues(monthKey, records[monthKey], ledger), photos: photos[monthKey] ?? 0 }]),
      );
      render(view, byMonth, onBack);
      if (annual) container.appendChild(annualPast.card(annual));
    } catch (error) {
      console.error('過去の記録の読み込みに失敗しました', error);
      showMessage(container, '過去の記録の読み込みに失敗しました。');
      container.dataset.state = 'failed';
    }
  }

  global.PastRecordsView = { prepare: loadStyleSheet, open, monthsEndingWith, monthValues };
})(window);
