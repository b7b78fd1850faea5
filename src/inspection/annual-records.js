/*
 * The writers of the annual inspection record and the rows a new year starts with: last
 * year's circuits, earthings and relays with their settings (never their readings), or,
 * in a site's first year, its ledger's panels and transformers. The status only moves
 * forward, as the month's. Extends `InspectionUtils`; loaded after inspection-annual.js.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;
  const { isMap } = U.helpers;
  const { STATUS } = U;

  function serverTimestamp() {
    return global.firebase.firestore.FieldValue.serverTimestamp();
  }

  function recordRef(db, userId, companyId, siteId, year) {
    return global.StorePaths.annualInspectionsCollection(db, userId, companyId, siteId).doc(String(year));
  }

  function readAnnualRecord(db, userId, companyId, siteId, year) {
    return recordRef(db, userId, companyId, siteId, year)
      .get()
      .then((snapshot) => (snapshot.exists ? snapshot.data() : null));
  }

  // What stays from one year to the next in each table: names, classes, kinds and settings.
  const CARRIED_FIELDS = Object.freeze({
    lowVoltage: ['panel', 'circuit', 'voltageClass'],
    highVoltage: ['equipment', 'testVoltageV'],
    earthing: ['kind', 'place', 'faultCurrentA', 'disconnect', 'fastBreaker'],
    relays: ['kind', 'name', 'setCurrentA', 'setVoltageV', 'setLever'],
    other: ['group', 'label'],
  });

  const fieldOf = (key) => U.ANNUAL_SECTIONS.find((section) => section.key === key).field;

  // Last year's rows without their readings, marks and remarks; the ids stay, so that each
  // row finds last year's values.
  function carriedRows(previous) {
    const record = U.normalizeAnnualRecord(previous);
    const lists = {};
    for (const [key, fields] of Object.entries(CARRIED_FIELDS)) {
      lists[fieldOf(key)] = record[fieldOf(key)]
        .filter((row) => !row.damaged)
        .map((row) => {
          const kept = { id: row.id };
          for (const field of fields) kept[field] = row[field];
          return { ...U.newAnnualRow(key), ...kept };
        });
    }
    // Points of the catalogue last year's record lacks are added after its own.
    const kept = new Set(lists.otherChecks.map((row) => row.id));
    lists.otherChecks.push(...U.defaultOtherChecks().filter((row) => !kept.has(row.id)));
    return lists;
  }

  // A site's first year: a circuit row per distribution or control panel, a high-voltage
  // row per receiving panel and transformer, a B-type earthing per transformer.
  function ledgerRows(equipments) {
    const docs = (Array.isArray(equipments) ? equipments : []).filter((doc) => isMap(doc) && isMap(doc.data));
    const order = (doc) => (typeof doc.data.sortOrder === 'number' ? doc.data.sortOrder : 0);
    const ofType = (...types) => docs.filter((doc) => types.includes(doc.data.equipmentType)).sort((a, b) => order(a) - order(b));
    const name = (doc) => (typeof doc.data.name === 'string' ? doc.data.name : '');
    const transformers = ofType('transformer');
    return {
      lowVoltageInsulation: ofType('distribution_panel', 'control_panel').map((doc) => U.newAnnualRow('lowVoltage', { panel: name(doc) })),
      highVoltageInsulation: [...ofType('receiving_panel'), ...transformers].map((doc) =>
        U.newAnnualRow('highVoltage', { equipment: name(doc) }),
      ),
      earthing: transformers.map((doc) => U.newAnnualRow('earthing', { kind: 'B', place: name(doc) })),
      relays: [],
      otherChecks: U.defaultOtherChecks(),
    };
  }

  // The record a new year starts with, before anything is typed.
  function startAnnualRecord(year, previous, equipments) {
    const rows = isMap(previous) ? carriedRows(previous) : ledgerRows(equipments);
    return { year: String(year), outage: null, inspectionDate: null, attendee: '', notes: '', ...rows };
  }

  // Input begins: an absent record is created "in_progress" with the rows it starts with
  // (`start()` makes them, read only when needed); "not_started" becomes "in_progress"
  // and gets the starting rows of the tables it lacks; any other status stays. Answers
  // the record as stored afterwards.
  async function markAnnualInProgress(db, userId, companyId, siteId, year, start) {
    const ref = recordRef(db, userId, companyId, siteId, year);
    const snapshot = await ref.get();
    const stored = snapshot.exists ? snapshot.data() : null;
    if (stored && stored.status !== STATUS.NOT_STARTED && stored.status !== undefined) return stored;
    const fields = { year: String(year), status: STATUS.IN_PROGRESS, updatedAt: serverTimestamp() };
    const begun = await start();
    if (!stored) {
      const record = { ...begun, ...fields, createdAt: serverTimestamp() };
      await ref.set(record);
      return record;
    }
    for (const section of U.ANNUAL_SECTIONS) {
      if (Array.isArray(begun[section.field]) && stored[section.field] === undefined) fields[section.field] = begun[section.field];
    }
    await ref.update(fields);
    return { ...stored, ...fields };
  }

  // Stores one section's fields (a table's list, or the date, attendee and outage),
  // keeping the others; `savedSections` says which sections were saved, for the 済 of
  // the menu and the section bar (a new year's tables hold carried rows from the start).
  async function saveAnnualFields(db, userId, companyId, siteId, year, sectionKey, fields) {
    const ref = recordRef(db, userId, companyId, siteId, year);
    const snapshot = await ref.get();
    const stored = snapshot.exists ? snapshot.data() : {};
    const savedSections = { ...(isMap(stored.savedSections) ? stored.savedSections : {}), [sectionKey]: true };
    const common = { year: String(year), savedSections, updatedAt: serverTimestamp() };
    if (!snapshot.exists) {
      return ref.set({ ...fields, ...common, status: STATUS.IN_PROGRESS, createdAt: serverTimestamp() });
    }
    const update = { ...fields, ...common };
    if (snapshot.data().status !== STATUS.COMPLETED) update.status = STATUS.IN_PROGRESS;
    return ref.update(update);
  }

  async function markAnnualCompleted(db, userId, companyId, siteId, year) {
    const ref = recordRef(db, userId, companyId, siteId, year);
    const snapshot = await ref.get();
    const fields = { year: String(year), status: STATUS.COMPLETED, completedAt: serverTimestamp(), updatedAt: serverTimestamp() };
    return snapshot.exists ? ref.update(fields) : ref.set({ ...fields, createdAt: serverTimestamp() });
  }

  Object.assign(global.InspectionUtils, {
    readAnnualRecord,
    carriedAnnualRows: carriedRows,
    ledgerAnnualRows: ledgerRows,
    startAnnualRecord,
    markAnnualInProgress,
    saveAnnualFields,
    markAnnualCompleted,
  });
})(window);
