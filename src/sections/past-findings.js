/*
 * The findings (指摘事項) of a site in its past records: month by month, newest first,
 * what was found and what was repaired, as the regulator's inspection reads a site's
 * records (each fault written down, then its repair). A finding of an unknown month is
 * listed under 月不明. Publishes `PastFindingsView`.
 */
(function (global) {
  'use strict';

  const Fi = global.Findings;
  const UNKNOWN_MONTH = '月不明';

  function element(name, className, text) {
    const node = document.createElement(name);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // Month key (or UNKNOWN_MONTH) → { opened: [], closed: [] }, newest month first, unknown last.
  function byMonth(findings) {
    const months = new Map();
    const entry = (key) => {
      if (!months.has(key)) months.set(key, { opened: [], closed: [] });
      return months.get(key);
    };
    for (const finding of findings) {
      entry(finding.openedMonth || UNKNOWN_MONTH).opened.push(finding);
      if (finding.status === 'done') entry(finding.closedMonth || UNKNOWN_MONTH).closed.push(finding);
    }
    const keys = [...months.keys()].sort((a, b) => (a === UNKNOWN_MONTH ? 1 : b === UNKNOWN_MONTH ? -1 : b.localeCompare(a)));
    return keys.map((key) => [key, months.get(key)]);
  }

  function line(kind, finding, tail) {
    const what = Fi.describe(finding);
    const item = element('li', 'past-findings-line');
    item.append(element('span', 'finding-severity', kind + '［' + Fi.severityLabel(finding.severity) + '］'), ' ' + what + tail);
    return item;
  }

  function monthBlock(key, { opened, closed }) {
    const block = element('section', 'past-findings-month');
    const title = key === UNKNOWN_MONTH ? key : Fi.monthLabel(key);
    block.append(element('h3', '', title + '（指摘 ' + opened.length + '件・完了 ' + closed.length + '件）'));
    const list = element('ul', 'past-findings-list');
    list.append(
      ...opened.sort(Fi.compare).map((finding) => line('指摘', finding, '（' + Fi.statusLabel(finding.status) + '）')),
      ...closed
        .sort(Fi.compare)
        .map((finding) =>
          line(
            '完了',
            finding,
            (finding.closedNote ? ' ― ' + finding.closedNote : '') + '（' + Fi.monthLabel(finding.openedMonth) + 'の指摘）',
          ),
        ),
    );
    block.append(list);
    return block;
  }

  // The card of the site's findings by month.
  async function card({ db, userId, companyId, siteId }) {
    const findings = await Fi.readSite(db, userId, companyId, siteId);
    const node = element('section', 'card past-findings');
    node.append(element('h2', 'form-section-title', '指摘事項（月ごと）'));
    if (findings.length === 0) node.append(element('p', 'findings-empty', '指摘事項の記録はありません。'));
    else node.append(...byMonth(findings).map(([key, month]) => monthBlock(key, month)));
    return node;
  }

  global.PastFindingsView = { card, byMonth };
})(window);
