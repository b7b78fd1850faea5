/*
 * The frame of a section editor: the section bar, the status line, the autosave, Enter
 * and Ctrl+Enter, the unsaved-input guard and the ways of leaving, around the form of one
 * section. A kind of record (a site's month, a site's year) says where its record is
 * read and written, which sections it has and where its pages are; each section plugs in
 * its form with a reader (form -> stored data) and a filler (stored data -> form).
 * Publishes `SectionFrame`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const AUTOSAVE_DELAY_MS = 600;
  const START_FAILED_MESSAGE = '点検項目を開けませんでした。しばらくしてから再度お試しください。';

  const byId = F.byId;
  const readNumber = (input) => F.readNumericInputValue(input ? input.value : null);
  const showNumber = (input, value) => {
    if (input) input.value = F.formatNumericInputValue(value);
  };

  // Starts the editor page of a kind of record. `describe(page, params)` answers the kind:
  //   formIds, sections (section id -> factory), title(id) (null for no section),
  //   order (the input sections in order), shortLabel(id), isSaved(record, id),
  //   readRecord(), storedSection(record), save(data), mark() (the record marked in progress),
  //   menuUrl(), sectionUrl(id), returnUrl(), returnsToReport, invalidUrl(hasTitle) (where a page
  //   without a known section, a site or a valid key goes, else null), contextLabel(context), lastFormId,
  //   and optionally services (more for the sections), bind(), openOther(context),
  //   beforeSave() (false holds the save back) and opened({ form, record, section, refill }).
  function start(describe) {
    const params = F.getQueryParams();
    const page = {
      companyId: params.companyId || null,
      siteId: params.siteId || null,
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
    };
    const kind = describe(page, params);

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
    // A kind may hold a save back (`beforeSave` answering false): nothing is written then.
    async function saveSection() {
      if (kind.beforeSave && !(await kind.beforeSave())) return false;
      const data = page.section.read();
      if (data === false) return false;
      return Promise.all([kind.save(data), page.section.persist ? page.section.persist() : null]).catch((error) => {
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

    function goBack() {
      const target = kind.returnUrl();
      return leaveAfterAutosave(() => go(target));
    }

    function nextSectionId() {
      const at = kind.order.indexOf(page.sectionId);
      return at >= 0 && at + 1 < kind.order.length ? kind.order[at + 1] : null;
    }

    function submitButtons(form) {
      return Array.from(form.querySelectorAll('button[type="submit"]'));
    }

    function finishSave(target) {
      page.autosave.guard.markClean();
      if (kind.returnsToReport) {
        go(kind.returnUrl());
        return;
      }
      const next = nextSectionId();
      go(target === 'next' && next ? kind.sectionUrl(next) : kind.menuUrl());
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
      kind.formIds.forEach((id) => {
        byId(id).hidden = true;
      });
    }

    // What a section's factory gets from the frame.
    const frameServices = {
      page,
      byId,
      isMap: F.isMap,
      readNumber,
      showNumber,
      dispatchInput,
      scheduleAutosave,
      storedSection: kind.storedSection,
      leaveAfterAutosave,
      go,
      ...(kind.services || {}),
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
    // record as read at the start) and the record is marked (`marking`): an early leave
    // can never overwrite stored data with an empty form, and nothing is typed into a
    // record the store refused.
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
      await Promise.all([marking, section.fill(kind.storedSection(record), record)]);
      if (kind.opened) {
        kind.opened({
          form,
          record,
          section,
          refill: async () => {
            await section.fill(kind.storedSection(record), record);
            if (section.start) section.start();
          },
        });
      }
      form.hidden = false;
      page.autosave.enable();
      if (section.start) section.start();
      if (!F.focusNamedField(form, page.field)) F.focusFirstField(form);
    }

    // A start that failed (the store refused the record or its mark) leaves no form to
    // type into.
    function showStartFailure() {
      hideAllSections();
      const line = byId('page-error');
      line.textContent = START_FAILED_MESSAGE;
      line.hidden = false;
    }

    function renderSectionNav(record) {
      const nav = byId('inspection-section-nav');
      if (!kind.order.includes(page.sectionId)) {
        nav.hidden = true;
        return;
      }
      const inner = byId('inspection-section-nav-inner');
      inner.textContent = '';
      for (const id of kind.order) {
        const link = document.createElement('a');
        link.className = 'inspection-section-nav-item';
        link.href = kind.sectionUrl(id);
        link.append(kind.shortLabel(id));
        const badge = document.createElement('span');
        badge.className = 'inspection-section-nav-badge';
        badge.textContent = '済';
        link.appendChild(badge);
        if (id === page.sectionId) {
          link.classList.add('active');
          link.setAttribute('aria-current', 'page');
        }
        if (kind.isSaved(record, id)) link.classList.add('saved');
        link.addEventListener('click', (event) => {
          event.preventDefault();
          if (id !== page.sectionId) leaveAfterAutosave(() => go(kind.sectionUrl(id)));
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
      const next = nextSectionId();
      document.querySelectorAll('button[data-save-navigate="next"]').forEach((button) => {
        button.textContent = next ? '次へ（' + kind.shortLabel(next) + '）' : 'メニューへ';
        button.title = (next ? '保存して次の項目へ' : '保存してメニューへ') + '（Ctrl+Enter）';
      });
      const finalMenu = byId(kind.lastFormId).querySelector('[data-save-navigate="menu"]');
      finalMenu.title = '保存してメニューへ（Ctrl+Enter）';
    }

    // ---- Start-up --------------------------------------------------------------------------------------------

    async function load() {
      const title = kind.title(page.sectionId);
      const away = kind.invalidUrl(Boolean(title));
      if (away) {
        go(away);
        return;
      }
      // The site and the record are read together; the editor names the site for a
      // missing company as well.
      const [context, record] = await Promise.all([
        F.loadSiteContext(page.db, page.userId, page.companyId, page.siteId).catch(
          F.onMissingRecord(() => {
            global.AppDialog.alert('事業場が見つかりません。').then(goBack);
          }),
        ),
        kind.order.includes(page.sectionId) ? kind.readRecord() : null,
      ]);
      if (!context) return;
      // Marking the record touches its status only, so the form may fill in the meantime.
      const marking = kind.mark();
      byId('page-title').textContent = title;
      F.setPageTitle(title);
      byId('context-label').textContent = kind.contextLabel(context);
      renderSectionNav(record);
      updateSaveNextLabels();
      const createSection = kind.sections[page.sectionId];
      if (createSection) {
        await openSection(createSection, record, marking);
        return;
      }
      await marking;
      hideAllSections();
      if (kind.openOther && (await kind.openOther(context, goBack))) return;
      byId('section-placeholder').hidden = false;
    }

    function bind() {
      byId('back-link').addEventListener('click', (event) => {
        event.preventDefault();
        goBack();
      });
      if (kind.bind) kind.bind();
    }

    F.startPage({ page, bind, load, errorMessage: '点検項目の読み込みに失敗しました', onError: showStartFailure });
    return page;
  }

  global.SectionFrame = Object.freeze({ start });
})(window);
