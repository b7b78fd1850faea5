// A realistic office written through the store, shared by the benchmarks and the
// browser tests: companies with 1 to 10 sites each, three transformers and an
// energy meter per site, and for every site one inspection record per month with every
// section filled, their dates spread over the months. The numbers are drawn from a
// seeded generator, so that two runs write the same office.
//
//   import { OFFICE_SIZES, writeOffice } from '../bench/office-fixture.js';
//   await writeOffice(page, OFFICE_SIZES.small);   // a page with the store scripts loaded

import { INSPECTION_STORE_SCRIPTS } from '../tests/support/fixtures.js';
import { median } from './figures.js';

// `full` is an office of about 65,000 documents; `small` is one for tests.
export const OFFICE_SIZES = Object.freeze({
  full: Object.freeze({ companies: 300, sites: 1000, months: 60, lastMonth: '2026-07', seed: 20260715 }),
  small: Object.freeze({ companies: 10, sites: 30, months: 12, lastMonth: '2026-07', seed: 7 }),
});

// The scripts the page needs before `writeOffice`: the store and the inspection vocabulary.
export const OFFICE_SCRIPTS = INSPECTION_STORE_SCRIPTS;

// Writes the office into the page's store; answers the number of documents of each kind.
export function writeOffice(page, size) {
  return page.evaluate(buildOffice, size);
}

// A blank page of the harness (tests/support/browser.js) with the office written into
// its store, the sample counted as written: answers { page, counts, ms }.
export async function openOffice(harness, size) {
  const { page } = await harness.openBlank(OFFICE_SCRIPTS);
  const start = performance.now();
  const counts = await writeOffice(page, size);
  await page.evaluate(() => LocalDb.setMeta('demoSeeded', true));
  return { page, counts, ms: performance.now() - start };
}

// Runs in the page: the milliseconds of each of `rounds` raw IndexedDB getAll of the whole
// document store (opening the database included), the yardstick of the list benchmarks;
// checks that the store holds `documents` rows. Self-contained, like buildOffice.
export async function timeRawGetAll({ rounds, documents }) {
  const samples = [];
  for (let round = 0; round < rounds; round += 1) {
    const start = performance.now();
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open('sorel-tessel-pavo-beta');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const rows = await new Promise((resolve, reject) => {
      const request = db.transaction('docs', 'readonly').objectStore('docs').getAll();
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    samples.push(performance.now() - start);
    db.close();
    if (rows.length !== documents) throw new Error(`${rows.length} rows, not ${documents}`);
  }
  return samples;
}

// Runs in the page: removes the month's record of every site but every tenth one, in
// the order of companies and sites, so that `keep` sites remain with a record; answers
// the number of sites that keep one. Self-contained, like buildOffice.
export async function keepRecordsOf({ month, keep }) {
  const db = firebase.firestore();
  const user = db.collection('users').doc(LocalDb.LOCAL_UID);
  const companies = await user.collection('companies').orderBy('sortOrder').get();
  const sites = [];
  for (const company of companies.docs) {
    const found = await company.ref.collection('sites').orderBy('sortOrder').get();
    sites.push(...found.docs);
  }
  const step = Math.floor(sites.length / keep);
  const dropped = sites.filter((_, index) => index % step !== 0 || index / step >= keep);
  await Promise.all(dropped.map((site) => site.ref.collection('monthlyInspections').doc(month).delete()));
  return sites.length - dropped.length;
}

// One query typed a character at a time into a list's search, then cleared: 東 keeps
// many rows, 東京都 港区 fewer, a customer number one or none.
export const SEARCH_KEYSTROKES = Object.freeze([
  '東',
  '東京',
  '東京都',
  '東京都 ',
  '東京都 港',
  '東京都 港区',
  'c-1',
  'c-12',
  'c-123',
  'zzz',
  '',
]);

// The line of a list's keystroke figures, from the rounds of timeSearchKeystrokes.
export function keystrokeLine(what, rounds) {
  const slowest = (key) => Math.max(...rounds.flat().map((times) => times[key])).toFixed(1);
  const perKey = SEARCH_KEYSTROKES.map(
    (key, at) =>
      `${JSON.stringify(key)} ${median(rounds.map((round) => round[at].first)).toFixed(1)}` +
      `/${median(rounds.map((round) => round[at].all)).toFixed(1)}`,
  );
  return (
    `${what}: one filtering keystroke, slowest ${slowest('first')} ms to the top of the list laid out, ${slowest('all')} ms to every row;` +
    ` medians (ms, top/every row) ${perKey.join(', ')}`
  );
}

// Runs in the page of a list: for each keystroke, the milliseconds from the input event
// to the top of the list laid out (`first`: the rows the search changes at once) and to
// every row shown or hidden and laid out (`all`: the rest follow a slice a frame).
// Self-contained, like buildOffice.
export async function timeSearchKeystrokes(keystrokes) {
  const input = document.getElementById('site-search');
  const times = [];
  for (const value of keystrokes) {
    const settled = new Promise((resolve) => document.addEventListener('site-search-settled', resolve, { once: true }));
    const start = performance.now();
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    // Reading a size makes the browser lay the list out now, as the next frame would.
    void document.body.offsetHeight;
    const first = performance.now() - start;
    await settled;
    void document.body.offsetHeight;
    times.push({ first, all: performance.now() - start });
  }
  return times;
}

// The line of a list's keystroke frames against the floor's, from the rounds of
// timeKeystrokeFrames: medians and 95th percentiles of the time from the input event to the
// second animation frame after it (the first frame drawn with the change is then on the
// screen), and the list's 95th percentile over the floor's.
export function keystrokeFramesLine(what, rounds) {
  const percentile = (values, share) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * share))];
  const list = rounds.flatMap((round) => round.list);
  const floor = rounds.flatMap((round) => round.floor);
  const figures = (values) => `median ${median(values).toFixed(1)} ms, 95 % within ${percentile(values, 0.95).toFixed(1)} ms`;
  return (
    `${what}: keystroke to the screen (two frames after the input), ${list.length} keystrokes: list ${figures(list)};` +
    ` floor (an input whose handler changes one line of text, in the same page) ${figures(floor)};` +
    ` 95th percentile list / floor ${(percentile(list, 0.95) / percentile(floor, 0.95)).toFixed(2)}`
  );
}

