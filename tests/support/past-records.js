// One site's past months for the past-records page (opened for 2026-07): records with
// gaps, an older flat meter reading, a record of an older shape, values that are not
// numbers, the same month a year earlier, and records the page must not read (a month
// before its 24 and another site's). Shared by the browser and the window tests.
import { USER } from './fixtures.js';

export const SITE = `${USER}/companies/c1/sites/s1`;
export const PAGE_MONTH = '2026-07';
export const historyPath = (month = PAGE_MONTH, site = 's1') =>
  `inspection-section.html?companyId=c1&siteId=${site}&month=${month}&section=history`;

const current = (value) => ({ value, below: false });
const loads = (t1, t2) => ({
  ...(t1 === undefined ? {} : { t1: { current: { r: current(t1), s: current(null) } } }),
  ...(t2 === undefined ? {} : { t2: { current: { r: t2 } } }),
});
// A record as the section editor writes it; `demand` is the reading before the multiplier.
function record(month, { status = 'completed', date, demand, energy, powerFactor, roomTemp, t1, t2, notes } = {}) {
  return {
    month,
    status,
    sections: {
      datetime: { inspectionDate: date ?? '', roomTemp: roomTemp ?? null },
      meterReading: {
        thisTime: { confirmed: { demand: demand ?? null, powerFactor: powerFactor ?? null } },
        difference: { dailyEnergyUsage: energy ?? null },
      },
      transformer: { entries: loads(t1, t2) },
      ...(notes === undefined ? {} : { notes: { body: notes } }),
    },
  };
}

// A month with its person present, the customer's confirmation and two corrections after it.
function withTrail(stored) {
  const at = { year: 2026, month: 6, day: 5, hour: 10, minute: 0 };
  stored.sections.datetime.attendee = '総務 山田';
  stored.receipt = { name: '山田', at, method: 'handed', correctedAfter: true };
  stored.revisions = [1, 2].map((n) => ({ at, section: 'datetime', field: '天候', from: String(n), to: String(n + 1), reason: '誤記' }));
  return stored;
}

export const BASE_DOCS = {
  [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
  [SITE]: { name: '本社工場', sortOrder: 0, contractPower: '150' },
};

// The energy meter's multiplier 40 applies (the site has none): a demand of 2.5 is 100 kW.
export const EQUIPMENT_DOCS = {
  [`${SITE}/equipments/m1`]: { equipmentType: 'energy_meter', name: '電力量計', sortOrder: 0, spec: { multiplier: 40 } },
  [`${SITE}/equipments/t2`]: {
    equipmentType: 'transformer',
    name: '動力変圧器',
    shortName: 'TR2',
    sortOrder: 1,
    spec: { ratedAmps: '200' },
  },
  [`${SITE}/equipments/t1`]: { equipmentType: 'transformer', name: '電灯変圧器', shortName: '', sortOrder: 0, spec: { ratedAmps: 100 } },
};

export const RECORD_DOCS = {
  [`${SITE}/monthlyInspections/2026-07`]: { month: '2026-07', status: 'not_started', scheduledDate: '2026-07-20' },
  [`${SITE}/monthlyInspections/2026-06`]: withTrail(
    record('2026-06', {
      date: '2026-06-05',
      demand: '2.5',
      energy: '1234.5',
      powerFactor: '98',
      roomTemp: '24.5',
      t1: '45',
      t2: '50',
      notes: '\n  変圧器異常なし\n二行目',
    }),
  ),
  // An older record: the meter reading flat, without thisTime.
  [`${SITE}/monthlyInspections/2026-05`]: {
    month: '2026-05',
    status: 'in_progress',
    sections: { meterReading: { confirmed: { demand: 3, powerFactor: 95 }, difference: { dailyEnergyUsage: 800 } } },
  },
  // 2026-04: no record.
  // A record of an older shape: sections stored as texts and lists.
  [`${SITE}/monthlyInspections/2026-03`]: {
    month: '2026-03',
    status: 'completed',
    sections: { datetime: '2026-03-04', meterReading: [1, 2], transformer: { entries: [{ current: 5 }] }, notes: '旧形式の記事' },
  },
  [`${SITE}/monthlyInspections/2026-02`]: record('2026-02', {
    date: '2026-02-10',
    demand: 'abc',
    energy: '',
    powerFactor: true,
    roomTemp: '暑い',
    t1: '高い',
    notes: '値が数字でない月',
  }),
  [`${SITE}/monthlyInspections/2025-09`]: record('2025-09', { demand: '2.0' }),
  [`${SITE}/monthlyInspections/2025-08`]: record('2025-08', { demand: '2.25' }),
  [`${SITE}/monthlyInspections/2025-07`]: record('2025-07', { date: '2025-07-08', demand: '2', t1: '10', notes: '前年の記事' }),
  [`${SITE}/monthlyInspections/2025-01`]: record('2025-01', { demand: '3.5' }),
  [`${SITE}/monthlyInspections/2024-09`]: record('2024-09', { demand: 1 }),
  // Outside the 24 months, and another site: never read.
  [`${SITE}/monthlyInspections/2024-07`]: record('2024-07', { demand: '10' }),
  [`${USER}/companies/c1/sites/s2`]: { name: '別の事業場', sortOrder: 1 },
  [`${USER}/companies/c1/sites/s2/monthlyInspections/2026-06`]: record('2026-06', { demand: '9' }),
};

export const HISTORY_DOCS = { ...BASE_DOCS, ...EQUIPMENT_DOCS, ...RECORD_DOCS };
