/*
 * The count of a site's findings not yet repaired, beside its name on the monthly and
 * customers lists: one read of every finding when the list loads, then a badge a row.
 * A failed read shows no counts and keeps the list. Publishes `FindingsCounts`.
 */
(function (global) {
  'use strict';

  const Fi = global.Findings;
  let counts = new Map();

  function load(db) {
    return Fi.openCounts(db).then(
      (read) => {
        counts = read;
      },
      (error) => {
        console.error('指摘事項の件数を読み込めませんでした', error);
        counts = new Map();
      },
    );
  }

  // The badge of the site's open findings, as a list of nodes to append (none without any).
  function badge(companyId, siteId) {
    const count = counts.get(Fi.siteKey(companyId, siteId)) || 0;
    if (count === 0) return [];
    const node = document.createElement('span');
    node.className = 'findings-open-count';
    node.dataset.siteId = siteId;
    node.textContent = '指摘 ' + count + '件';
    node.title = '未完了の指摘事項 ' + count + '件';
    return [node];
  }

  global.FindingsCounts = { load, badge };
})(window);