// Runs in the page of a list: each keystroke of the list's search and, in turn with it, the
// same text typed into an input of the floor's (added to the page for the run), whose
// handler changes one line of text; each timed from its input event to the second animation
// frame after it. Every keystroke starts on a fresh frame. Self-contained, like buildOffice.
export async function timeKeystrokeFrames(keystrokes) {
  const twoFrames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const search = document.getElementById('site-search');
  const floorInput = document.createElement('input');
  const floorLine = document.createElement('p');
  floorInput.addEventListener('input', () => {
    floorLine.textContent = floorInput.value;
  });
  document.body.prepend(floorInput, floorLine);
  const shown = async (input, value) => {
    await twoFrames();
    const start = performance.now();
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await twoFrames();
    return performance.now() - start;
  };
  const times = { list: [], floor: [] };
  try {
    for (const value of keystrokes) {
      // The list's rows past the top follow a slice a frame: the next keystroke waits for them.
      const settled = new Promise((resolve) => document.addEventListener('site-search-settled', resolve, { once: true }));
      times.list.push(await shown(search, value));
      await settled;
      times.floor.push(await shown(floorInput, value));
    }
  } finally {
    floorInput.remove();
    floorLine.remove();
  }
  return times;
}

// Runs in the page. Self-contained: Playwright sends its source text, and a WebDriver
// client can send `(${buildOffice})(size)` as script text.
export async function buildOffice({ companies, sites, months, lastMonth, seed }) {
  const U = window.InspectionUtils;
  const db = firebase.firestore();
  const user = `users/${LocalDb.LOCAL_UID}`;
  let state = seed >>> 0;
  // mulberry32: small, fast and good enough to vary names and readings.
  const random = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (list) => list[Math.floor(random() * list.length)];
  const between = (low, high) => low + Math.floor(random() * (high - low + 1));
  const decimal = (low, high, digits) => (low + random() * (high - low)).toFixed(digits);
  const ID_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';
  const newId = () => Array.from({ length: 20 }, () => pick(ID_ALPHABET)).join('');
  const pad = (number) => String(number).padStart(2, '0');

  const [lastYear, lastMonthNumber] = lastMonth.split('-').map(Number);
  const monthList = Array.from({ length: months }, (_, index) => {
    const date = new Date(lastYear, lastMonthNumber - 1 - (months - 1 - index), 1);
    return { key: `${date.getFullYear()}-${pad(date.getMonth() + 1)}`, year: date.getFullYear(), month: date.getMonth() + 1 };
  });

  // Every company has one site; the rest go to companies chosen at random, at most 10 each.
  const siteCounts = Array(companies).fill(1);
  for (let extra = sites - companies; extra > 0;) {
    const at = Math.floor(random() * companies);
    if (siteCounts[at] < 10) {
      siteCounts[at] += 1;
      extra -= 1;
    }
  }

  const PLACES = ['千代田区丸の内', '港区芝浦', '横浜市港北区新横浜', '川崎市中原区', 'さいたま市大宮区', '千葉市美浜区', '相模原市中央区'];
  const PREFECTURES = ['東京都', '東京都', '神奈川県', '神奈川県', '埼玉県', '千葉県', '神奈川県'];
  const COMPANY_WORDS = ['東西', '南北', '中央', '第一', '日の出', '青葉', '旭', '富士', '桜', '大和'];
  const COMPANY_KINDS = ['製作所', '工業', '商事', '物流', '食品', '化成', '精機', '不動産'];
  const SITE_NAMES = ['本社工場', '第二工場', '物流センター', '本社ビル', '研究所', '南棟', '北棟', '倉庫', '店舗', '事務所棟'];
  const WEATHERS = ['晴', '曇', '雨', '雪'];
  const NOTES = [
    '高圧受電設備の外観点検を実施しました。異常は認められませんでした。',
    'キュービクル扉のパッキンに劣化が見られます。次回までに交換をご検討ください。',
    '変圧器の温度は前月と同程度で、漏えい電流にも変化はありません。',
    '第二変圧器の冷却ファンに異音があります。経過を観察します。',
    '受電盤の表示灯が一部点灯しません。球の交換をお願いします。',
  ];
  const POINT_IDS = U.INSPECTION_POINT_ITEMS.map((item) => item.id);
  const MARKS = ['\u30EC', '\u3007', '良', '\u25B3'];

  const at = (year, month, day, hour, minute) => new Date(year, month - 1, day, hour, minute);
  const reading = () => ({
    energy: decimal(10000, 999999, 1),
    activePowerP1: decimal(10, 400, 1),
    reactivePowerP2: decimal(1, 80, 1),
    demand: decimal(10, 300, 2),
    powerFactor: decimal(85, 100, 1),
  });
  const phaseCurrent = () => ({ value: decimal(1, 120, 1), below: random() < 0.1 });

  function recordOf(monthInfo, transformerIds, isLast) {
    const { key, year, month } = monthInfo;
    const day = between(3, 27);
    const hour = between(9, 16);
    const minute = between(0, 11) * 5;
    const entries = {};
    for (const id of transformerIds) {
      entries[id] = {
        voltage: { rS: '210', sT: decimal(200, 215, 1), tR: decimal(200, 215, 1) },
        current: { r: phaseCurrent(), s: { ...phaseCurrent(), wire: random() < 0.2 ? 'N' : 'S' }, t: phaseCurrent() },
        temperature: decimal(20, 60, 1),
        ig: decimal(0, 5, 2),
      };
    }
    const record = {
      month: key,
      status: isLast ? 'in_progress' : 'completed',
      scheduledDate: `${year}-${pad(month)}-${pad(day)}`,
      createdAt: at(year, month, 1, 8, 30),
      updatedAt: at(year, month, day, hour + 1, minute),
      sections: {
        datetime: {
          useMeterCurrentTimestamp: false,
          inspectionDate: `${year}-${pad(month)}-${pad(day)}`,
          inspectionHour: hour,
          inspectionMinute: minute,
          weather: pick(WEATHERS),
          outdoorTemp: decimal(-5, 35, 1),
          roomTemp: decimal(5, 35, 1),
          humidity: String(between(30, 90)),
          referenceNumber: `R${year}${pad(month)}-${between(1, 9999)}`,
        },
        meterReading: {
          thisTime: {
            confirmed: reading(),
            current: reading(),
            readingMonth: month,
            currentTimestamp: { year, month, day, hour, minute },
          },
          previousTime: { confirmed: reading(), current: reading(), readingMonth: null, currentTimestamp: null },
          difference: { dailyEnergyUsage: decimal(100, 20000, 1) },
        },
        hvPanel: {
          notApplicable: false,
          voltage: { rS: '6600', sT: decimal(6400, 6800, 0), tR: decimal(6400, 6800, 0) },
          current: { r: phaseCurrent(), s: phaseCurrent(), t: phaseCurrent() },
          power: decimal(50, 900, 1),
          powerFactor: decimal(85, 100, 1),
        },
        transformer: { entries },
        points: { items: Object.fromEntries(POINT_IDS.map((id) => [id, pick(MARKS)])) },
        notes: { body: [pick(NOTES), pick(NOTES)].join('\n') },
      },
    };
    if (!isLast) record.completedAt = at(year, month, day, hour + 2, minute);
    return record;
  }

  function siteOf(companyName, siteIndex, place) {
    const city = PLACES[place];
    return {
      name: `${pick(SITE_NAMES)}${siteIndex + 1}`,
      postalCode: String(between(1000000, 9999999)),
      addressPrefectureCity: `${PREFECTURES[place]}${city}`,
      addressStreet: `${between(1, 9)}-${between(1, 30)}-${between(1, 20)}`,
      addressBuilding: random() < 0.3 ? `${companyName}ビル ${between(1, 9)}F` : '',
      address: '',
      phone: `0${between(3, 4)}-${between(1000, 9999)}-${between(1000, 9999)}`,
      fax: '',
      contacts: [
        { name: '佐藤 一郎', title: '施設担当', phone: `090-${between(1000, 9999)}-${between(1000, 9999)}`, isPrimary: true },
        { name: '鈴木 花子', title: '総務', phone: '', isPrimary: false },
      ],
      contactName: '佐藤 一郎',
      inspectionInterval: 'monthly',
      monthlyInspectionMonths: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
      annualInspectionMonth: between(1, 12),
      powerCompany: '東京電力',
      powerCompanyBranch: '',
      contractType: '高圧',
      customerNumber: `C-${between(100000, 999999)}`,
      meterNumber: `M-${between(1000, 9999)}`,
      poleNumber: '',
      powerCompanyConfirmedDay: between(1, 28),
      multiplier: pick([1, 40, 60, 120]),
      contractPower: String(between(50, 500)),
      contractEquipmentPowerKw: null,
      contractPowerConfirmedYear: 2025,
      contractPowerConfirmedMonth: between(1, 12),
      contractPowerYearDisplay: '',
      equipmentCapacityKva: between(100, 1500),
      sortOrder: siteIndex,
      createdAt: at(lastYear - 6, between(1, 12), between(1, 28), 10, 0),
      updatedAt: at(lastYear - 1, between(1, 12), between(1, 28), 10, 0),
    };
  }

  const transformer = (index) => ({
    equipmentType: 'transformer',
    name: `TR-${index + 1}`,
    shortName: `TR${index + 1}`,
    sortOrder: index,
    spec: {
      phase: index === 2 ? '1Φ' : '3Φ',
      capacity: String(pick([50, 75, 100, 150, 200, 300, 500])),
      capacityUnit: 'kVA',
      voltage1: '6600',
      voltage2: index === 2 ? '105/210' : '210',
      voltageSeparator: '/',
      ratedAmps: String(between(100, 1400)),
      model: `TM-${between(100, 999)}`,
      serialNumber: String(between(100000, 999999)),
      manufacturingYear: String(between(1995, 2024)),
      manufacturer: pick(['三菱電機', '東芝', '日立', '富士電機']),
      remarks: '',
    },
    createdAt: at(lastYear - 6, 4, 1, 10, 0),
    updatedAt: at(lastYear - 6, 4, 1, 10, 0),
  });

  const counts = { users: 1, companies: 0, sites: 0, equipment: 0, records: 0 };
  await db.doc(user).set({
    inspectorInfo: {
      companyName: '東西電気保安管理事務所',
      postalCode: '2220033',
      addressPrefectureCity: '神奈川県横浜市港北区',
      addressStreet: '新横浜1-2-3',
      addressBuilding: '新横浜ビル 4F',
      invoiceNumber: 'T1234567890123',
      inspectorName: '山田 太郎',
      contact: '045-000-0000',
      updatedAt: at(lastYear, 1, 5, 9, 0),
    },
  });
  for (let companyIndex = 0; companyIndex < companies; companyIndex += 1) {
    const companyName = `株式会社${pick(COMPANY_WORDS)}${pick(COMPANY_KINDS)}${companyIndex + 1}`;
    const companyRef = db.collection(`${user}/companies`).doc(newId());
    const batch = db.batch();
    batch.set(companyRef, {
      name: companyName,
      sortOrder: companyIndex,
      createdAt: at(lastYear - 6, 1, 10, 9, 0),
      updatedAt: at(lastYear - 6, 1, 10, 9, 0),
    });
    counts.companies += 1;
    for (let siteIndex = 0; siteIndex < siteCounts[companyIndex]; siteIndex += 1) {
      const siteRef = companyRef.collection('sites').doc(newId());
      batch.set(siteRef, siteOf(companyName, siteIndex, between(0, PLACES.length - 1)));
      const transformerIds = [newId(), newId(), newId()];
      transformerIds.forEach((id, index) => batch.set(siteRef.collection('equipments').doc(id), transformer(index)));
      batch.set(siteRef.collection('equipments').doc(newId()), {
        equipmentType: 'energy_meter',
        name: '電力量計',
        sortOrder: 0,
        spec: { multiplier: 1, contractPower: '' },
        createdAt: at(lastYear - 6, 4, 1, 10, 0),
        updatedAt: at(lastYear - 6, 4, 1, 10, 0),
      });
      monthList.forEach((monthInfo, index) => {
        batch.set(siteRef.collection('monthlyInspections').doc(monthInfo.key), recordOf(monthInfo, transformerIds, index === months - 1));
      });
      counts.sites += 1;
      counts.equipment += 4;
      counts.records += months;
    }
    await batch.commit();
  }
  return { ...counts, documents: counts.users + counts.companies + counts.sites + counts.equipment + counts.records };
}
