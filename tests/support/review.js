// A site and month that the review finds complete, for the pages that show its findings:
// each test spoils what it is about.
import { USER } from './fixtures.js';

// The 26 inspection points, in the order of the form.
export const POINT_IDS = [
  'wire_support',
  'cable',
  'switchgear',
  'arrester',
  'disconnector',
  'circuit_breaker',
  'power_fuse',
  'instrument_transformer',
  'protective_relay',
  'transformer',
  'capacitor',
  'reactor',
  'distribution_panel',
  'grounding',
  'motor',
  'power_application',
  'electric_heating',
  'electric_welder',
  'lighting',
  'wiring',
  'other_electrical',
  'charging',
  'battery',
  'prime_mover',
  'generator',
  'solar',
];

export const allPointsMarked = (mark = '〇') => ({ items: Object.fromEntries(POINT_IDS.map((id) => [id, mark])) });

// The sections of a month with nothing missing and nothing out of bounds, for the ledger
// of reviewedSite (one transformer "t1", rated 100 A) and a contract of 100 kW at a
// multiplier of 1000.
export function completeSections() {
  return {
    datetime: { useMeterCurrentTimestamp: false, inspectionDate: '2026-07-10', inspectionHour: 10, inspectionMinute: 5, weather: '晴' },
    meterReading: {
      thisTime: {
        readingMonth: 7,
        confirmed: { energy: '12500', demand: '0.08', powerFactor: '98' },
        current: { demand: '0.07', powerFactor: '97' },
      },
      previousTime: { confirmed: {}, current: {} },
      difference: { dailyEnergyUsage: 500000 },
    },
    hvPanel: { notApplicable: false, voltage: { rS: '6.6', sT: '6.6', tR: '6.6' }, current: {}, powerFactor: '99' },
    transformer: { entries: { t1: { voltage: { rS: '105' }, current: { r: { value: '50' } }, temperature: '35', ig: '0.5' } } },
    points: allPointsMarked(),
    notes: { body: '異常なし', interview: { noise: 'no', outage: 'no', breakerTrip: 'no', changes: 'no', other: '' } },
  };
}

// A month the review has findings in: the weather missing, the meter below last month's
// 12000 and the transformer leaking 60 mA; with `unsetPoint`, the cable point unset too.
export function spoiledSections({ unsetPoint = false } = {}) {
  const sections = completeSections();
  sections.datetime.weather = '';
  sections.meterReading.thisTime.confirmed.energy = '11000';
  sections.transformer.entries.t1.ig = '60';
  if (unsetPoint) sections.points.items.cable = '';
  return sections;
}

// Company c1, site s1 with its ledger, the month's record made of `sections` and, unless
// null, last month's record with `previousEnergy` as its confirmed energy.
export function reviewedSite({
  month = '2026-07',
  previousMonth = '2026-06',
  sections = completeSections(),
  status = 'in_progress',
  previousEnergy = '12000',
} = {}) {
  const site = `${USER}/companies/c1/sites/s1`;
  const docs = {
    [`${USER}/companies/c1`]: { name: 'テスト電機', sortOrder: 0 },
    [site]: { name: '本社', sortOrder: 0, multiplier: 1000, contractPower: 100 },
    [`${site}/equipments/t1`]: {
      equipmentType: 'transformer',
      name: '電灯 1φ',
      shortName: '灯①',
      sortOrder: 0,
      spec: { phase: '1Φ', capacity: 50, ratedAmps: 100 },
    },
    [`${site}/monthlyInspections/${month}`]: { month, status, sections },
  };
  if (previousEnergy !== null) {
    docs[`${site}/monthlyInspections/${previousMonth}`] = {
      month: previousMonth,
      status: 'completed',
      sections: { meterReading: { thisTime: { confirmed: { energy: previousEnergy } } } },
    };
  }
  return docs;
}
