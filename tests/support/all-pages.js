// Every page and section of the program with the data it shows: the documents of one
// office whose names hold markup characters, and the pages with a text each shows once it
// has loaded them. Shared by the tests that go through all pages.
import { USER } from './fixtures.js';
import { storeSettled } from './store.js';

export const MARKUP = '<img src=x onerror="window.__injected=1">';
const SITE = `${USER}/companies/c1/sites/s1`;
export const DOCS = {
  [USER]: { inspectorInfo: { companyName: `事務所${MARKUP}`, inspectorName: `点検者${MARKUP}` } },
  [`${USER}/companies/c1`]: { name: `会社${MARKUP}`, sortOrder: 0 },
  [SITE]: {
    name: `事業場${MARKUP}`,
    sortOrder: 0,
    contacts: [{ name: `担当${MARKUP}`, isPrimary: true }],
    multiplier: 1,
    hasInsulationMonitor: true,
  },
  [`${SITE}/alarms/a1`]: {
    at: { year: 2026, month: 7, day: 3, hour: 4, minute: 5 },
    valueMa: '60',
    circuit: `回路${MARKUP}`,
    cause: `原因${MARKUP}`,
    action: '',
  },
  [`${SITE}/equipments/t1`]: {
    equipmentType: 'transformer',
    name: `変圧器${MARKUP}`,
    shortName: '<b>',
    sortOrder: 0,
    spec: { capacity: 100, ratedAmps: 100 },
  },
  [`${SITE}/equipments/p1`]: { equipmentType: 'receiving_panel', name: `受電盤${MARKUP}`, sortOrder: 0, spec: {} },
  [`${SITE}/equipments/m1`]: { equipmentType: 'energy_meter', name: '電力量計', sortOrder: 0, spec: {} },
  [`${SITE}/monthlyInspections/2026-07`]: {
    month: '2026-07',
    status: 'in_progress',
    sections: {
      datetime: { weather: '晴', referenceNumber: MARKUP },
      transformer: { entries: { t1: { current: { r: { value: '10' } } } } },
      notes: { body: `記事${MARKUP}` },
    },
    receipt: { name: `立会${MARKUP}`, at: { year: 2026, month: 7, day: 6, hour: 9, minute: 0 }, method: 'handed', signature: MARKUP },
    revisions: [
      { at: { year: 2026, month: 7, day: 7, hour: 9, minute: 0 }, section: 'notes', field: MARKUP, from: MARKUP, to: '', reason: MARKUP },
    ],
  },
  [`${SITE}/annualInspections/2026`]: {
    year: '2026',
    status: 'in_progress',
    attendee: `立会${MARKUP}`,
    notes: `年次記事${MARKUP}`,
    lowVoltageInsulation: [{ id: 'lv1', panel: `盤${MARKUP}`, circuit: '<i>', voltageClass: 'le150', megohm: '0.05' }],
    highVoltageInsulation: [{ id: 'hv1', equipment: `機器${MARKUP}`, testVoltageV: '1000' }],
    earthing: [{ id: 'e1', kind: 'B', place: `接地${MARKUP}`, faultCurrentA: '4' }],
    relays: [{ id: 'r1', kind: 'DGR', name: `継電器${MARKUP}` }],
    otherChecks: [{ id: 'battery', group: '蓄電設備', label: `蓄電池${MARKUP}` }],
  },
  // Found the month before, still open: the menu, the report and the findings list show it.
  [`${SITE}/findings/f1`]: {
    text: `指摘${MARKUP}`,
    place: MARKUP,
    severity: 'urgent',
    advice: `助言${MARKUP}`,
    status: 'open',
    openedMonth: '2026-06',
  },
};
export const IDS = 'companyId=c1&siteId=s1';
export const NOW = new Date('2026-07-15T10:00:00+09:00');
// Each page with a text it shows (as text or in a field) once it has loaded its data.
const COMPANY_AND_SITE = `会社${MARKUP} 事業場${MARKUP}`;
const SECTION_SHOWS = {
  datetime: MARKUP,
  'meter-reading': COMPANY_AND_SITE,
  'hv-panel': COMPANY_AND_SITE,
  transformer: `変圧器${MARKUP} · 100kVA`,
  points: COMPANY_AND_SITE,
  notes: `記事${MARKUP}`,
  history: `記事${MARKUP}`,
};
export const PAGES = [
  ['index.html', '体験をはじめる'],
  ['home.html', '体験版ユーザー（ローカル）'],
  ['sites.html', `担当: 担当${MARKUP}`],
  ['input-guide.html', '点検者情報を開く'],
  ['inspector-info.html', `事務所${MARKUP}`],
  ['data-transfer.html', '設置者 1 件'],
  ['customers.html', `担当: 担当${MARKUP}`],
  ['company-form.html', '設置者（企業）を追加'],
  ['company-form.html?id=c1', `会社${MARKUP}`],
  [`site-form.html?${IDS}`, '100 kVA'],
  [`equipment-ledger.html?${IDS}`, `変圧器${MARKUP}`],
  [`equipment-form.html?${IDS}&type=receiving_panel&equipmentId=p1`, `受電盤${MARKUP}`],
  [`transformer-form.html?${IDS}&equipmentId=t1`, `変圧器${MARKUP}`],
  [`energy-meter-form.html?${IDS}&equipmentId=m1`, `会社${MARKUP} / 事業場${MARKUP}`],
  ['monthly-inspection.html?month=2026-07', COMPANY_AND_SITE],
  ['findings.html', `指摘${MARKUP}`],
  [`monthly-inspection-menu.html?${IDS}&month=2026-07`, '進捗: [入力中]'],
  ...Object.entries(SECTION_SHOWS).map(([section, shown]) => [`inspection-section.html?${IDS}&month=2026-07&section=${section}`, shown]),
  [`insulation-alarms.html?${IDS}&month=2026-07`, COMPANY_AND_SITE],
  [`monthly-report-print.html?${IDS}&month=2026-07`, `記事${MARKUP}`],
  ['monthly-report-print.html?demo=1', 'これはサンプル報告書です。'],
  // The month's record is in progress, and the page opens on completed reports only.
  ['monthly-batch-print.html?month=2026-07', '入力中の記録も印刷するには'],
  [`annual-inspection-menu.html?${IDS}&year=2026`, `盤${MARKUP} <i>`],
  ...Object.entries({
    datetime: `立会${MARKUP}`,
    lowVoltage: `盤${MARKUP}`,
    highVoltage: `機器${MARKUP}`,
    earthing: `接地${MARKUP}`,
    relays: `継電器${MARKUP}`,
    other: `蓄電池${MARKUP}`,
    notes: `年次記事${MARKUP}`,
  }).map(([section, shown]) => [`annual-inspection.html?${IDS}&year=2026&section=${section}`, shown]),
  ['annual-inspections.html?year=2026', COMPANY_AND_SITE],
  [`annual-report-print.html?${IDS}&year=2026`, `年次記事${MARKUP}`],
  ['annual-batch-print.html?year=2026', `年次記事${MARKUP}`],
];

// Waits until the page shows the text, as visible text or in a field, and holds no store
// transaction open (the rest of what it read is then on screen too).
export async function waitUntilShown(page, text) {
  await page.waitForFunction(
    (wanted) =>
      document.body?.innerText.includes(wanted) ||
      [...document.querySelectorAll('input, textarea')].some((field) => field.value.includes(wanted)),
    text,
  );
  await storeSettled(page);
}
