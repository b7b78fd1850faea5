/*
 * The section editor: one section of one site's inspection month. The frame (section
 * bar, status line, autosave, the ways of leaving) is shared; each section plugs in its
 * form with a reader (form -> stored data) and a filler (stored data -> form).
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const AUTOSAVE_DELAY_MS = 600;
  const START_FAILED_MESSAGE = '点検項目を開けませんでした。しばらくしてから再度お試しください。';
  const FORM_IDS = ['datetime-form', 'meter-reading-form', 'hv-panel-form', 'transformer-form', 'points-form', 'notes-form'];

  const params = F.getQueryParams();
  const page = {
    companyId: params.companyId || null,
    siteId: params.siteId || null,
    month: params.month || U.getMonthKey(),
    sectionId: params.section || '',
    returnTo: params.returnTo || '',
    equipmentId: params.equipmentId || '',
    // The input a review finding's link asks for (its element id); the first field else.
    field: params.field || '',
    db: null,
    userId: null,
    activeErrorId: null,
    section: null,
    autosave: null,
    form: null,
    // The corrections of a completed month's visit (SectionCorrections), else null.
    corrections: null,
  };

  const byId = F.byId;
  const readNumber = (input) => F.readNumericInputValue(input ? input.value : null);
  const showNumber = (input, value) => {
    if (input) input.value = F.formatNumericInputValue(value);
  };
  const isMap = F.isMap;

  // ---- Store access ------------------------------------------------------------------

  function recordRef(monthKey) {
    return F.monthlyInspectionsCollection(page.db, page.userId, page.companyId, page.siteId).doc(monthKey || page.month);
  }

  function readRecord(monthKey) {
    return recordRef(monthKey)
      .get()
      .then((snapshot) => (snapshot.exists ? snapshot.data() : null));
  }

  // The record of the month before, for the copy and load buttons; null (after saying why)
  // when there is none or it cannot be read.
  async function readPreviousMonth() {
    const previousMonth = U.getPreviousMonthKey(page.month);
    const title = U.formatMonthTitle(previousMonth);
    let record;
    try {
      record = await readRecord(previousMonth);
    } catch (error) {
      console.error('前月の記録の読み込みに失敗しました', error);
      return null;
    }
    if (!record) {
      await global.AppDialog.alert(title + ' の月次データは見つかりませんでした。');
      return null;
    }
    return { title, record };
  }

  // What a record stores for this page's section, under the key the vocabulary names.
  function storedSection(record) {
    return record && isMap(record.sections) ? record.sections[U.SECTION_STORAGE_KEYS[page.sectionId]] : undefined;
  }

  function siteRef() {
    return F.sitesCollection(page.db, page.userId, page.companyId).doc(page.siteId);
  }

  // ---- Status line and errors -------------------------------------------------------------

  function setAutosaveStatus(state) {
    const line = byId('autosave-status');
    const texts = { saving: '保存中…', saved: '保存済み', error: '保存に失敗しました' };
    line.textContent = texts[state] || '';
    line.hidden = !texts[state];
    line.classList.toggle('is-error', state === 'error');
  }

  function showError(message) {
    const element = page.activeErrorId ? byId(page.activeErrorId) : null;
    if (element) F.showFormError(element, message);
  }

  // ---- Autosave and leaving ---------------------------------------------------------------
  // One engine per page (FormUtils.createAutosave), made when the section's form opens;
  // the section's reader builds what is stored.

  // A section keeping documents of its own besides its data (the notes' photos) writes
  // them with the same save, through its `persist`.
  // A completed month's change waits for its reason; without one nothing is written.
  async function saveSection() {
    const corrections = page.corrections;
    if (corrections && !(await corrections.ensureReason())) return false;
    const data = page.section.read();
    if (data === false) return false;
    // The corrections are those of the form as read, whatever is typed while it is written.
    const view = corrections ? corrections.view() : null;
    return Promise.all([
      U.saveSectionData(
        page.db,
        page.userId,
        page.companyId,
        page.siteId,
        page.month,
        page.sectionId,
        data,
        corrections ? (stored) => corrections.fieldsFor(stored, view) : null,
      ),
      page.section.persist ? page.section.persist() : null,
    ]).catch((error) => {
      console.error('保存に失敗しました', error);
      throw error;
    });
  }

  // A change made by a control or a tab switch: saved after the usual pause.
  function scheduleAutosave() {
    if (page.autosave) page.autosave.schedule();
  }

  // Changes made by script count as user input for autosave and the unsaved-input guard.
  function dispatchInput(form) {
    form.dispatchEvent(new Event('input', { bubbles: true }));
  }

  function leaveAfterAutosave(navigate) {
    if (!page.autosave) return Promise.resolve(navigate());
    return page.autosave.leave(navigate);
  }

  function go(url) {
    global.location.href = url;
  }

  // The list's search and status filter pass through, for the menu's way back to the list.
  function menuUrl() {
    return U.withListFilter(U.menuUrl(page.companyId, page.siteId, page.month), params);
  }

  function goBack() {
    const target = U.resolveReturnUrl(params, page.companyId, page.siteId, page.month, menuUrl());
    return leaveAfterAutosave(() => go(target));
  }

  function sectionNavUrl(targetId) {
    const url = U.withListFilter(U.sectionUrl(page.companyId, page.siteId, page.month, targetId), params);
    return U.returnsToReport(page.returnTo) ? U.appendQueryParam(url, 'returnTo', page.returnTo) : url;
  }

  function submitButtons(form) {
    return Array.from(form.querySelectorAll('button[type="submit"]'));
  }

  function finishSave(target) {
    page.autosave.guard.markClean();
    if (U.returnsToReport(page.returnTo)) {
      go(U.resolveReturnUrl(params, page.companyId, page.siteId, page.month, menuUrl()));
      return;
    }
    const next = U.getNextSectionId(page.sectionId);
    go(target === 'next' && next ? sectionNavUrl(next) : menuUrl());
  }

  function handleSectionNavigateSubmit(event) {
    event.preventDefault();
    const form = event.currentTarget;
    showError('');
    const submitter = event.submitter;
    const target = submitter && submitter.dataset.saveNavigate ? submitter.dataset.saveNavigate : 'menu';
    const buttons = submitButtons(form);
    buttons.forEach((button) => {
      button.disabled = true;
    });
    page.autosave.flush().then(
      () => finishSave(target),
      (error) => {
        console.error('保存に失敗しました', error);
        showError(F.SAVE_FAILED_MESSAGE);
        buttons.forEach((button) => {
          button.disabled = false;
        });
      },
    );
  }

  // ---- The frame around a section's form ------------------------------------------------------

  function hideAllSections() {
    byId('section-placeholder').hidden = true;
    FORM_IDS.forEach((id) => {
      byId(id).hidden = true;
    });
  }

  // A change a section writes at once (the notes' photos) waits for a completed month's
  // reason of correction: false when the user keeps the record as it was.
  function confirmCorrection() {
    return page.corrections ? page.corrections.askNow() : Promise.resolve(true);
  }

  // What a section's factory gets from the frame.
  const frameServices = {
    page,
    byId,
    isMap,
    readNumber,
    showNumber,
    dispatchInput,
    scheduleAutosave,
    readPreviousMonth,
    storedSection,
    siteRef,
    leaveAfterAutosave,
    go,
    confirmCorrection,
  };

  // The button Ctrl+Enter stands for: the section's 次へ, or its last way on where it has none.
  function primarySubmit(form) {
    const shown = submitButtons(form).filter((button) => !button.hidden);
    return shown.find((button) => button.dataset.saveNavigate === 'next') || shown[shown.length - 1] || null;
  }

  function submitPrimary(form) {
    const button = primarySubmit(form);
    if (button && !button.disabled) form.requestSubmit(button);
  }

  // Opens a section, described as data: its form, error line and cancel button, and its
  // own functions: `bind` (its controls), `fill` (stored data -> form),
  // `read` (form -> stored data, or false for nothing to store), an optional `start` and
  // an optional `persist` (writes what the section keeps outside its data).
  // The form shows, and takes input, only once it holds the stored data (`record`, the
  // month's record as read at the start) and the month is marked (`marking`): an early
  // leave can never overwrite stored data with an empty form, and nothing is typed into a
  // month the store refused.
  async function openSection(create, record, marking) {
    hideAllSections();
    const section = create(frameServices);
    const form = byId(section.formId);
    page.form = form;
    page.section = section;
    page.activeErrorId = section.errorId;
    page.autosave = F.createAutosave({
      form,
      delayMs: AUTOSAVE_DELAY_MS,
      save: saveSection,
      setStatus: setAutosaveStatus,
      saveUntouched: true,
    });
    byId(section.cancelId).addEventListener('click', goBack);
    form.addEventListener('submit', handleSectionNavigateSubmit);
    F.bindEnterNavigation(form, { onCtrlEnter: () => submitPrimary(form) });
    F.bindBlankDates(form);
    section.bind(form);
    await Promise.all([marking, section.fill(storedSection(record))]);
    page.corrections = global.SectionCorrections.start({
      form,
      record,
      section,
      sectionId: page.sectionId,
      refill: async () => {
        await section.fill(storedSection(record));
        if (section.start) section.start();
      },
    });
    form.hidden = false;
    page.autosave.enable();
    if (section.start) section.start();
    if (!F.focusNamedField(form, page.field)) F.focusFirstField(form);
  }

  // A start that failed (the store refused the record or the month's mark) leaves no form
  // to type into.
  function showStartFailure() {
    hideAllSections();
    const line = byId('page-error');
    line.textContent = START_FAILED_MESSAGE;
    line.hidden = false;
  }

  function renderSectionNav(record) {
    const nav = byId('inspection-section-nav');
    if (!U.isInputSection(page.sectionId)) {
      nav.hidden = true;
      return;
    }
    const inner = byId('inspection-section-nav-inner');
    const sections = record && isMap(record.sections) ? record.sections : {};
    inner.textContent = '';
    for (const id of U.SECTION_ORDER) {
      const link = document.createElement('a');
      link.className = 'inspection-section-nav-item';
      link.href = sectionNavUrl(id);
      link.append(U.getSectionShortLabel(id));
      const badge = document.createElement('span');
      badge.className = 'inspection-section-nav-badge';
      badge.textContent = '済';
      link.appendChild(badge);
      if (id === page.sectionId) {
        link.classList.add('active');
        link.setAttribute('aria-current', 'page');
      }
      if (U.isSectionSaved(sections, id)) link.classList.add('saved');
      link.addEventListener('click', (event) => {
        event.preventDefault();
        if (id !== page.sectionId) leaveAfterAutosave(() => go(sectionNavUrl(id)));
      });
      inner.appendChild(link);
    }
    nav.hidden = false;
    F.bindArrowFocus(inner, '.inspection-section-nav-item');
    // A narrow window scrolls the bar sideways: bring the current section to its middle.
    const active = inner.querySelector('.active');
    if (active) {
      const offset = active.getBoundingClientRect().left - inner.getBoundingClientRect().left;
      inner.scrollLeft += offset - (inner.clientWidth - active.offsetWidth) / 2;
    }
  }

  function updateSaveNextLabels() {
    const next = U.getNextSectionId(page.sectionId);
    document.querySelectorAll('button[data-save-navigate="next"]').forEach((button) => {
      button.textContent = next ? '次へ（' + U.getSectionShortLabel(next) + '）' : 'メニューへ';
      button.title = (next ? '保存して次の項目へ' : '保存してメニューへ') + '（Ctrl+Enter）';
    });
    const finalMenu = byId('notes-form').querySelector('[data-save-navigate="menu"]');
    finalMenu.title = '保存してメニューへ（Ctrl+Enter）';
  }

  // ---- Start-up --------------------------------------------------------------------------------------------

  async function load() {
    const title = Object.prototype.hasOwnProperty.call(U.SECTIONS, page.sectionId) ? U.SECTIONS[page.sectionId] : null;
    if (!title || !page.companyId || !page.siteId) {
      go(U.listUrl(page.month));
      return;
    }
    // A month that is no month key names no record: the list opens, nothing is written.
    if (!U.isMonthKey(page.month)) {
      go(U.listUrl());
      return;
    }
    // The site and the month's record are read together (the past records have no bar and
    // read their own months).
    // The editor names the site for a missing company as well.
    const [context, record] = await Promise.all([
      F.loadSiteContext(page.db, page.userId, page.companyId, page.siteId).catch(
        F.onMissingRecord(() => {
          global.AppDialog.alert('事業場が見つかりません。').then(goBack);
        }),
      ),
      U.isInputSection(page.sectionId) ? readRecord() : null,
    ]);
    if (!context) return;
    // Marking the month touches its status only, so the form may fill in the meantime.
    const marking = U.markInProgress(page.db, page.userId, page.companyId, page.siteId, page.month);
    const companyName = context.company.name || '';
    const siteName = context.site.name || '';
    byId('page-title').textContent = title;
    F.setPageTitle(title);
    byId('context-label').textContent = U.formatMonthTitle(page.month) + ' / ' + companyName + ' ' + siteName;
    renderSectionNav(record);
    updateSaveNextLabels();
    const createSection = global.InspectionSections[page.sectionId];
    if (createSection) {
      await openSection(createSection, record, marking);
      return;
    }
    await marking;
    if (page.sectionId === 'history') {
      hideAllSections();
      const { db, userId, companyId, siteId, month } = page;
      await global.PastRecordsView.open({
        db,
        userId,
        companyId,
        siteId,
        month,
        site: context.site,
        container: byId('past-records'),
        onBack: goBack,
      });
    } else {
      hideAllSections();
      byId('section-placeholder').hidden = false;
    }
  }

  function bind() {
    byId('back-link').addEventListener('click', (event) => {
      event.preventDefault();
      goBack();
    });
    if (page.sectionId === 'history') global.PastRecordsView.prepare();
  }

  F.startPage({ page, bind, load, errorMessage: '点検項目の読み込みに失敗しました', onError: showStartFailure });
})(window);
