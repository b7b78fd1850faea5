// The record rules of companies, sites and equipment that several pages share,
// against a real store in Chromium.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser, withPage } from '../support/browser.js';
import { FORM_STORE_SCRIPTS } from '../support/fixtures.js';
import { readAllDocs } from '../support/store.js';

const harness = useBrowser();
const SCRIPTS = FORM_STORE_SCRIPTS;

async function withStore(t, body, arg) {
  const opened = await withPage(t, harness.openBlank(SCRIPTS));
  const result = await opened.page.evaluate(body, arg);
  assert.deepEqual(opened.errors, []);
  return { result, docs: await readAllDocs(opened.page) };
}

test('new companies and sites go to the end; reorders rewrite 0..n-1', async (t) => {
  const { result } = await withStore(t, async () => {
    const db = firebase.firestore();
    const companies = FormUtils.companiesCollection(db, 'local-user');
    const orders = async () => (await companies.orderBy('sortOrder').get()).docs.map((doc) => [doc.id, doc.data().sortOrder]);
    const out = { empty: await FormUtils.nextSortOrder(companies) };
    for (const [id, sortOrder] of [
      ['a', 0],
      ['b', 1],
      ['c', 5],
    ])
      await companies.doc(id).set({ name: id, sortOrder });
    out.afterFive = await FormUtils.nextSortOrder(companies);
    await companies.doc('b').delete();
    await companies.doc('d').set({ name: 'd', sortOrder: await FormUtils.nextSortOrder(companies) });
    out.withGap = await orders();
    const list = (await companies.orderBy('sortOrder').get()).docs.map((doc) => doc.ref);
    await FormUtils.saveOrder(db, FormUtils.moveEntry(list, 2, 0));
    out.reordered = await orders();
    out.updatedAt = (await companies.doc('d').get()).data().updatedAt instanceof Date;
    const sites = FormUtils.sitesCollection(db, 'local-user', 'a');
    await sites.doc('s1').set({ name: 's1' });
    out.missingCountsAsZero = await FormUtils.nextSortOrder(sites);
    out.moved = FormUtils.moveEntry(['a', 'b', 'c', 'd'], 0, 3);
    out.sorted = FormUtils.sortBySortOrder([
      { id: 'x', sortOrder: 2 },
      { id: 'y' },
      { id: 'z', sortOrder: 'bad' },
      { id: 'w', sortOrder: 1 },
    ]).map((e) => e.id);
    return out;
  });
  assert.equal(result.empty, 0);
  assert.equal(result.afterFive, 6);
  assert.deepEqual(result.withGap, [
    ['a', 0],
    ['c', 5],
    ['d', 6],
  ]);
  assert.deepEqual(result.reordered, [
    ['d', 0],
    ['a', 1],
    ['c', 2],
  ]);
  assert.equal(result.updatedAt, true);
  assert.equal(result.missingCountsAsZero, 1);
  assert.deepEqual(result.moved, ['b', 'c', 'd', 'a']);
  assert.deepEqual(result.sorted, ['y', 'z', 'w', 'x']);
});

test('deleting a company removes its sites, equipment and annual inspections in one batch and keeps monthly records', async (t) => {
  const { result, docs } = await withStore(t, async () => {
    const db = firebase.firestore();
    const base = 'users/local-user/companies';
    const paths = [
      `${base}/c1`,
      `${base}/c1/sites/s1`,
      `${base}/c1/sites/s1/equipments/e1`,
      `${base}/c1/sites/s1/equipments/e2`,
      `${base}/c1/sites/s2`,
      `${base}/c1/sites/s2/equipments/e3`,
      `${base}/c1/sites/s2/annualInspections/2026`,
      `${base}/c1/sites/s1/monthlyInspections/2026-07`,
      `${base}/c2`,
      `${base}/c2/sites/s3`,
      `${base}/c2/sites/s3/equipments/e4`,
      `${base}/c2/sites/s3/annualInspections/2025`,
    ];
    for (const path of paths) await db.doc(path).set({ name: path });
    const stored = async () => (await LocalDb.documentPaths()).sort();
    const sites = FormUtils.sitesCollection(db, 'local-user', 'c1');
    const deleteC1 = () => FormUtils.deleteCompany(db, db.doc(`${base}/c1`), [sites.doc('s1'), sites.doc('s2')]);
    // The store refuses the fourth row deletion of the company (the second site's): none
    // of the deletions before it may stay.
    const remove = IDBObjectStore.prototype.delete;
    let deletions = 0;
    IDBObjectStore.prototype.delete = function (...args) {
      if (this.name === 'docs' && ++deletions === 4) throw new DOMException('disk full', 'QuotaExceededError');
      return remove.apply(this, args);
    };
    const failure = await deleteC1().then(
      () => 'deleted',
      (error) => error.message,
    );
    IDBObjectStore.prototype.delete = remove;
    const afterFailure = await stored();
    await deleteC1();
    await FormUtils.deleteSite(db, db.doc(`${base}/c2/sites/s3`));
    return { failure, deletions, written: paths.slice().sort(), afterFailure };
  });
  assert.deepEqual(result.afterFailure, result.written, 'a failed deletion changes nothing');
  assert.deepEqual([result.failure, result.deletions], ['disk full', 4]);
  assert.deepEqual(Object.keys(docs).sort(), [
    'users/local-user/companies/c1/sites/s1/monthlyInspections/2026-07',
    'users/local-user/companies/c2',
  ]);
});

