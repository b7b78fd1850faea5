// Content security in the real window: every page on data full of markup reports no
// policy violation, runs nothing from the data and shows it as text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { startAtHome } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const MARKUP = '<img src=x onerror=alert(1)><script>window.__injected=1</script>';
const U = 'users/local-user';
const SITE = `${U}/companies/c1/sites/s1`;
const IDS = 'companyId=c1&siteId=s1';

function documents(month) {
  return {
    [U]: { inspectorInfo: { companyName: `事務所${MARKUP}`, inspectorName: `点検者${MARKUP}` } },
    [`${U}/companies/c1`]: { name: `会社${MARKUP}`, sortOrder: 0 },
    [SITE]: {
      name: `事業場${MARKUP}`,
      sortOrder: 0,
      contacts: [{ name: `担当${MARKUP}`, title: '', phone: '', isPrimary: true }],
      contactName: `担当${MARKUP}`,
    },
    [`${SITE}/equipments/t1`]: {
      equipmentType: 'transformer',
      name: `変圧器${MARKUP}`,
      shortName: '<b>',
      sortOrder: 0,
      spec: { capacity: 100 },
    },
    [`${SITE}/equipments/p1`]: { equipmentType: 'receiving_panel', name: `受電盤${MARKUP}`, sortOrder: 0, spec: {} },
    [`${SITE}/monthlyInspections/${month}`]: { month, status: 'in_progress', sections: { notes: { body: `記事${MARKUP}` } } },
  };
}

test('every page with markup in the data: no policy violation, nothing runs, the text shows as typed', async (t) => {
  const home = await temporaryHome(t);
  const { session, user } = await startAtHome(home, { BELMORA_RECORD_POLICY_VIOLATIONS: '1' });
  const month = await session.executeScript(
    "const now = new Date(); return now.getFullYear() + '-' + String(now.getMonth() + 1).padStart(2, '0')",
  );
  await user.writeDocs(documents(month));

  // Each page with a text it shows (as text or in a field) once it has loaded its data.
  const companyAndSite = `会社${MARKUP} 事業場${MARKUP}`;
  const sections = {
    datetime: companyAndSite,
    'meter-reading': companyAndSite,
    'hv-panel': companyAndSite,
    transformer: `変圧器${MARKUP}`,
    points: companyAndSite,
    notes: `記事${MARKUP}`,
    history: `記事${MARKUP}`,
  };
  const pages = [
    ['index.html', '体験をはじめる'],
    ['home.html', '体験版ユーザー（ローカル）'],
    ['input-guide.html', '点検者情報を開く'],
    ['inspector-info.html', `事務所${MARKUP}`],
    ['customers.html', `担当: 担当${MARKUP}`],
    ['company-form.html?id=c1', `会社${MARKUP}`],
    [`site-form.html?${IDS}`, '100 kVA'],
    [`equipment-ledger.html?${IDS}`, `変圧器${MARKUP}`],
    [`equipment-form.html?${IDS}&type=receiving_panel&equipmentId=p1`, `受電盤${MARKUP}`],
    [`transformer-form.html?${IDS}&equipmentId=t1`, `変圧器${MARKUP}`],
    ['monthly-inspection.html', companyAndSite],
    [`monthly-inspection-menu.html?${IDS}&month=${month}`, '進捗: [入力中]'],
    ...Object.entries(sections).map(([section, shown]) => [`inspection-section.html?${IDS}&month=${month}&section=${section}`, shown]),
    [`monthly-report-print.html?${IDS}&month=${month}`, `記事${MARKUP}`],
    ['monthly-report-print.html?demo=1', 'これはサンプル報告書です。'],
    [`monthly-batch-print.html?month=${month}`, '入力中の記録も印刷するには'],
  ];
  for (const [page, text] of pages) {
    await user.open(page.includes('?') ? `${page}&v=${APP_VERSION}` : `${page}?v=${APP_VERSION}`);
    await user.shows(text);
    assert.equal(await user.noDialog(), true, `${page}: no dialog opened`);
    const state = await session.executeScript('return [window.__policyViolations, window.__injected, document.images.length]');
    assert.deepEqual(state, [[], null, 0], page);
  }

  const shown = [
    ['customers.html', '.company-group[data-company-id="c1"] .company-name', `会社${MARKUP}`],
    ['customers.html', '.site-item[data-id="s1"] .site-meta', `担当: 担当${MARKUP}`],
    [`site-form.html?${IDS}`, '.site-contact-card [data-field="name"]', `担当${MARKUP}`, 'value'],
    [`equipment-ledger.html?${IDS}`, '.site-name', `変圧器${MARKUP}`],
    ['monthly-inspection.html', '.inspection-site-link[href*="siteId=s1"] .inspection-site-title', `会社${MARKUP} 事業場${MARKUP}`],
    [`monthly-report-print.html?${IDS}&month=${month}`, '[data-field="companySiteLine"]', `会社${MARKUP}\u3000事業場${MARKUP}\u3000御中`],
    [`monthly-report-print.html?${IDS}&month=${month}`, '[data-field="noteLine-0"]', `記事${MARKUP}`],
    [`monthly-report-print.html?${IDS}&month=${month}`, '[data-field="managementOffice"]', `事務所${MARKUP}`],
    [`monthly-report-print.html?${IDS}&month=${month}`, '[data-field="transformer-17-label"]', '<b>'],
  ];
  for (const [page, selector, expected, property] of shown) {
    await user.open(`${page}${page.includes('?') ? '&' : '?'}v=${APP_VERSION}`);
    const read = property === 'value' ? user.value : user.text;
    await user.waitFor(`!!document.querySelector(${JSON.stringify(selector)})`);
    assert.equal((await read(selector)).replace(/ （事業場 \d+件）$/, ''), expected, `${page} ${selector}`);
  }
  // The recorder does see what the policy refuses: an inline script added by script.
  await session.executeScript("const s = document.createElement('script'); s.textContent = 'window.__ran = 1'; document.body.append(s);");
  assert.deepEqual(await session.executeScript('return [window.__ran, window.__policyViolations.map((v) => v.directive)]'), [
    null,
    ['script-src-elem'],
  ]);
  await session.deleteSession();
});
