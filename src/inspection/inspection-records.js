/*
 * The writers of the monthly inspection record: input begins, a section is stored, the
 * planned date is set or cleared, the inspection is completed. The status only moves
 * forward: nothing writes "not_started" over an existing record and nothing leaves
 * "completed". Extends `InspectionUtils`.
 */
(function (global) {
  'use strict';

  const { own, isBlank, isMap } = global.InspectionUtils.helpers;
  const { STATUS, SECTION_STORAGE_KEYS } = global.InspectionUtils;

  function serverTimestamp() {
    return global.firebase.firestore.FieldValue.serverTimestamp();
  }

  function recordRef(db, userId, companyId, siteId, monthKey) {
    return global.StorePaths.monthlyInspectionsCollection(db, userId, companyId, siteId).doc(monthKey);
  }

  // Input begins: an absent record is created "in_progress"; "not_started" becomes
  // "in_progress"; any other status stays.
  function markInProgress(db, userId, companyId, siteId, monthKey) {
    return Promise.resolve().then(() => {
      const ref = recordRef(db, userId, companyId, siteId, monthKey);
      return ref.get().then((snapshot) => {
        const stored = snapshot.exists ? snapshot.data() : null;
        if (stored && stored.status === STATUS.COMPLETED) return undefined;
        const fields = { month: monthKey, status: STATUS.IN_PROGRESS, updatedAt: serverTimestamp() };
        if (!stored) return ref.set({ ...fields, createdAt: serverTimestamp() });
        if (stored.status === STATUS.NOT_STARTED) return ref.update(fields);
        return undefined;
      });
    });
  }

  // Stores one section's data as a whole under its storage key, keeping the other sections.
  // `moreFields(stored)` gives fields of the record to write with it (a correction's).
  function saveSectionData(db, userId, companyId, siteId, monthKey, sectionId, data, moreFields = null) {
    return Promise.resolve().then(() => {
      const storageKey = SECTION_STORAGE_KEYS[sectionId];
      if (!own(SECTION_STORAGE_KEYS, sectionId)) throw new Error('保存できない区分です: ' + sectionId);
      const ref = recordRef(db, userId, companyId, siteId, monthKey);
      return ref.get().then((snapshot) => {
        if (!snapshot.exists) {
          return ref.set({
            month: monthKey,
            sections: { [storageKey]: data },
            status: STATUS.IN_PROGRESS,
            createdAt: serverTimestamp(),
            updatedAt: serverTimestamp(),
          });
        }
        const stored = snapshot.data();
        const sections = isMap(stored.sections) ? { ...stored.sections } : {};
        sections[storageKey] = data;
        const fields = { month: monthKey, sections, updatedAt: serverTimestamp() };
        if (stored.status !== STATUS.COMPLETED) fields.status = STATUS.IN_PROGRESS;
        return ref.update(moreFields ? { ...moreFields(stored), ...fields } : fields);
      });
    });
  }

  // The planned date of the monthly list: "" clears it. No record and no date: no write.
  function saveScheduledDate(db, userId, companyId, siteId, monthKey, isoDate) {
    return Promise.resolve().then(() => {
      const ref = recordRef(db, userId, companyId, siteId, monthKey);
      const date = isBlank(isoDate) ? '' : String(isoDate);
      return ref.get().then((snapshot) => {
        if (!snapshot.exists) {
          if (!date) return undefined;
          return ref.set({
            month: monthKey,
            updatedAt: serverTimestamp(),
            scheduledDate: date,
            status: STATUS.NOT_STARTED,
            createdAt: serverTimestamp(),
          });
        }
        return ref.update({
          month: monthKey,
          updatedAt: serverTimestamp(),
          scheduledDate: date || global.firebase.firestore.FieldValue.delete(),
        });
      });
    });
  }

  function markCompleted(db, userId, companyId, siteId, monthKey) {
    return Promise.resolve().then(() => {
      const ref = recordRef(db, userId, companyId, siteId, monthKey);
      return ref.get().then((snapshot) => {
        const fields = {
          month: monthKey,
          status: STATUS.COMPLETED,
          completedAt: serverTimestamp(),
          updatedAt: serverTimestamp(),
        };
        return snapshot.exists ? ref.update(fields) : ref.set({ ...fields, createdAt: serverTimestamp() });
      });
    });
  }

  Object.assign(global.InspectionUtils, {
    markInProgress,
    saveSectionData,
    saveScheduledDate,
    markCompleted,
  });
})(window);
