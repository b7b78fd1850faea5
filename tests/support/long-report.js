import { APP_VERSION } from './version.js';
// Monthly reports whose slots hold about the longest values their inputs take, for the
// browser and the desktop printing tests. The numeric inputs are free text that keeps
// anything reading as a finite number, and names and notes have no length limit, so
// "longest" here means: readings of seven or eight characters, currents of six or seven
// with 以下, names of twenty or so full-width characters, note lines wider than the
// sheet; and, on a second site, what makes the form taller than a page: a long site
// name and fifteen note lines each a paragraph long. The transformer short name takes
// three characters at most.
export const LONG_REPORT_MONTH = '2026-12';

const NOTE_FIRST_LINE =
  '高圧受電設備の定期点検を実施しました。変圧器の温度、漏えい電流、絶縁監視装置の記録に異常は認められませんでしたが、' +
  '第二変圧器の冷却ファンに異音があるため、次回の点検までに交換をご検討ください。また、キュービクル扉のパッキンの劣化も見られます。';
const NOTE_LAST_LINE =
  '次回点検予定：令和9年1月30日（木）午前10時から。停電を伴う年次点検の日程は別途ご相談させていただきます。ご不明な点は担当までご連絡ください。';
const COMPANY_NAME = '株式会社サンプル電気保安管理ホールディングス';
const LONG_SITE_NAME = '第二工場（旧本社工場）南棟地下一階高圧受変電設備室及び屋上太陽光発電設備用連系盤';
const PARAGRAPHS = Array.from({ length: 15 }, (_, i) => `${i + 1}. ${NOTE_FIRST_LINE}${NOTE_LAST_LINE}`);

export function longReportDocs(user = 'users/local-user') {
  const company = `${user}/companies/c1`;
  const site = `${company}/sites/s1`;
  const below = (value) => ({ value, below: true });
  return {
    [user]: { inspectorInfo: { companyName: '株式会社サンプル電気保安管理事務所', inspectorName: '佐々木 アレクサンダー 太郎' } },
    [company]: { name: COMPANY_NAME, sortOrder: 0 },
    [`${company}/sites/s2`]: { name: LONG_SITE_NAME, sortOrder: 1 },
    [`${company}/sites/s2/monthlyInspections/${LONG_REPORT_MONTH}`]: {
      month: LONG_REPORT_MONTH,
      sections: { notes: { body: PARAGRAPHS.join('\r\n') } },
    },
    [site]: {
      name: '第一工場北棟受変電設備',
      sortOrder: 0,
      multiplier: 10000,
      powerCompanyConfirmedDay: 31,
      contractPower: '12345.5',
      contractEquipmentPowerKw: '12345.5',
      contractPowerConfirmedYear: 2099,
      contractPowerConfirmedMonth: 12,
      contractPowerYearDisplay: 'reiwa',
    },
    [`${site}/equipments/t1`]: {
      equipmentType: 'transformer',
      name: '動力用1号',
      shortName: '動力①',
      sortOrder: 0,
      spec: { phase: '3Φ', capacity: '10000.5', capacityUnit: 'kVA', ratedAmps: '0.5' },
    },
    [`${site}/equipments/t2`]: {
      equipmentType: 'transformer',
      name: '電灯用2号',
      shortName: '電灯②',
      sortOrder: 1,
      spec: { phase: '1Φ', capacity: '2000.25', capacityUnit: 'kVA', ratedAmps: 150 },
    },
    [`${site}/monthlyInspections/${LONG_REPORT_MONTH}`]: {
      month: LONG_REPORT_MONTH,
      status: 'in_progress',
      sections: {
        datetime: {
          inspectionDate: '2026-12-30',
          inspectionHour: 23,
          inspectionMinute: 59,
          weather: '雪',
          roomTemp: '-12.5',
          humidity: '100.0',
          referenceNumber: 'R2026-12-0001-A',
        },
        meterReading: {
          thisTime: { readingMonth: 12, confirmed: { demand: '123.4567', powerFactor: '99.55' }, current: { demand: '98.7654' } },
          difference: { dailyEnergyUsage: '1234567.8' },
        },
        hvPanel: {
          notApplicable: false,
          voltage: { rS: '6600.25', sT: '66000.25', tR: '6600.25' },
          current: { r: below('95.5'), s: below('100'), t: below('12.5') },
        },
        transformer: {
          entries: {
            t1: {
              voltage: { rS: '6600.25', sT: '210.55', tR: '105.25' },
              current: { r: below('95.5'), s: below('100'), t: below('12.5') },
              temperature: '105.5',
              ig: '1234.56',
            },
            t2: {
              voltage: { rS: '66000.25', sT: '6600.25', tR: '6600.25' },
              current: { r: below('1234.5'), s: { value: '1234.5', below: true, wire: 'N' }, t: below('1234.56') },
              temperature: '-20.5',
              ig: '12345.67',
            },
          },
        },
        points: { items: { cable: '⑩', solar: '〇' } },
        notes: { body: [NOTE_FIRST_LINE, ...Array.from({ length: 13 }, (_, i) => `記事${i + 2}行目`), NOTE_LAST_LINE].join('\n') },
      },
    },
  };
}

