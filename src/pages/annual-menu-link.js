/*
 * The month's menu's way to the site's annual inspection (年次点検) of the month's year;
 * the annual menu goes back to this month's menu.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const params = global.FormUtils.getQueryParams();
  const link = document.getElementById('annual-inspection-link');
  if (!link || !params.companyId || !params.siteId) return;
  const month = U.isMonthKey(params.month) ? params.month : U.getMonthKey();
  const year = month.slice(0, 4);
  let url = U.annualMenuUrl(params.companyId, params.siteId, year);
  url = U.appendQueryParam(U.appendQueryParam(url, 'returnTo', 'inspection-menu'), 'month', month);
  link.href = U.withListFilter(url, params);
  link.textContent = year + '年の年次点検';
  link.hidden = false;
})(window);
