/*
 * Where the local user's records live in the store: the user's document, its companies,
 * a company's sites, and a site's equipment and monthly inspection records.
 * Extends `FormUtils`.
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

  Object.assign(global.FormUtils, {
    userDocRef,
    companiesCollection,
    sitesCollection,
    equipmentsCollection,
    monthlyInspectionsCollection,
  });
})(window);
