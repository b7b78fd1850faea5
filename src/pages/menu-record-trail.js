/*
 * The inspection menu's panel of the record's trail: whether the customer has confirmed
 * the month's report, the corrections made after completion ("訂正履歴（N件）" with the
 * list), and the way to the site's insulation monitor alarm log where it has one.
 * Publishes `MenuRecordTrail`; needs `RecordTrail`.
 */
(function (global) {
  'use strict';

  const T = global.RecordTrail;
  const { mapOf } = global.ValueHelpers;

  const { element } = global.FormUtils;

  function receiptLine(record) {
    const summary = T.receiptSummary(mapOf(record).receipt);
    const line = element('p', 'record-trail-receipt' + (summary ? ' is-confirmed' : ''), summary || '受領確認: 未');
    line.id = 'menu-receipt';
    return line;
  }

  function revisionsBlock(record) {
    const revisions = T.normalizeRevisions(mapOf(record).revisions);
    const block = element('details', 'record-trail-revisions');
    block.id = 'menu-revisions';
    const summary = element(
      'summary',
      '',
      revisions.readable ? '訂正履歴（' + revisions.entries.length + '件）' : '訂正履歴を読み取れません',
    );
    block.append(summary);
    if (revisions.entries.length > 0) {
      const list = element('ol', 'record-trail-revision-list');
      // The history in full: every value as it was and became.
      list.append(...revisions.entries.map((entry) => element('li', '', T.revisionText(entry, Infinity))));
      block.append(list);
    }
    block.hidden = revisions.readable && revisions.entries.length === 0;
    return block;
  }

  // The alarms of the month and the link to the log, for a site with a monitor.
  function alarmsLink({ site, alarms, month, companyId, siteId }) {
    if (mapOf(site).hasInsulationMonitor !== true) return null;
    const count = T.alarmsOfMonth(alarms, month).length;
    const link = element('a', 'btn btn-secondary btn-block', '絶縁監視装置の警報記録（今月 ' + count + '件）');
    link.id = 'menu-alarms-link';
    link.href = T.alarmsUrl(companyId, siteId, month);
    return link;
  }

  // Shows the panel in `container` for the month's record.
  function render(container, context) {
    const parts = [receiptLine(context.record), revisionsBlock(context.record)];
    const link = alarmsLink(context);
    if (link) parts.push(link);
    container.replaceChildren(...parts);
    container.hidden = false;
  }

  global.MenuRecordTrail = Object.freeze({ render });
})(window);
