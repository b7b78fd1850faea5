// Annual inspection records as the annual editor stores them, for the annual report, the
// year list and their benchmarks: a site of `circuits` low-voltage circuits, earthings,
// relays and checks, each measured value a numeric text.
import { USER } from './fixtures.js';

export const sitePath = (company, site) => `${USER}/companies/${company}/sites/${site}`;
export const annualPath = (company, site, year) => `${sitePath(company, site)}/annualInspections/${year}`;

const CLASSES = ['le150', 'le300', 'gt300'];

// Circuit `index` of panel "動力盤 P-n"; `megohm(index)` the reading (text), by default
// well above every limit.
export function lowVoltageRows(
  count,
  { megohm = (index) => String(10 + (index % 7)), panel = (index) => `動力盤 P-${Math.floor(index / 10) + 1}` } = {},
) {
  return Array.from({ length: count }, (_, index) => ({
    id: `lv${index + 1}`,
    panel: panel(index),
    circuit: `回路${index + 1}`,
    voltageClass: CLASSES[index % 3],
    megohm: megohm(index),
    leakageMa: null,
    mark: null,
    remark: '',
    judgement: null,
  }));
}

export function annualRecord(year, { circuits = 40, status = 'completed', month = 4, notes = '特に異常ありません', overrides = {} } = {}) {
  return {
    year: String(year),
    status,
    outage: true,
    inspectionDate: { year: Number(year), month, day: 12, hour: 9, minute: 30 },
    attendee: '設備課 佐藤',
    notes,
    lowVoltageInsulation: lowVoltageRows(circuits),
    highVoltageInsulation: [
      { id: 'hv1', equipment: '高圧ケーブル', testVoltageV: '1000', megohm: '2000', mark: 'good', remark: '', judgement: null },
    ],
    earthing: [
      {
        id: 'e1',
        kind: 'A',
        place: '避雷器',
        ohm: '5.2',
        faultCurrentA: null,
        disconnect: 'none',
        fastBreaker: false,
        mark: null,
        remark: '',
        judgement: null,
      },
      {
        id: 'e2',
        kind: 'B',
        place: '変圧器 TR-1',
        ohm: '12',
        faultCurrentA: '5',
        disconnect: 'none',
        fastBreaker: false,
        mark: null,
        remark: '',
        judgement: null,
      },
      {
        id: 'e3',
        kind: 'C',
        place: '動力盤',
        ohm: '8',
        faultCurrentA: null,
        disconnect: 'none',
        fastBreaker: false,
        mark: null,
        remark: '',
        judgement: null,
      },
      {
        id: 'e4',
        kind: 'D',
        place: '電灯盤',
        ohm: '60',
        faultCurrentA: null,
        disconnect: 'none',
        fastBreaker: false,
        mark: null,
        remark: '',
        judgement: null,
      },
    ],
    relays: [
      {
        id: 'r1',
        kind: 'OCR',
        name: '受電OCR',
        setCurrentA: '4',
        setVoltageV: null,
        setLever: '3',
        measuredCurrentA: '4.1',
        measuredVoltageV: null,
        timeAt130S: null,
        timeAt400S: null,
        tripTest: 'good',
        mark: 'good',
        remark: '',
        judgement: null,
      },
      {
        id: 'r2',
        kind: 'DGR',
        name: '受電DGR',
        setCurrentA: '0.2',
        setVoltageV: '5',
        setLever: null,
        measuredCurrentA: '0.21',
        measuredVoltageV: '5.5',
        timeAt130S: '0.2',
        timeAt400S: '0.15',
        tripTest: 'good',
        mark: null,
        remark: '',
        judgement: null,
      },
      {
        id: 'r3',
        kind: 'GR',
        name: '変圧器GR',
        setCurrentA: '0.4',
        setVoltageV: null,
        setLever: null,
        measuredCurrentA: '0.41',
        measuredVoltageV: null,
        timeAt130S: '0.25',
        timeAt400S: '0.18',
        tripTest: 'good',
        mark: null,
        remark: '',
        judgement: null,
      },
    ],
    otherChecks: [
      { id: 'gen', group: '発電設備', label: '発電機', mark: 'good', remark: '', judgement: null },
      { id: 'bat', group: '蓄電池設備', label: '蓄電池', mark: 'na', remark: '', judgement: null },
    ],
    ...overrides,
  };
}
