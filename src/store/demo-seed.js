/*
 * Writes the sample office, company, site, equipment, this month's inspection record and
 * last year's annual inspection once per database, so a new user can walk through the whole flow at once.
 * Publishes `DemoSeed`.
 */
(function (global) {
  'use strict';

  const SEEDED_FLAG = 'demoSeeded';

  function currentMonthKey() {
    const now = new Date();
    return now.getFullYear() + '-' + String(now.getMonth() + 1).padStart(2, '0');
  }

  // Last year's annual inspection of the sample site, completed: the rows a new year
  // starts with, and last year's values beside this year's fields.
  function sampleAnnualRecord(year, serverTime) {
    const row = (id, fields) => ({ id, mark: null, remark: '', judgement: 'good', ...fields });
    const check = (id, group, label, mark) => ({ id, group, label, mark, remark: '', judgement: mark });
    const sections = ['datetime', 'lowVoltage', 'highVoltage', 'earthing', 'relays', 'other', 'notes'];
    return {
      year,
      status: 'completed',
      outage: true,
      inspectionDate: { year: Number(year), month: 3, day: 12, hour: 9, minute: 0 },
      attendee: '佐藤',
      notes: '停電年次点検。異常なし。',
      savedSections: Object.fromEntries(sections.map((key) => [key, true])),
      lowVoltageInsulation: [
        row('lv1', { panel: '電灯盤', circuit: 'L-1', voltageClass: 'le150', megohm: '50', leakageMa: null }),
        row('lv2', { panel: '電灯盤', circuit: 'L-2', voltageClass: 'le150', megohm: '30', leakageMa: null }),
        row('lv3', { panel: '動力盤', circuit: 'P-1', voltageClass: 'le300', megohm: '100', leakageMa: null }),
      ],
      highVoltageInsulation: [
        row('hv1', { equipment: '高圧ケーブル', testVoltageV: '1000', megohm: '2000', mark: 'good' }),
        row('hv2', { equipment: 'TR-1', testVoltageV: '1000', megohm: '1000', mark: 'good' }),
      ],
      earthing: [
        row('e1', { kind: 'A', place: '高圧機器', ohm: '5', faultCurrentA: null, disconnect: 'none', fastBreaker: false }),
        row('e2', { kind: 'B', place: 'TR-1', ohm: '12', faultCurrentA: '5', disconnect: 'none', fastBreaker: false }),
        row('e3', { kind: 'D', place: '動力盤', ohm: '30', faultCurrentA: null, disconnect: 'none', fastBreaker: false }),
      ],
      relays: [
        row('r1', {
          kind: 'OCR',
          name: '受電',
          setCurrentA: '4',
          setVoltageV: null,
          setLever: '2',
          measuredCurrentA: '4.1',
          measuredVoltageV: null,
          timeAt130S: null,
          timeAt400S: '1.2',
          tripTest: 'good',
        }),
        row('r2', {
          kind: 'DGR',
          name: '受電',
          setCurrentA: '0.2',
          setVoltageV: '190',
          setLever: null,
          measuredCurrentA: '0.2',
          measuredVoltageV: '195',
          timeAt130S: '0.2',
          timeAt400S: '0.15',
          tripTest: 'good',
        }),
      ],
      otherChecks: [
        check('prime_mover', '非常用発電設備', '原動機関係', 'na'),
        check('generator', '非常用発電設備', '発電機関係', 'na'),
        check('charging', '蓄電設備', '充電装置', 'good'),
        check('battery', '蓄電設備', '蓄電池', 'good'),
      ],
      completedAt: serverTime(),
      createdAt: serverTime(),
      updatedAt: serverTime(),
    };
  }

  function sampleDocuments(db, uid) {
    const serverTime = global.firebase.firestore.FieldValue.serverTimestamp;
    const userRef = db.collection('users').doc(uid);
    const companyRef = userRef.collection('companies').doc();
    const siteRef = companyRef.collection('sites').doc();
    const equipments = siteRef.collection('equipments');
    return [
      [
        userRef,
        {
          inspectorInfo: {
            companyName: 'サンプル電気管理事務所',
            postalCode: '1000001',
            addressPrefectureCity: '東京都千代田区',
            addressStreet: '千代田1-1',
            addressBuilding: '',
            invoiceNumber: 'T1234567890123',
            inspectorName: '山田 太郎',
            contact: '03-0000-0000',
            updatedAt: serverTime(),
          },
        },
        { merge: true },
      ],
      [companyRef, { name: 'サンプル株式会社', sortOrder: 0, createdAt: serverTime(), updatedAt: serverTime() }],
      [
        siteRef,
        {
          name: '本社ビル',
          postalCode: '1000001',
          addressPrefectureCity: '東京都千代田区',
          addressStreet: '丸の内1-1-1',
          addressBuilding: '',
          address: '東京都千代田区丸の内1-1-1',
          phone: '03-1111-2222',
          fax: '',
          contacts: [{ name: '佐藤', title: '施設担当', phone: '03-1111-2222', isPrimary: true }],
          contactName: '佐藤',
          inspectionInterval: 'monthly',
          monthlyInspectionMonths: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
          annualInspectionMonth: 3,
          powerCompany: '東京電力',
          powerCompanyBranch: '',
          contractType: '',
          customerNumber: 'DEMO-001',
          meterNumber: 'M-0001',
          poleNumber: '',
          powerCompanyConfirmedDay: 15,
          multiplier: 1,
          contractPower: 50,
          contractEquipmentPowerKw: null,
          contractPowerConfirmedYear: null,
          contractPowerConfirmedMonth: null,
          contractPowerYearDisplay: '',
          equipmentCapacityKva: 100,
          sortOrder: 0,
          createdAt: serverTime(),
          updatedAt: serverTime(),
        },
      ],
      [
        equipments.doc(),
        {
          equipmentType: 'transformer',
          name: 'TR-1',
          shortName: 'TR1',
          sortOrder: 0,
          spec: {
            phase: '3Φ',
            capacity: '100',
            capacityUnit: 'kVA',
            voltage1: '6600',
            voltage2: '210',
            voltageSeparator: '/',
            ratedAmps: '',
            model: '',
            serialNumber: '',
            manufacturingYear: '',
            manufacturer: '',
            remarks: '体験版サンプル',
          },
          createdAt: serverTime(),
          updatedAt: serverTime(),
        },
      ],
      [
        equipments.doc(),
        {
          equipmentType: 'energy_meter',
          name: '電力量計',
          sortOrder: 0,
          spec: {},
          createdAt: serverTime(),
          updatedAt: serverTime(),
        },
      ],
      [
        siteRef.collection('monthlyInspections').doc(currentMonthKey()),
        {
          month: currentMonthKey(),
          status: 'not_started',
          createdAt: serverTime(),
          updatedAt: serverTime(),
        },
      ],
      [
        siteRef.collection('annualInspections').doc(String(new Date().getFullYear() - 1)),
        sampleAnnualRecord(String(new Date().getFullYear() - 1), serverTime),
      ],
    ];
  }

  // The sample is written in one batch (in the order above, all or nothing), then the
  // flag: a failed attempt leaves no half sample behind for the next attempt to double.
  function seed() {
    const db = global.firebase.firestore();
    const batch = db.batch();
    for (const [ref, data, options] of sampleDocuments(db, global.LocalDb.LOCAL_UID)) {
      batch.set(ref, data, options);
    }
    return batch.commit().then(() => global.LocalDb.setMeta(SEEDED_FLAG, true));
  }

  let running = null;

  function seedIfNeeded() {
    if (!global.LocalDb || !global.firebase) return Promise.resolve();
    // Calls that overlap within a page share one run instead of seeding twice.
    if (!running) {
      running = global.LocalDb.getMeta(SEEDED_FLAG)
        .then((seeded) => (seeded ? undefined : seed()))
        .finally(() => {
          running = null;
        });
    }
    return running.then(() => undefined);
  }

  global.DemoSeed = { seedIfNeeded };
})(window);
