/*
 * The record rules of companies, sites and equipment that several pages share: which
 * company, site and equipment a page opens (and what counts as missing), the order of
 * the lists, deletion with what belongs to a record, and whether a site holds its own
 * contract values. Extends `FormUtils`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const isMap = F.isMap;

  function serverTimestamp() {
    return global.firebase.firestore.FieldValue.serverTimestamp();
  }

  // A stored company or site whose data are not a map of fields (only outside damage
  // makes one): the lists show it under this label, without links, and never write to it.
  const UNREADABLE_RECORD_LABEL = '（読み込めない記録）';

  function isReadableRecord(data) {
    return isMap(data);
  }

  const MISSING_RECORD_MESSAGES = { company: '企業が見つかりません。', site: '事業場が見つかりません。' };

  function missingRecordError(kind, message = MISSING_RECORD_MESSAGES[kind]) {
    const error = new Error(message);
    error.missing = kind;
    return error;
  }

  // The company and site a page works on, as their stored data: { company, site }, with
  // site null when no siteId is given. A record that is absent or damaged (see
  // isReadableRecord) rejects with an Error whose message is the user's text and whose
  // `missing` says which ('company' or 'site'); a failing store rejects with its own
  // error. The site is read only when its company exists.
  async function loadSiteContext(db, userId, companyId, siteId) {
    const company = await F.companiesCollection(db, userId).doc(companyId).get();
    if (!company.exists || !isReadableRecord(company.data())) throw missingRecordError('company');
    if (siteId === null || siteId === undefined) return { company: company.data(), site: null };
    const site = await F.sitesCollection(db, userId, companyId).doc(siteId).get();
    if (!site.exists || !isReadableRecord(site.data())) throw missingRecordError('site');
    return { company: company.data(), site: site.data() };
  }

  // What an equipment form opens: loadSiteContext's { company, site } with `equipment`,
  // the data of the equipment `ids.equipmentId` (null when the address names none), which
  // must be of `ids.type`. Each refusal rejects like loadSiteContext, with the form's own
  // text: `texts.noSite` when the address names no company or site, `texts.missing` for
  // equipment that is absent or damaged, `texts.otherType` for equipment of another type.
  async function loadEquipmentContext(db, userId, { companyId, siteId, equipmentId, type }, texts) {
    if (!companyId || !siteId) throw missingRecordError('site', texts.noSite);
    const context = await loadSiteContext(db, userId, companyId, siteId);
    if (!equipmentId) return { ...context, equipment: null };
    const snapshot = await F.equipmentsCollection(db, userId, companyId, siteId).doc(equipmentId).get();
    const equipment = snapshot.exists ? snapshot.data() : null;
    if (!isMap(equipment)) throw missingRecordError('equipment', texts.missing);
    if (equipment.equipmentType !== type) throw missingRecordError('equipment', texts.otherType);
    return { ...context, equipment };
  }

  // A rejection handler for loadSiteContext and loadEquipmentContext: a missing record
  // calls `handle(message)` and yields null, so that the page tells the user its way; any
  // other failure passes on.
  function onMissingRecord(handle) {
    return (error) => {
      if (!error || !error.missing) throw error;
      handle(error.message);
      return null;
    };
  }

  // The context line of the equipment pages ("company / site"), once the site's company,
  // site and (when editing) the equipment are found; null after `fail` has been told why not.
  async function loadEquipmentPage(page, query, texts, fail) {
    const context = await loadEquipmentContext(page.db, page.userId, query, texts).catch(onMissingRecord(fail));
    if (context) {
      document.getElementById('context-label').textContent = (context.company.name || '') + ' / ' + (context.site.name || '');
    }
    return context;
  }

  // A stored sortOrder as a number: missing or not a number counts as 0.
  function sortOrderValue(value) {
    return typeof value === 'number' && Number.isFinite(value) ? value : 0;
  }

  // Entries (with a sortOrder field) in ascending order; ties keep their given order.
  function sortBySortOrder(entries) {
    return (Array.isArray(entries) ? entries.slice() : []).sort(
      (a, b) => sortOrderValue(a && a.sortOrder) - sortOrderValue(b && b.sortOrder),
    );
  }

  // The sortOrder of a new company or site: one above the highest stored value, 0 when empty.
  function nextSortOrder(collectionRef) {
    return collectionRef
      .orderBy('sortOrder', 'desc')
      .limit(1)
      .get()
      .then((snapshot) => (snapshot.empty ? 0 : sortOrderValue(snapshot.docs[0].data().sortOrder) + 1));
  }

  // The sortOrder of new equipment: each type counts its own numeric values only.
  function nextEquipmentSortOrder(equipments, equipmentType) {
    let highest = null;
    for (const equipment of Array.isArray(equipments) ? equipments : []) {
      if (!isMap(equipment) || equipment.equipmentType !== equipmentType) continue;
      if (typeof equipment.sortOrder !== 'number' || !Number.isFinite(equipment.sortOrder)) continue;
      if (highest === null || equipment.sortOrder > highest) highest = equipment.sortOrder;
    }
    return highest === null ? 0 : highest + 1;
  }

  // The list with one entry moved from one index to another (a new array).
  function moveEntry(entries, fromIndex, toIndex) {
    const moved = entries.slice();
    const [entry] = moved.splice(fromIndex, 1);
    moved.splice(toIndex, 0, entry);
    return moved;
  }

  // Rewrites the sortOrder of the documents to their positions 0, 1, 2, … in one batch.
  function saveOrder(db, refs) {
    const batch = db.batch();
    refs.forEach((ref, index) => batch.update(ref, { sortOrder: index, updatedAt: serverTimestamp() }));
    return batch.commit();
  }

  // The collections of a site's documents that go with it: its equipment and its annual
  // inspections. Its monthly inspection records stay, unreachable; their photos, large
  // and shown only with their site, go.
  const SITE_COLLECTIONS_DELETED = Object.freeze(['equipments', 'annualInspections']);

  // Adds the deletion of a site, the documents of its collections above and the photos of
  // its months to the batch (reading their paths first).
  async function addSiteDeletion(batch, siteRef) {
    const [months, ...owned] = await Promise.all([
      siteRef.collection('monthlyInspections').listDocuments(),
      ...SITE_COLLECTIONS_DELETED.map((name) => siteRef.collection(name).listDocuments()),
    ]);
    const photos = await Promise.all(months.map((month) => month.collection('photos').listDocuments()));
    owned.flat().forEach((ref) => batch.delete(ref));
    photos.flat().forEach((photo) => batch.delete(photo));
    batch.delete(siteRef);
  }

  // Deletes a site with its equipment, annual inspections and photos in one batch; its
  // monthly inspection records stay.
  function deleteSite(db, siteRef) {
    const batch = db.batch();
    return addSiteDeletion(batch, siteRef).then(() => batch.commit());
  }

  // Deletes a company with the given sites (in order), their equipment and photos in one batch.
  function deleteCompany(db, companyRef, siteRefs) {
    const batch = db.batch();
    return (siteRefs || [])
      .reduce((chain, siteRef) => chain.then(() => addSiteDeletion(batch, siteRef)), Promise.resolve())
      .then(() => {
        batch.delete(companyRef);
        return batch.commit();
      });
  }

  Object.assign(global.FormUtils, {
    UNREADABLE_RECORD_LABEL,
    isReadableRecord,
    loadSiteContext,
    loadEquipmentContext,
    onMissingRecord,
    loadEquipmentPage,
    sortOrderValue,
    sortBySortOrder,
    nextSortOrder,
    nextEquipmentSortOrder,
    moveEntry,
    saveOrder,
    deleteSite,
    deleteCompany,
  });
})(window);
