/*
 * Helpers every data page shares: the page start-up, query parameters, the store's
 * collection references, the unsaved-input guard, versioned page addresses, numeric
 * inputs, the record rules of companies, sites and equipment (the site lookup, ordering,
 * deletion, contacts, addresses) and the row controls of the reorderable lists.
 * Publishes `FormUtils`.
 */
(function (global) {
  'use strict';

  const LEAVE_MESSAGE = '入力内容が保存されていません。破棄して戻りますか？';
  const POSTAL_CODE_DIGITS = 7;

  // A malformed escape ("%", "%E3%81", "%zz") is kept as typed: the page then meets an
  // unknown value and says so, instead of failing as it starts.
  function decodeQueryText(text) {
    try {
      return decodeURIComponent(text);
    } catch (error) {
      return text;
    }
  }

  // Ids in an address ("id", "companyId", "siteId", …) name one document of their
  // collection: a "/" in one stays text of the id, so that it never reaches another
  // kind of document, and the page reports the id as not found.
  const isIdParam = (name) => name === 'id' || name.endsWith('Id');

  function getQueryParams() {
    const params = Object.create(null);
    const query = global.location.search.replace(/^\?/, '');
    if (!query) return params;
    for (const part of query.split('&')) {
      const pieces = part.split('=');
      const name = decodeQueryText(pieces[0]);
      const value = decodeQueryText(pieces.length > 1 ? pieces[1] : '');
      params[name] = isIdParam(name) ? value.replaceAll('/', '%2F') : value;
    }
    return params;
  }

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

  // The offline edition has no address search: this always fails, with a message
  // that tells the user what to do instead.
  function lookupPostalCode(postalCode) {
    const digits = String(postalCode === undefined || postalCode === null ? '' : postalCode).replace(/\D/g, '');
    const message = digits.length !== POSTAL_CODE_DIGITS
      ? '郵便番号は7桁で入力してください。'
      : '体験版では住所の自動検索はできません。住所を手入力してください。';
    return Promise.reject(new Error(message));
  }

  // The address search button beside a postal code: held while the search runs, its
  // failure told in the form's error line.
  function bindAddressLookup(button, postalCodeInput, showError) {
    button.addEventListener('click', () => {
      showError('');
      button.disabled = true;
      lookupPostalCode(postalCodeInput.value.trim())
        .catch((error) => showError(error && error.message ? error.message : '住所の検索に失敗しました。'))
        .finally(() => { button.disabled = false; });
    });
  }

  // The guards of the page's forms, asked when the program closes its window.
  const closeGuards = [];
  let closeQuestion = null;

  // Tracks unsaved input of a form. An autosaving form passes `autosave`: its `flush()`
  // writes pending input, and `questionAfterFailure` is asked when that write failed.
  function bindDirtyFormWarning(form, autosave = null) {
    let dirty = false;
    // Once the user has agreed to discard, the page's own navigation must not ask again.
    let leaveConfirmed = false;
    const markDirty = () => {
      dirty = true;
      leaveConfirmed = false;
    };
    if (form) {
      form.addEventListener('input', markDirty);
      form.addEventListener('change', markDirty);
    }
    global.addEventListener('beforeunload', (event) => {
      if (!dirty || leaveConfirmed) return;
      event.preventDefault();
      event.returnValue = '';
    });
    const guard = {
      isDirty: () => dirty,
      markClean() {
        dirty = false;
      },
      confirmLeave() {
        if (!dirty) return true;
        leaveConfirmed = global.confirm(LEAVE_MESSAGE);
        return leaveConfirmed;
      },
      // Before the window closes: writes what the autosave holds, then answers the
      // question to ask before the remaining input is lost, or null.
      async questionBeforeClose() {
        if (!dirty || leaveConfirmed) return null;
        if (autosave) {
          try {
            await autosave.flush();
          } catch (error) {
            return autosave.questionAfterFailure;
          }
        }
        return dirty ? LEAVE_MESSAGE : null;
      },
    };
    closeGuards.push(guard);
    return guard;
  }

  const LEAVE_AFTER_FAILURE = '保存に失敗した可能性があります。このまま移動しますか？';

  // The autosave of a form. Input starts a countdown of `delayMs`, after which `save`
  // runs; saves run one at a time and each reads the form when it starts, so the last
  // input always wins. `save` resolves false when it saved nothing (the page says why);
  // when it fails the status shows "error" and the input stays unsaved. The form counts
  // as saved only when no input arrived during its save, and "saved" shows only when no
  // newer countdown is pending. Leaving writes first and, after a failure, asks before
  // the input is discarded; so does closing the window (through the engine's guard).
  function createAutosave({ form, delayMs, save, setStatus }) {
    let enabled = false;
    let timer = null;
    let queue = Promise.resolve();
    let inputCount = 0;

    const runSave = () => {
      const inputAtStart = inputCount;
      return Promise.resolve().then(save).then((saved) => {
        if (saved === false) return;
        if (timer === null) setStatus('saved');
        if (inputCount === inputAtStart) autosave.guard.markClean();
      }, (error) => {
        setStatus('error');
        throw error;
      });
    };
    const enqueue = () => {
      const run = queue.then(runSave);
      queue = run.catch(() => {});
      return run;
    };

    const autosave = {
      guard: null,
      // From now on input is saved: the form shows the stored data.
      enable() {
        enabled = true;
        autosave.guard.markClean();
      },
      // A change of the user's, typed or made by a control for them.
      input() {
        inputCount += 1;
        autosave.schedule();
      },
      schedule() {
        if (!enabled) return;
        clearTimeout(timer);
        setStatus('saving');
        timer = setTimeout(() => {
          timer = null;
          enqueue().catch(() => {});
        }, delayMs);
      },
      flush() {
        if (!enabled) return Promise.resolve();
        clearTimeout(timer);
        timer = null;
        return enqueue();
      },
      leave(navigate) {
        const go = () => {
          autosave.guard.markClean();
          navigate();
        };
        return autosave.flush().then(go, () => {
          if (global.confirm(LEAVE_AFTER_FAILURE)) go();
        });
      },
    };
    autosave.guard = bindDirtyFormWarning(form, { flush: autosave.flush, questionAfterFailure: LEAVE_AFTER_FAILURE });
    form.addEventListener('input', autosave.input);
    form.addEventListener('change', autosave.input);
    return autosave;
  }

  // Called by the program before it closes the window: writes pending input and answers
  // whether input would still be lost, in which case `confirmClose` asks the user.
  async function prepareToClose() {
    const questions = await Promise.all(closeGuards.map((guard) => guard.questionBeforeClose()));
    closeQuestion = questions.find((question) => question !== null) || null;
    return closeQuestion !== null;
  }

  // Whether the window may close: the user's answer to the question found by `prepareToClose`.
  function confirmClose() {
    return closeQuestion === null || global.confirm(closeQuestion);
  }

  function versionedPageUrl(path) {
    const version = global.APP_VERSION;
    if (!version) return path;
    const text = String(path);
    const hashAt = text.indexOf('#');
    const base = hashAt >= 0 ? text.slice(0, hashAt) : text;
    const fragment = hashAt >= 0 ? text.slice(hashAt) : '';
    if (/[?&]v=/.test(base)) return text;
    return base + (base.includes('?') ? '&' : '?') + 'v=' + encodeURIComponent(version) + fragment;
  }

  function readNumericInputValue(raw) {
    if (raw === null || raw === undefined) return null;
    const text = String(raw).trim();
    if (text === '') return null;
    return Number.isFinite(Number(text)) ? text : null;
  }

  function numericInputToNumber(value) {
    if (typeof value === 'number') return Number.isFinite(value) ? value : null;
    if (typeof value !== 'string' || value.trim() === '') return null;
    const number = Number(value);
    return Number.isFinite(number) ? number : null;
  }

  function formatNumericInputValue(value) {
    if (value === null || value === undefined || value === '') return '';
    return String(value);
  }

  // Waits for the local user and hands over its id; without a user the start page opens.
  function whenSignedIn(auth, onUser) {
    auth.onAuthStateChanged((user) => {
      if (!user) {
        global.location.href = versionedPageUrl('index.html');
        return;
      }
      onUser(user.uid);
    });
  }

  const PAGE_SERVICES = { useFirestore: true, useAnalytics: true };

  // The start of a data page, so that each page only names what it wires and loads. Once
  // the document has been parsed, `bind()` wires what needs no data; it returns false when
  // the page cannot open at all (it has told the user), and then nothing more happens.
  // Then the store opens with `options`, unless the page's start script hands over the
  // `services` it opened; the page's state object `page` gets `db` now and `userId` when
  // the local user is known, and then `load({ db, auth, userId })` runs. A failed load is
  // logged under the page's `errorMessage`; `onError(error)` may show it on the page too.
  function startPage({ page = {}, bind = null, load, errorMessage, options = PAGE_SERVICES, services = null, onError = null }) {
    const start = () => {
      if (bind && bind() === false) return;
      const { auth, db } = services || global.SorelAuth.initialize(options);
      page.db = db;
      whenSignedIn(auth, (userId) => {
        page.userId = userId;
        // A load that throws at once is reported like one that rejects later.
        new Promise((resolve) => resolve(load({ db, auth, userId }))).catch((error) => {
          console.error(errorMessage, error);
          if (onError) onError(error);
        });
      });
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
  }

  // The back link and the cancel button of a form page: when the form holds unsaved
  // input they ask first (the guard's question), then `leave` runs.
  function bindLeaveControls(guard, leave, controls) {
    for (const control of controls) {
      control.addEventListener('click', (event) => {
        event.preventDefault();
        if (guard.confirmLeave()) leave();
      });
    }
  }

  // A form saved by its submit button: unsaved input is guarded, the back link and the
  // cancel button ask before `leave` runs, and `save` gets the submit event.
  function bindSubmitForm(form, { leave, save, controls = ['back-link', 'cancel-btn'] }) {
    const guard = bindDirtyFormWarning(form);
    bindLeaveControls(guard, leave, controls.map((id) => document.getElementById(id)));
    form.addEventListener('submit', save);
    return guard;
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

  // Shows a message in a form's error line, or hides the line for an empty message.
  function showFormError(line, message) {
    line.textContent = message || '';
    line.hidden = !message;
  }

  const SAVE_FAILED_MESSAGE = '保存に失敗しました。しばらくしてから再度お試しください。';

  // The one save of a form that leaves once saved: the button is held while `write`
  // runs; on success the form is clean and `leave` gets what `write` resolved to, on
  // failure the form stays with its input and the message.
  function saveAndLeave({ button, guard, write, leave, showError, failureLog }) {
    if (button.disabled) return Promise.resolve();
    button.disabled = true;
    return Promise.resolve().then(write).then((result) => {
      guard.markClean();
      leave(result);
    }, (error) => {
      console.error(failureLog, error);
      showError(SAVE_FAILED_MESSAGE);
    }).finally(() => { button.disabled = false; });
  }

  function requireAuthAndInit(auth, options) {
    return new Promise((resolve, reject) => {
      auth.onAuthStateChanged((user) => {
        if (!user) {
          global.location.href = versionedPageUrl('index.html');
          return;
        }
        const services = global.SorelAuth.initialize(options || { useFirestore: true, useAnalytics: true });
        const seeder = global.DemoSeed;
        Promise.resolve(seeder && typeof seeder.seedIfNeeded === 'function' ? seeder.seedIfNeeded() : undefined)
          .then(() => resolve({ user, db: services.db, auth: services.auth }), reject);
      });
    });
  }

  // ---- Record rules of companies, sites and equipment ----------------------------------

  // A stored map (a plain object), as opposed to null, an array or a scalar.
  function isMap(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function text(value) {
    return value === null || value === undefined ? '' : String(value);
  }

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
    const company = await companiesCollection(db, userId).doc(companyId).get();
    if (!company.exists || !isReadableRecord(company.data())) throw missingRecordError('company');
    if (siteId === null || siteId === undefined) return { company: company.data(), site: null };
    const site = await sitesCollection(db, userId, companyId).doc(siteId).get();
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
    const snapshot = await equipmentsCollection(db, userId, companyId, siteId).doc(equipmentId).get();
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

  // A stored sortOrder as a number: missing or not a number counts as 0.
  function sortOrderValue(value) {
    return typeof value === 'number' && Number.isFinite(value) ? value : 0;
  }

  // Entries (with a sortOrder field) in ascending order; ties keep their given order.
  function sortBySortOrder(entries) {
    return (Array.isArray(entries) ? entries.slice() : [])
      .sort((a, b) => sortOrderValue(a && a.sortOrder) - sortOrderValue(b && b.sortOrder));
  }

  // The sortOrder of a new company or site: one above the highest stored value, 0 when empty.
  function nextSortOrder(collectionRef) {
    return collectionRef.orderBy('sortOrder', 'desc').limit(1).get().then((snapshot) => (
      snapshot.empty ? 0 : sortOrderValue(snapshot.docs[0].data().sortOrder) + 1
    ));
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

  // Adds the deletion of a site and all its equipment to the batch (reading the equipment first).
  function addSiteDeletion(batch, siteRef) {
    return siteRef.collection('equipments').get().then((equipments) => {
      equipments.docs.forEach((equipment) => batch.delete(equipment.ref));
      batch.delete(siteRef);
    });
  }

  // Deletes a site with its equipment in one batch; its inspection records stay.
  function deleteSite(db, siteRef) {
    const batch = db.batch();
    return addSiteDeletion(batch, siteRef).then(() => batch.commit());
  }

  // Deletes a company with the given sites (in order) and their equipment in one batch.
  function deleteCompany(db, companyRef, siteRefs) {
    const batch = db.batch();
    return (siteRefs || []).reduce((chain, siteRef) => chain.then(() => addSiteDeletion(batch, siteRef)), Promise.resolve())
      .then(() => {
        batch.delete(companyRef);
        return batch.commit();
      });
  }

  // Contacts as stored: trimmed texts, nameless entries dropped, exactly one primary
  // (the first flagged one, else the first entry) when the list is not empty.
  function normalizeContacts(contacts) {
    const cleaned = (Array.isArray(contacts) ? contacts : [])
      .filter(isMap)
      .map((contact) => ({
        name: text(contact.name).trim(),
        title: text(contact.title).trim(),
        phone: text(contact.phone).trim(),
        isPrimary: contact.isPrimary === true,
      }))
      .filter((contact) => contact.name !== '');
    applyPrimaryRule(cleaned);
    return { contacts: cleaned, contactName: primaryName(cleaned) };
  }

  function applyPrimaryRule(contacts) {
    const primaryAt = contacts.findIndex((contact) => contact.isPrimary);
    contacts.forEach((contact, index) => { contact.isPrimary = index === (primaryAt >= 0 ? primaryAt : 0); });
    return contacts;
  }

  function primaryName(contacts) {
    const primary = contacts.find((contact) => contact.isPrimary && contact.name !== '');
    return primary ? primary.name : '';
  }

  // The contact list a stored site shows in its form; an older site with only a
  // contactName reads as one primary contact.
  function readSiteContacts(site) {
    const stored = isMap(site) && Array.isArray(site.contacts) ? site.contacts : [];
    if (stored.length > 0) {
      return applyPrimaryRule(stored.map((contact) => ({
        name: text(isMap(contact) ? contact.name : ''),
        title: text(isMap(contact) ? contact.title : ''),
        phone: text(isMap(contact) ? contact.phone : ''),
        isPrimary: Boolean(isMap(contact) && contact.isPrimary),
      })));
    }
    const legacyName = isMap(site) ? text(site.contactName) : '';
    return legacyName ? [{ name: legacyName, title: '', phone: '', isPrimary: true }] : [];
  }

  // The primary contact's name for lists, falling back to the older contactName field.
  function primaryContactName(site) {
    if (!isMap(site)) return '';
    const contacts = Array.isArray(site.contacts) ? site.contacts : [];
    const primary = contacts.find((contact) => isMap(contact) && contact.isPrimary && text(contact.name) !== '');
    return primary ? text(primary.name) : text(site.contactName);
  }

  function joinAddress(prefectureCity, street, building) {
    return [prefectureCity, street, building].map(text).filter((part) => part !== '').join(' ');
  }

  function displayAddress(site) {
    if (!isMap(site)) return '';
    return joinAddress(site.addressPrefectureCity, site.addressStreet, site.addressBuilding) || text(site.address);
  }

  // The address inputs of the site form: an older site with only `address` shows it in
  // the prefecture-and-municipality input.
  function siteAddressFields(site) {
    const source = isMap(site) ? site : {};
    const fields = {
      postalCode: text(source.postalCode),
      addressPrefectureCity: text(source.addressPrefectureCity),
      addressStreet: text(source.addressStreet),
      addressBuilding: text(source.addressBuilding),
    };
    if (Object.values(fields).every((value) => value === '') && text(source.address) !== '') {
      fields.addressPrefectureCity = text(source.address);
    }
    return fields;
  }

  const CONTRACT_KEYS = [
    'powerCompanyConfirmedDay',
    'multiplier',
    'contractPower',
    'contractEquipmentPowerKw',
    'contractPowerConfirmedYear',
    'contractPowerConfirmedMonth',
  ];

  // Whether a site holds its own contract values (else the form fills them from the
  // older energy meter spec).
  function hasContractData(site) {
    return isMap(site) && CONTRACT_KEYS.some((key) => site[key] !== null && site[key] !== undefined && site[key] !== '');
  }

  // ---- Controls of the reorderable lists (customers, equipment ledger) ---------------------

  function controlButton(label, className, action, attributes = {}) {
    const node = document.createElement('button');
    node.type = 'button';
    node.className = className;
    node.textContent = label;
    if (action) node.dataset.action = action;
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    return node;
  }

  const rowControls = {
    button: controlButton,
    dragHandle() {
      const handle = document.createElement('span');
      handle.className = 'drag-handle';
      handle.textContent = '≡';
      handle.title = 'ドラッグして並び替え';
      return handle;
    },
    // The up and down buttons of the row at `index` among `count` rows.
    arrows(index, count) {
      const box = document.createElement('div');
      box.className = 'reorder-btns';
      const up = controlButton('↑', '', 'up', { 'aria-label': '上へ移動' });
      const down = controlButton('↓', '', 'down', { 'aria-label': '下へ移動' });
      up.disabled = index === 0;
      down.disabled = index === count - 1;
      box.append(up, down);
      return box;
    },
    // The row's full-width buttons and the compact "⋮" menu with the same actions;
    // each action is [label, action, button style, danger].
    actions(actions, desktopClass) {
      const desktop = document.createElement('div');
      desktop.className = desktopClass;
      const menu = document.createElement('div');
      menu.className = 'action-menu mobile-action-menu';
      const dropdown = document.createElement('div');
      dropdown.className = 'action-menu-dropdown';
      for (const [label, action, style, danger] of actions) {
        desktop.appendChild(controlButton(label, 'btn btn-sm ' + style, action));
        dropdown.appendChild(controlButton(label, danger ? 'danger' : '', action));
      }
      menu.append(controlButton('⋮', 'icon-btn', 'menu', { 'aria-label': 'メニュー' }), dropdown);
      return [desktop, menu];
    },
    // A nested row (a site under its company, equipment under its type): prefix, drag
    // handle, name with its meta line when there is one, then the row's actions.
    nestedRow({ data, draggable, name, meta, actions }) {
      const item = document.createElement('li');
      item.className = 'site-item nested-site';
      Object.assign(item.dataset, data);
      item.draggable = draggable;
      const prefix = document.createElement('span');
      prefix.className = 'site-prefix';
      prefix.textContent = '＋';
      const body = document.createElement('div');
      body.className = 'site-item-body';
      const nameLine = document.createElement('p');
      nameLine.className = 'site-name';
      nameLine.textContent = name;
      body.appendChild(nameLine);
      if (meta) {
        const metaLine = document.createElement('p');
        metaLine.className = 'site-meta';
        metaLine.textContent = meta;
        body.appendChild(metaLine);
      }
      item.append(prefix, rowControls.dragHandle(), body, actions);
      return item;
    },
    // Drag and drop of the list's rows while `isActive()`: `onDrop(dragged, target)` gets
    // the data attributes of the dragged row and of the row it was dropped on. Only a drag
    // that started on one of the rows counts: selected text or a file from another program
    // dropped on a row changes nothing.
    bindRowDragging(list, { rowSelector, isActive, onDrop }) {
      const ROW_DRAG_TYPE = 'application/x-belmora-row';
      let dragged = null;
      const rowOf = (node) => (node instanceof Element ? node.closest(rowSelector) : null);
      const isRowDrag = (event) => dragged !== null && event.dataTransfer !== null
        && Array.from(event.dataTransfer.types).includes(ROW_DRAG_TYPE);
      // The drop redraws the list, so the dragged row may be gone before its drag ends:
      // the drag is forgotten at the drop as well as at the end.
      const forget = () => {
        list.querySelectorAll('.dragging').forEach((node) => node.classList.remove('dragging'));
        dragged = null;
      };
      list.addEventListener('dragstart', (event) => {
        const row = rowOf(event.target);
        if (!isActive() || !row) return;
        dragged = { ...row.dataset };
        row.classList.add('dragging');
        event.dataTransfer.effectAllowed = 'move';
        event.dataTransfer.setData(ROW_DRAG_TYPE, row.dataset.id);
        event.dataTransfer.setData('text/plain', row.dataset.id);
      });
      list.addEventListener('dragover', (event) => {
        if (!isActive() || !isRowDrag(event) || !rowOf(event.target)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'move';
      });
      list.addEventListener('drop', (event) => {
        const row = rowOf(event.target);
        const source = isRowDrag(event) ? dragged : null;
        forget();
        if (!isActive() || !source || !row) return;
        event.preventDefault();
        onDrop(source, { ...row.dataset });
      });
      list.addEventListener('dragend', forget);
    },
    closeMenus() {
      document.querySelectorAll('.action-menu-dropdown.open').forEach((menu) => menu.classList.remove('open'));
    },
    // "⋮" opens its own dropdown and closes the others; a second click closes it.
    toggleMenu(toggle) {
      const dropdown = toggle.parentElement.querySelector('.action-menu-dropdown');
      const wasOpen = dropdown.classList.contains('open');
      rowControls.closeMenus();
      if (!wasOpen) dropdown.classList.add('open');
    },
    // 「name」を削除しますか？ with the name in bold, as text.
    deleteQuestion(name) {
      const bold = document.createElement('b');
      bold.textContent = name;
      return ['「', bold, '」を削除しますか？'];
    },
    // The list's delete confirmation (#delete-modal). `open(target, name, warning)` asks
    // about the entry above the warning; 削除する runs `remove(target)` and keeps itself
    // disabled until that and `afterDelete()` have settled, so that one click deletes once.
    // A deletion that succeeded closes the dialog; one that failed is told and the dialog
    // stays open. キャンセル or a click beside the dialog closes it.
    bindDeleteDialog({ remove, afterDelete }) {
      const modal = document.getElementById('delete-modal');
      const confirmButton = document.getElementById('delete-confirm-btn');
      let target = null;
      const close = () => {
        modal.classList.remove('open');
        target = null;
      };
      confirmButton.addEventListener('click', () => {
        if (!target) return;
        confirmButton.disabled = true;
        new Promise((resolve) => resolve(remove(target))).then(() => {
          close();
          return afterDelete();
        }, (error) => {
          console.error('削除に失敗しました', error);
          global.alert('削除に失敗しました。しばらくしてから再度お試しください。');
        }).finally(() => { confirmButton.disabled = false; });
      });
      document.getElementById('delete-cancel-btn').addEventListener('click', close);
      modal.addEventListener('click', (event) => {
        if (event.target === modal) close();
      });
      return {
        open(entry, name, warning) {
          target = entry;
          document.getElementById('delete-message').replaceChildren(...rowControls.deleteQuestion(name));
          document.getElementById('delete-warning').textContent = warning;
          modal.classList.add('open');
        },
        close,
      };
    },
  };

  global.FormUtils = {
    getQueryParams,
    companiesCollection,
    sitesCollection,
    equipmentsCollection,
    monthlyInspectionsCollection,
    userDocRef,
    lookupPostalCode,
    bindAddressLookup,
    bindDirtyFormWarning,
    createAutosave,
    prepareToClose,
    confirmClose,
    versionedPageUrl,
    readNumericInputValue,
    numericInputToNumber,
    formatNumericInputValue,
    requireAuthAndInit,
    whenSignedIn,
    startPage,
    bindLeaveControls,
    bindSubmitForm,
    loadEquipmentPage,
    showFormError,
    saveAndLeave,
    SAVE_FAILED_MESSAGE,
    UNREADABLE_RECORD_LABEL,
    isMap,
    isReadableRecord,
    loadSiteContext,
    loadEquipmentContext,
    onMissingRecord,
    sortOrderValue,
    sortBySortOrder,
    nextSortOrder,
    nextEquipmentSortOrder,
    moveEntry,
    saveOrder,
    deleteSite,
    deleteCompany,
    normalizeContacts,
    readSiteContacts,
    primaryContactName,
    joinAddress,
    displayAddress,
    siteAddressFields,
    hasContractData,
    rowControls,
  };
})(window);
