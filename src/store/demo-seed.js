/*
 * Writes the sample office, company, site, equipment and this month's inspection
 * record once per database, so a new user can walk through the whole flow at once.
 * Publishes `DemoSeed`.
 */
(function (global) {
  'use strict';

  const SEEDED_FLAG = 'demoSeeded';

  function currentMonthKey() {
    const now = new Date();
    return now.getFullYear() + '-' + String(now.getMonth() + 1).padStart(2, '0');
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
