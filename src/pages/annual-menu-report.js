/*
 * The annual menu's ways to the year's report and back to the year list: a link to the
 * site's annual report (年次点検報告書), and, where the menu was opened from the year list,
 * the year's batch print or the report (returnTo), its back link leading there.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const params = global.FormUtils.getQueryParams();
  const RETURNS = ['annual-inspections', 'annual-print', 'annual-batch-print'];
  if (!params.companyId || !params.siteId || !U.isAnnualYear(params.year)) return;

  const area = document.querySelector('.inspection-complete-area');
  if (area) {
    const link = document.createElement('a');
    link.id = 'annual-print-link';
    link.className = 'btn btn-block annual-print-link';
    link.href = U.annualPrintUrl(params.companyId, params.siteId, params.year);
    link.textContent = params.year + '年 年次点検報告書を印刷';
    area.prepend(link);
  }

  if (!RETURNS.includes(params.returnTo)) return;
  const back = document.getElementById('back-link');
  const url = U.resolveReturnUrl(params, params.companyId, params.siteId, null, null);
  if (!back || !url) return;
  // Before the menu's own handler, which knows the month's ways back only.
  back.addEventListener(
    'click',
    (event) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      global.location.href = url;
    },
    true,
  );
  const showHref = () => {
    back.href = url;
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', showHref);
  else showHref();
})(window);
