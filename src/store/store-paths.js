/*
 * Where the local user's records live in the store: the user's document, its companies,
 * a company's sites, a site's equipment, its monthly and annual inspection records, its
 * findings and insulation monitor alarms, and a month's photos; the documents of a
 * collection-group read sorted by their parent. Publishes `StorePaths`, loaded right
 * after the store: the inspection vocabulary and the form utilities both build on it.
 */
(function (global) {
  'use strict';

  function userDocRef(db, userId) {
    return db.collection('users').doc(userId);
  }

  function companiesCollection(db, userId) {
    return userDocRef(db, userId).collection('companies');
  }

  function sitesCollection(db, userId, companyId) {
    return companiesCollection(db, userId).doc(companyId).collection('sites');
  }

  function equipmentsCollection(db, userId, companyId, siteId) {
    return sitesCollection(db, userId, companyId).doc(siteId).collection('equipments');
  }

  function monthlyInspectionsCollection(db, userId, companyId, siteId) {
    return sitesCollection(db, userId, companyId).doc(siteId).collection('monthlyInspections');
  }

  // A site's annual inspections, one document a year (its id the four-digit year).
  function annualInspectionsCollection(db, userId, companyId, siteId) {
    return sitesCollection(db, userId, companyId).doc(siteId).collection('annualInspections');
  }

  // The photos of one site's month, each a document of its own so that only the pages
  // that show them ever read their images.
  function photosCollection(db, userId, companyId, siteId, monthKey) {
    return monthlyInspectionsCollection(db, userId, companyId, siteId).doc(monthKey).collection('photos');
  }

  // The findings (指摘事項) of a site, each followed over the months until it is repaired.
  function findingsCollection(db, userId, companyId, siteId) {
    return sitesCollection(db, userId, companyId).doc(siteId).collection('findings');
  }

  // The insulation monitor's alarms received at a site, one document each.
  function alarmsCollection(db, userId, companyId, siteId) {
    return sitesCollection(db, userId, companyId).doc(siteId).collection('alarms');
  }

  // The documents of a collection-group read by the path of the document holding their
  // collection (a company's sites by the company's path), each parent's in the order read.
  function groupByParent(snapshot) {
    const groups = new Map();
    for (const doc of snapshot.docs) {
      const parent = doc.ref.parent.parent.path;
      if (!groups.has(parent)) groups.set(parent, []);
      groups.get(parent).push(doc);
    }
    return groups;
  }

  // The companies in their order and every site by its company's path (see groupByParent):
  // two reads, whatever the office's size, since each read is a round trip to the web
  // view's storage.
  async function readCompaniesWithSites(db, userId) {
    const [companies, sites] = await Promise.all([
      companiesCollection(db, userId).orderBy('sortOrder').get(),
      db.collectionGroup('sites').orderBy('sortOrder').get(),
    ]);
    return { companies: companies.docs, sitesOf: groupByParent(sites) };
  }

  global.StorePaths = Object.freeze({
    userDocRef,
    companiesCollection,
    sitesCollection,
    equipmentsCollection,
    monthlyInspectionsCollection,
    annualInspectionsCollection,
    photosCollection,
    findingsCollection,
    alarmsCollection,
    groupByParent,
    readCompaniesWithSites,
  });
})(window);