test('contacts are trimmed, nameless ones dropped, and exactly one is primary', async (t) => {
  const { result } = await withStore(t, () => {
    const c = (name, isPrimary, title = '', phone = '') => ({ name, title, phone, isPrimary });
    return {
      normalized: [
        FormUtils.normalizeContacts([c(' 佐藤 ', false, ' 課長 ', ' 090 '), c('', true), c('鈴木', true), c('田中', true)]),
        FormUtils.normalizeContacts([c('a', false), c('b', false)]),
        FormUtils.normalizeContacts([c('  ', true)]),
        FormUtils.normalizeContacts(null),
      ],
      read: [
        FormUtils.readSiteContacts({ contacts: [], contactName: '佐藤' }),
        FormUtils.readSiteContacts({ contacts: [{ name: 'a' }, { name: 'b', isPrimary: 1 }, { isPrimary: true }] }),
        FormUtils.readSiteContacts({ contactName: '' }),
        FormUtils.readSiteContacts(null),
      ],
      primary: [
        FormUtils.primaryContactName({
          contacts: [
            { name: '', isPrimary: true },
            { name: '鈴木', isPrimary: true },
          ],
          contactName: '旧',
        }),
        FormUtils.primaryContactName({ contacts: [], contactName: '佐藤' }),
        FormUtils.primaryContactName({ contacts: 'bad' }),
      ],
    };
  });
  assert.deepEqual(result.normalized, [
    { contacts: [c('佐藤', false, '課長', '090'), c('鈴木', true), c('田中', false)], contactName: '鈴木' },
    { contacts: [c('a', true), c('b', false)], contactName: 'a' },
    { contacts: [], contactName: '' },
    { contacts: [], contactName: '' },
  ]);
  assert.deepEqual(result.read, [[c('佐藤', true)], [c('a', false), c('b', true), c('', false)], [], []]);
  assert.deepEqual(result.primary, ['鈴木', '佐藤', '']);
  function c(name, isPrimary, title = '', phone = '') {
    return { name, title, phone, isPrimary };
  }
});

test('addresses, legacy address, and the equipment sortOrder', async (t) => {
  const { result } = await withStore(t, () => ({
    joined: FormUtils.joinAddress('東京都千代田区', '', 'ビル3F'),
    display: [
      FormUtils.displayAddress({ addressPrefectureCity: '大阪府', addressStreet: '1-2', address: '旧住所' }),
      FormUtils.displayAddress({ address: '旧住所' }),
      FormUtils.displayAddress(null),
    ],
    legacy: FormUtils.siteAddressFields({ address: '横浜市中区1-1' }),
    current: FormUtils.siteAddressFields({ postalCode: '100', address: '横浜市中区1-1' }),
    equipmentOrder: [
      FormUtils.nextEquipmentSortOrder([], 'transformer'),
      FormUtils.nextEquipmentSortOrder([{ equipmentType: 'transformer', sortOrder: 0 }], 'receiving_panel'),
      FormUtils.nextEquipmentSortOrder(
        [0, 1, 4]
          .map((sortOrder) => ({ equipmentType: 'transformer', sortOrder }))
          .concat([
            { equipmentType: 'transformer', sortOrder: '9' },
            { equipmentType: 'transformer' },
            { equipmentType: 'control_panel', sortOrder: 7 },
          ]),
        'transformer',
      ),
    ],
  }));
  assert.equal(result.joined, '東京都千代田区 ビル3F');
  assert.deepEqual(result.display, ['大阪府 1-2', '旧住所', '']);
  assert.deepEqual(result.legacy, { postalCode: '', addressPrefectureCity: '横浜市中区1-1', addressStreet: '', addressBuilding: '' });
  assert.deepEqual(result.current, { postalCode: '100', addressPrefectureCity: '', addressStreet: '', addressBuilding: '' });
  assert.deepEqual(result.equipmentOrder, [0, 0, 5]);
});