// Each report, with what its slots must print, whole.
export const LONG_REPORTS = [
  {
    name: 'every slot at its longest',
    query: `monthly-report-print.html?companyId=c1&siteId=s1&month=${LONG_REPORT_MONTH}&v=${APP_VERSION}`,
    slots: {
      companySiteLine: `${COMPANY_NAME}\u3000第一工場北棟受変電設備\u3000御中`,
      managementOffice: '株式会社サンプル電気保安管理事務所',
      referenceNumber: 'R2026-12-0001-A',
      equipmentCapacity: '12000.75',
      contractPower: '12345.5',
      inspectorName: '佐々木 アレクサンダー 太郎',
      inspectionDateTime: '\u3000令和8年12月30日(水)\u300023:59',
      weather: '雪',
      outdoorTemp: '-12.5',
      humidity: '100.0',
      contractPowerLabel: '（R81.12）',
      contractPowerRepeat: '12345.5',
      meterReadingDay: '12月31日',
      demandConfirmed: '1234567',
      demandCurrent: '987654',
      dailyEnergyUsage: '1234567.8',
      powerFactor: '99.55',
      hvValRS: '6600.25',
      hvValST: '66000.25',
      hvValTR: '6600.25',
      hvValCR: '95.5以下',
      hvValCS: '100以下',
      hvValCT: '12.5以下',
      'transformer-17-label': '動力①',
      'transformer-17-spec': '3Φ·10000.5kVA',
      'transformer-17-vRS': '6600.25',
      'transformer-17-vST': '210.55',
      'transformer-17-vTR': '105.25',
      'transformer-17-cR': '95.5以下',
      'transformer-17-cS': '100以下',
      'transformer-17-cT': '12.5以下',
      'transformer-17-temp': '105.5',
      'transformer-17-load': '20000.0',
      'transformer-17-ig': '1234.56',
      'transformer-18-label': '電灯②',
      'transformer-18-spec': '1Φ·2000.25kVA',
      'transformer-18-vRS': '66000.25',
      'transformer-18-vST': '6600.25',
      'transformer-18-vTR': '6600.25',
      'transformer-18-cR': '1234.5以下',
      'transformer-18-cS': '1234.5以下',
      'transformer-18-cT': '1234.56以下',
      'transformer-18-temp': '-20.5',
      'transformer-18-load': '823.0',
      'transformer-18-ig': '12345.67',
      'point-1': '⑩',
      'point-25': '〇',
      'noteLine-0': NOTE_FIRST_LINE,
      'noteLine-13': '記事14行目',
      'noteLine-14': NOTE_LAST_LINE,
    },
  },
  {
    name: 'a form grown taller than a page',
    query: `monthly-report-print.html?companyId=c1&siteId=s2&month=${LONG_REPORT_MONTH}&v=${APP_VERSION}`,
    slots: {
      companySiteLine: `${COMPANY_NAME}\u3000${LONG_SITE_NAME}\u3000御中`,
      ...Object.fromEntries(PARAGRAPHS.map((paragraph, index) => [`noteLine-${index}`, paragraph])),
    },
  },
];

// Runs in the page on the slot cells: { slot: { text, fontPx, ellipsis, inside } }.
// `inside` says that all of the text stays in its cell: across, the cell's scroll width
// against its client width and the text's box against the cell's box (which also sees
// text spilling to the left); down, its lines against the cell's height (the glyph boxes
// of Japanese text are taller than a line, so the scroll height tells nothing there).
// Self-contained, so that it can also be sent to the window as script text.
export function filledSlotLayout(cells) {
  const layout = {};
  for (const cell of cells) {
    const range = document.createRange();
    range.selectNodeContents(cell);
    const text = range.getBoundingClientRect();
    const box = cell.getBoundingClientRect();
    const style = getComputedStyle(cell);
    const lines = new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.top))).size;
    layout[cell.dataset.field] = {
      text: cell.textContent,
      fontPx: parseFloat(style.fontSize),
      ellipsis: style.textOverflow === 'ellipsis',
      inside:
        cell.scrollWidth <= cell.clientWidth + 1 &&
        text.left >= box.left - 1 &&
        text.right <= box.right + 1 &&
        lines * parseFloat(style.lineHeight) <= cell.clientHeight + 1,
    };
  }
  return layout;
}
