/*
 * A section of the section editor: the notes (記事) of the month.
 * Registers its factory in `InspectionSections`; the frame (section-frame.js, started by inspection-section.js) calls
 * it with its services and opens what it returns.
 */
(function (global) {
  'use strict';

  function create(frame) {
    const { page, byId, isMap, dispatchInput, scheduleAutosave, readPreviousMonth, storedSection } = frame;

    const notesSection = (() => {
      // The interview (NotesInterview) is stored beside the body.
      function read() {
        return { body: byId('notes-body').value, interview: global.NotesInterview.read(page.form) };
      }

      async function copyPrevious() {
        const previous = await readPreviousMonth();
        if (!previous) return;
        const { title, record } = previous;
        const stored = storedSection(record);
        const body = isMap(stored) && stored.body !== null && stored.body !== undefined ? String(stored.body) : '';
        if (body.trim() === '') {
          await global.AppDialog.alert(title + ' の記事データは登録されていません。');
          return;
        }
        const area = byId('notes-body');
        if (
          area.value.trim() !== '' &&
          !(await global.AppDialog.confirm('入力中の記事を前回の内容で置き換えます。よろしいですか？', {
            okLabel: '置き換える',
            danger: true,
          }))
        )
          return;
        area.value = body;
        dispatchInput(page.form);
        scheduleAutosave();
        await global.AppDialog.alert(title + ' の記事データをコピーしました。');
      }

      // The month's photos are documents of their own, kept by NotesPhotos; their captions
      // are written with the section's autosave.
      const photos = global.NotesPhotos.create(frame);

      // A finding of the month, written beside the notes that describe it; the month's
      // menu and report follow it from then on.
      async function addFinding() {
        const { db, userId, companyId, siteId, month } = page;
        const id = await global.FindingForm.open({ db, userId, companyId, siteId, month });
        if (!id) return;
        const count = (await global.Findings.readSite(db, userId, companyId, siteId)).filter(
          (finding) => finding.openedMonth === month,
        ).length;
        byId('notes-findings-status').textContent = '指摘事項を保存しました（この月 ' + count + '件）。';
      }

      function bind() {
        global.NotesInterview.build(byId('notes-interview'));
        byId('copy-prev-notes-btn').addEventListener('click', copyPrevious);
        byId('add-finding-btn').addEventListener('click', addFinding);
        photos.bind();
      }

      function fill(stored) {
        byId('notes-body').value = isMap(stored) && stored.body !== null && stored.body !== undefined ? String(stored.body) : '';
        global.NotesInterview.fill(page.form, isMap(stored) ? stored.interview : null);
        return photos.fill();
      }

      return {
        formId: 'notes-form',
        errorId: 'notes-form-error',
        cancelId: 'notes-cancel-btn',
        bind,
        fill,
        read,
        persist: photos.persist,
      };
    })();

    return notesSection;
  }

  global.InspectionSections = Object.assign(global.InspectionSections || {}, { notes: create });
})(window);
