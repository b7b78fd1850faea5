// The report as a customer reads it on paper: the window's PDF file drawn as a picture
// (pdftoppm) and looked at where each text is. Every note line sits between its rules
// with white above and below it, the first one clear of the notes box's frame; each
// label and value of the narrow cells has white between it and the lines and texts
// beside it; the photo pages name the month in the era form of the sheet; the leakage
// current is called 漏れ電流.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { temporaryHome } from '../support/desktop.js';
import { USER } from '../support/fixtures.js';
import { pagePicture, ruledClearance, sideClearance } from '../support/ink.js';
import { pdfPageText, pdfTexts } from '../support/pdf.js';
import { drawInWindow } from '../support/photos.js';
import { savedReportPdf, startSavingPdfs } from '../support/window.js';
import { APP_VERSION } from '../support/version.js';

const MONTH = '2027-01';
const SITE = `${USER}/companies/c1/sites/s1`;
const RECORD = `${SITE}/monthlyInspections/${MONTH}`;
const REPORT = `monthly-report-print.html?companyId=c1&siteId=s1&month=${MONTH}&v=${APP_VERSION}`;
const NOTE_LINES = ['特に異常ありません', '（高圧）ケーブル端末部、異常なし。', '(株)Japan 立会'];
const DOCS = {
  [`${USER}/companies/c1`]: { name: '甲社', sortOrder: 0 },
  [SITE]: {
    name: '本社工場',
    sortOrder: 0,
    multiplier: 1,
    powerCompanyConfirmedDay: 20,
    contractPower: 110,
    contractPowerConfirmedYear: 2027,
    contractPowerConfirmedMonth: 1,
    contractPowerYearDisplay: 'reiwa',
  },
  [`${SITE}/equipments/t1`]: {
    equipmentType: 'transformer',
    name: '動力',
    shortName: '動①',
    sortOrder: 0,
    spec: { phase: '3Φ', capacity: 150, ratedAmps: 413.8 },
  },
  [RECORD]: {
    month: MONTH,
    status: 'in_progress',
    sections: {
      datetime: { inspectionDate: '2027-01-20', inspectionHour: 10, inspectionMinute: 5, weather: '晴', outdoorTemp: '5', humidity: '40' },
      meterReading: {
        thisTime: { readingMonth: 1, confirmed: { energy: '15588', demand: '97', powerFactor: '98' }, current: { demand: '60' } },
        previousTime: { confirmed: { energy: '12000' }, current: {} },
        difference: { dailyEnergyUsage: 3588 },
      },
      transformer: {
        entries: {
          t1: {
            voltage: { rS: '210', sT: '210', tR: '210' },
            current: { r: { value: '30' }, s: { value: '30' }, t: { value: '30' } },
            ig: '2.5',
          },
        },
      },
      notes: { body: NOTE_LINES.join('\n') },
    },
  },
};
// The texts of the narrow cells, each the start of one text of the page as pdftotext
// reads it (in compatibility forms).
const NARROW_TEXTS = [
  '天候',
  '晴',
  '湿度',
  '契約電力',
  '【kW】',
  '検針日:',
  '1月20日',
  '最大電力:検針値',
  '現在値',
  '全日電力量',
  '3588',
  'kWh',
  '力率',
  '98',
];
// White in pixels at 200 dpi (one is about 0.13 mm): a text closer than this reads as
// touching the line or text beside it.
const DPI = 200;
const LEAST_WHITE = 3;

const comparable = (text) => text.normalize('NFKC');

function wordOnce(words, text) {
  const found = words.filter((word) => comparable(word.word).startsWith(text));
  assert.equal(
    found.length,
    1,
    `the sheet shows ${text} once, apart from the texts beside it: ${words.map((word) => word.word).join(' ')}`,
  );
  return found[0];
}

test('the printed sheet leaves white around its note lines and the texts of its narrow cells; the photo pages name the month as the sheet', async (t) => {
  const { session, user, folder } = await startSavingPdfs(await temporaryHome(t));
  await user.open(REPORT);
  await user.shows('データが見つかりません。');
  const picture = (await drawInWindow(session, 320, 240)).toString('base64');
  await user.writeDocs({
    ...DOCS,
    [`${RECORD}/photos/p1`]: { image: `data:image/jpeg;base64,${picture}`, width: 320, height: 240, caption: '受電盤', sortOrder: 0 },
  });
  const pdf = await savedReportPdf(user, folder, REPORT, 'window-report-picture.pdf');

  const sheet = await pagePicture(pdf, 1, DPI);
  const words = await pdfTexts(pdf, 1);
  for (const line of NOTE_LINES) {
    const clearance = ruledClearance(sheet, wordOnce(words, comparable(line.split(' ')[0])));
    assert.ok(
      clearance.top >= LEAST_WHITE && clearance.bottom >= LEAST_WHITE,
      `${line} sits between its rules: ${JSON.stringify(clearance)}`,
    );
  }
  for (const text of NARROW_TEXTS) {
    const clearance = sideClearance(sheet, wordOnce(words, text));
    assert.ok(
      clearance.left >= LEAST_WHITE && clearance.right >= LEAST_WHITE,
      `${text} keeps white on both sides: ${JSON.stringify(clearance)}`,
    );
  }

  const sheetText = comparable(await pdfPageText(pdf, 1)).replace(/\s+/g, '');
  assert.ok(sheetText.includes('令和9年1月20日') && sheetText.includes('漏れ電流'), sheetText);
  assert.ok(!/漏洩|漏えい/.test(sheetText));
  const photoText = comparable(await pdfPageText(pdf, 2)).replace(/\s+/g, '');
  assert.ok(photoText.includes('令和9年1月') && !photoText.includes('2027年'), photoText);
  await session.deleteSession();
});
