/*
 * The customers list: companies with their sites nested below, the search, collapsing,
 * reordering by drag and drop or arrow buttons, deletion, and the pick-a-company mode of
 * the add-site flow. Publishes `CustomersPage`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const controls = F.rowControls;
  const S = global.SiteSearch;

  const state = {
    db: null,
    userId: null,
    params: {},
    pick: false,
    companies: [],
    reorder: false,
    collapsed: new Set(),
    // The rendered rows: { node, company, shown, sites: [{ node, site, shown }] }.
    rows: [],
    search: null,
    // Reorder batches are applied in the order of the moves: each waits for the one before.
    orderSaves: Promise.resolve(),
  };
  const el = {};
  let deleteDialog = null;
  const byId = F.byId;

  const text = (value) => (value === null || value === undefined ? '' : String(value));

  function setStatus(message) {
    el.status.textContent = message;
    el.status.hidden = message === '';
  }

  // ---- Navigation -----------------------------------------------------------------------

  function withFlow(url) {
    let result = url;
    if (state.params.returnTo) result = U.appendQueryParam(result, 'returnTo', state.params.returnTo);
    if (state.params.month) result = U.appendQueryParam(result, 'month', state.params.month);
    return result;
  }

  // The forms opened from the list come back to it with its search; on the add-site flow
  // they go back to the monthly list instead, which this query is not for.
  function withSearch(url) {
    return state.pick ? url : U.withListFilter(url, state.search.params());
  }

  function go(url) {
    global.location.href = url;
  }

  const targets = {
    editCompany: (companyId) => F.versionedPageUrl(withSearch('company-form.html?id=' + F.encodeQueryValue(companyId))),
    addCompany: () => F.versionedPageUrl(state.pick ? withFlow('company-form.html?next=add-site') : withSearch('company-form.html')),
    addSite: (companyId) => F.versionedPageUrl(withSearch(withFlow('site-form.html?companyId=' + F.encodeQueryValue(companyId)))),
    editSite: (companyId, siteId) =>
      F.versionedPageUrl(
        withSearch(withFlow('site-form.html?companyId=' + F.encodeQueryValue(companyId) + '&siteId=' + F.encodeQueryValue(siteId))),
      ),
    ledger: (companyId, siteId) =>
      F.versionedPageUrl('equipment-ledger.html?companyId=' + F.encodeQueryValue(companyId) + '&siteId=' + F.encodeQueryValue(siteId)),
  };

  // ---- Loading ------------------------------------------------------------------------------

  function siteEntry(doc) {
    const data = doc.data();
    if (!F.isReadableRecord(data)) return { id: doc.id, unreadable: true, name: F.UNREADABLE_RECORD_LABEL, sortOrder: 0 };
    return {
      id: doc.id,
      name: text(data.name),
      address: text(data.address),
      addressPrefectureCity: text(data.addressPrefectureCity),
      addressStreet: text(data.addressStreet),
      addressBuilding: text(data.addressBuilding),
      contactName: text(data.contactName),
      contacts: Array.isArray(data.contacts) ? data.contacts : [],
      sortOrder: F.sortOrderValue(data.sortOrder),
      searchFields: S.siteFields(data),
    };
  }

  // A damaged company is listed with its sites, all without actions: the pages behind
  // them need the company.
  async function readCompanies() {
    const { companies, sitesOf } = await F.readCompaniesWithSites(state.db, state.userId);
    return companies.map((doc) => {
      const data = doc.data();
      const readable = F.isReadableRecord(data);
      return {
        id: doc.id,
        unreadable: !readable,
        name: readable ? text(data.name) : F.UNREADABLE_RECORD_LABEL,
        sortOrder: readable ? F.sortOrderValue(data.sortOrder) : 0,
        sites: (sitesOf.get(doc.ref.path) || []).map(siteEntry).map((site) => (readable ? site : { ...site, unreadable: true })),
      };
    });
  }

  function load() {
    setStatus('読み込み中…');
    return readCompanies().then(
      (companies) => {
        // For the office benchmarks: where the store's part ends and the rows' begins.
        performance.mark('list-read');
        state.companies = companies;
        setStatus('');
        render();
      },
      (error) => {
        console.error('顧客データの読み込みに失敗しました', error);
        setStatus('顧客データの読み込みに失敗しました。');
      },
    );
  }

  // ---- Rendering --------------------------------------------------------------------------------

  function renderSite(company, site, index) {
    const actions = document.createElement('div');
    actions.className = 'site-actions';
    if (!site.unreadable) {
      actions.append(
        controls.arrows(index, company.sites.length),
        ...controls.actions(
          [
            ['編集', 'edit-site', 'btn-secondary'],
            ['削除', 'delete-site', 'btn-danger', true],
            ['設備台帳編集', 'ledger-site', 'btn-success'],
          ],
          'desktop-actions',
        ),
      );
    }
    const contact = F.primaryContactName(site);
    return controls.nestedRow({
      data: { id: site.id, companyId: company.id, type: 'site' },
      draggable: state.reorder && !site.unreadable,
      name: site.name,
      meta: [F.displayAddress(site), contact ? '担当: ' + contact : ''].filter(Boolean).join(' / '),
      actions,
    });
  }

  function renderCompany(company, index) {
    const group = document.createElement('li');
    group.className = 'company-group';
    group.dataset.companyId = company.id;
    const collapsed = state.collapsed.has(company.id) && !state.reorder && !state.pick;

    const row = document.createElement('div');
    row.className = 'company-item';
    row.dataset.id = company.id;
    row.dataset.type = 'company';
    row.draggable = state.reorder && !company.unreadable;
    const collapse = controls.button(collapsed ? '▶' : '▼', 'collapse-btn', 'toggle-collapse', {
      'aria-expanded': collapsed ? 'false' : 'true',
      'aria-label': '事業場を表示切替',
    });
    const name = document.createElement('p');
    name.className = 'company-name';
    name.textContent = company.name;
    if (company.sites.length > 0) {
      const count = document.createElement('span');
      count.className = 'company-site-count';
      count.textContent = '（事業場 ' + company.sites.length + '件）';
      name.append(' ', count);
    }
    const actions = document.createElement('div');
    actions.className = 'company-actions';
    if (!company.unreadable) {
      actions.append(
        controls.arrows(index, state.companies.length),
        ...controls.actions(
          [
            ['編集', 'edit-company', 'btn-secondary'],
            ['削除', 'delete-company', 'btn-danger', true],
            ['事業場を追加', 'add-site', ''],
          ],
          'company-desktop-actions',
        ),
      );
    }
    row.append(collapse, controls.dragHandle(), name, actions);

    const panel = document.createElement('div');
    panel.className = 'company-sites-panel' + (collapsed ? ' collapsed' : '');
    const sites = document.createElement('ul');
    sites.className = 'nested-site-list';
    company.sites.forEach((site, siteIndex) => sites.appendChild(renderSite(company, site, siteIndex)));
    panel.appendChild(sites);
    if (!state.reorder && !company.unreadable) {
      panel.appendChild(controls.button(state.pick ? '＋ この設置者に事業場を追加' : '＋ 事業場を追加', 'add-site-inline', 'add-site'));
    }
    group.append(row, panel);
    return group;
  }

  // A company that cannot be built is shown as a damaged one (without actions), and never
  // keeps the companies after it from showing.
  function safeGroup(company, index) {
    try {
      return renderCompany(company, index);
    } catch (error) {
      console.error('設置者の行を表示できませんでした', company.id, error);
      const unreadable = { ...company, unreadable: true, sites: company.sites.map((site) => ({ ...site, unreadable: true })) };
      return renderCompany(unreadable, index);
    }
  }

  function render() {
    el.list.textContent = '';
    el.empty.textContent = '';
    el.empty.hidden = state.companies.length > 0;
    if (state.companies.length === 0) {
      const first = document.createElement('p');
      first.textContent = '登録された設置者（企業）はありません。';
      const second = document.createElement('p');
      second.textContent = state.pick ? '下部のボタンから新たな設置者を追加してください。' : '下部のボタンから追加してください。';
      el.empty.append(first, second);
    }
    state.rows = state.companies.map((company, index) => {
      const group = safeGroup(company, index);
      el.list.appendChild(group);
      return searchRow(company, group);
    });
    state.search.refresh();
  }

  // ---- Search ----------------------------------------------------------------------------------

  function searchRow(company, group) {
    const siteNodes = group.querySelectorAll('.site-item');
    return {
      node: group,
      company,
      shown: true,
      sites: company.sites.map((site, index) => ({ node: siteNodes[index], site, shown: true })),
    };
  }

  // A company shows with the sites that match, or with all of them when its own name does.
  function applySearch(words) {
    const changes = [];
    let shown = 0;
    let total = 0;
    let groups = 0;
    for (const row of state.rows) {
      const { company } = row;
      const companyMatches = S.rowMatches(company, () => [company.name], words);
      let sitesShown = 0;
      const siteChanges = row.sites.map((entry) => {
        const { site } = entry;
        entry.shown = companyMatches || S.rowMatches(site, () => [company.name, ...(site.searchFields || [site.name])], words);
        if (entry.shown) sitesShown += 1;
        return [entry.node, !entry.shown];
      });
      row.shown = companyMatches || sitesShown > 0;
      changes.push([row.node, !row.shown], ...siteChanges);
      if (row.shown) groups += 1;
      shown += sitesShown;
      total += row.sites.length;
    }
    el.reorderHint.hidden = !(words.length > 0 && state.reorder);
    return { changes, shown, total, companies: { shown: groups, total: state.rows.length }, nothingShown: groups === 0 };
  }

  // Enter in the search opens the first shown site's form, as its 編集 does.
  function openFirstMatch() {
    for (const row of state.rows) {
      const first = row.shown ? row.sites.find((entry) => entry.shown && !entry.site.unreadable) : null;
      if (first) {
        runAction('edit-site', first.node);
        return;
      }
    }
  }

  // ---- Reordering ------------------------------------------------------------------------------

  function saveOrder(kind, list, refs) {
    setStatus('並び順を保存しています…');
    list.forEach((entry, index) => {
      entry.sortOrder = index;
    });
    state.orderSaves = state.orderSaves
      .then(() => F.saveOrder(state.db, refs))
      .then(
        () => {
          if (el.status.textContent === '並び順を保存しています…') setStatus('');
        },
        (error) => {
          console.error('並び順の保存に失敗しました', error);
          return load().then(() =>
            setStatus(kind === 'company' ? '企業の並び順の保存に失敗しました。' : '事業場の並び順の保存に失敗しました。'),
          );
        },
      );
    return state.orderSaves;
  }

  function moveCompany(from, to) {
    if (to < 0 || to >= state.companies.length || to === from) return;
    state.companies = F.moveEntry(state.companies, from, to);
    render();
    const companies = F.companiesCollection(state.db, state.userId);
    const readable = state.companies.filter((company) => !company.unreadable);
    saveOrder(
      'company',
      readable,
      readable.map((company) => companies.doc(company.id)),
    );
  }

  function moveSite(companyId, from, to) {
    const company = state.companies.find((entry) => entry.id === companyId);
    if (!company || to < 0 || to >= company.sites.length || to === from) return;
    company.sites = F.moveEntry(company.sites, from, to);
    render();
    const sites = F.sitesCollection(state.db, state.userId, companyId);
    const readable = company.sites.filter((site) => !site.unreadable);
    saveOrder(
      'site',
      readable,
      readable.map((site) => sites.doc(site.id)),
    );
  }

  function toggleReorder() {
    state.reorder = !state.reorder;
    document.body.classList.toggle('reorder-mode', state.reorder);
    document.body.classList.toggle('normal-mode', !state.reorder);
    el.reorderToggle.textContent = state.reorder ? '完了' : '並び替え';
    el.addCompany.classList.toggle('hidden', state.reorder);
    closeMenus();
    render();
  }

  function companyIndex(id) {
    return state.companies.findIndex((company) => company.id === id);
  }

  function siteIndex(companyId, siteId) {
    const company = state.companies.find((entry) => entry.id === companyId);
    return company ? company.sites.findIndex((site) => site.id === siteId) : -1;
  }

  // While a search hides rows, a move among the shown ones would land ambiguously among
  // the hidden ones: no drag starts and the arrows are hidden (app.css).
  function bindDragAndDrop() {
    el.list.addEventListener('dragstart', (event) => {
      if (state.search.isActive()) event.preventDefault();
    });
    controls.bindRowDragging(el.list, {
      rowSelector: '.company-item, .site-item',
      isActive: () => state.reorder && !state.search.isActive(),
      onDrop: (dragged, target) => {
        if (dragged.type === 'company' && target.type === 'company' && target.id !== dragged.id) {
          moveCompany(companyIndex(dragged.id), companyIndex(target.id));
        } else if (
          dragged.type === 'site' &&
          target.type === 'site' &&
          target.id !== dragged.id &&
          target.companyId === dragged.companyId
        ) {
          moveSite(dragged.companyId, siteIndex(dragged.companyId, dragged.id), siteIndex(dragged.companyId, target.id));
        }
      },
    });
  }

  // ---- Menus and actions -----------------------------------------------------------------------

  function closeMenus() {
    controls.closeMenus();
  }

  function runAction(action, row) {
    const companyId = row.dataset.type === 'company' ? row.dataset.id : row.dataset.companyId;
    const siteId = row.dataset.type === 'site' ? row.dataset.id : null;
    const company = state.companies.find((entry) => entry.id === companyId);
    switch (action) {
      case 'toggle-collapse':
        if (state.collapsed.has(companyId)) state.collapsed.delete(companyId);
        else state.collapsed.add(companyId);
        render();
        break;
      case 'up':
      case 'down': {
        if (state.search.isActive()) break;
        const delta = action === 'up' ? -1 : 1;
        if (siteId) {
          const from = siteIndex(companyId, siteId);
          moveSite(companyId, from, from + delta);
        } else {
          const from = companyIndex(companyId);
          moveCompany(from, from + delta);
        }
        break;
      }
      case 'edit-company':
        go(targets.editCompany(companyId));
        break;
      case 'add-site':
        go(targets.addSite(companyId));
        break;
      case 'edit-site':
        go(targets.editSite(companyId, siteId));
        break;
      case 'ledger-site':
        go(targets.ledger(companyId, siteId));
        break;
      case 'delete-company':
        deleteDialog.open({ kind: 'company', companyId }, company.name, companyDeleteWarning(company.sites.length));
        break;
      case 'delete-site': {
        const site = company.sites.find((entry) => entry.id === siteId);
        deleteDialog.open(
          { kind: 'site', companyId, siteId },
          site.name,
          'この事業場に紐づく設備台帳・年次点検の記録と点検の写真もすべて削除されます。操作は取り消せません。',
        );
        break;
      }
      default:
        break;
    }
  }

  function onListClick(event) {
    const control = event.target instanceof Element ? event.target.closest('[data-action]') : null;
    if (!control || !el.list.contains(control) || control.disabled) return;
    const action = control.dataset.action;
    if (action === 'menu') {
      event.stopPropagation();
      controls.toggleMenu(control);
      return;
    }
    closeMenus();
    const row = control.closest('.site-item') || control.closest('.company-group').querySelector('.company-item');
    runAction(action, row);
  }

  // ---- Deletion ------------------------------------------------------------------------------------

  function companyDeleteWarning(siteCount) {
    return siteCount > 0 ? '配下の事業場 ' + siteCount + ' 件もすべて削除されます。操作は取り消せません。' : '操作は取り消せません。';
  }

  // A site goes with its equipment and photos; a company with its sites, their equipment and photos.
  function removeEntry(target) {
    const sites = F.sitesCollection(state.db, state.userId, target.companyId);
    if (target.kind === 'site') return F.deleteSite(state.db, sites.doc(target.siteId));
    const company = state.companies.find((entry) => entry.id === target.companyId);
    return F.deleteCompany(
      state.db,
      F.companiesCollection(state.db, state.userId).doc(target.companyId),
      (company ? company.sites : []).map((site) => sites.doc(site.id)),
    );
  }

  function bind() {
    state.params = F.getQueryParams();
    state.pick = state.params.pickSiteCompany === '1';
    el.status = byId('status-msg');
    el.empty = byId('empty-state');
    el.list = byId('company-list');
    el.reorderToggle = byId('reorder-toggle');
    el.addCompany = byId('add-company-btn');
    el.reorderHint = byId('reorder-search-hint');
    state.search = S.bindField({ apply: applySearch, openFirst: openFirstMatch });

    document.body.classList.add('normal-mode');
    el.list.addEventListener('click', onListClick);
    bindDragAndDrop();
    document.addEventListener('click', closeMenus);
    el.reorderToggle.addEventListener('click', toggleReorder);
    el.addCompany.addEventListener('click', () => go(targets.addCompany()));
    deleteDialog = controls.bindDeleteDialog({ remove: removeEntry, afterDelete: load });

    if (state.pick) {
      document.body.classList.add('pick-site-company-mode');
      byId('pick-site-company-hint').hidden = false;
      el.reorderToggle.hidden = true;
      el.addCompany.textContent = '＋ 新たな設置者（企業）を追加';
      if (state.params.returnTo === 'monthly-inspection') byId('back-link').href = U.listUrl(state.params.month || undefined);
    }
  }

  // Called by the page's start script with the services it opened.
  function init(auth, db) {
    F.startPage({ page: state, services: { auth, db }, bind, load, errorMessage: '顧客データの読み込みに失敗しました' });
  }

  global.CustomersPage = { init };
})(window);
