/*
 * A section of the section editor: the transformers of the site's ledger, one panel of readings each.
 * Registers its factory in `InspectionSections`; the frame (section-frame.js, started by inspection-section.js) calls
 * it with its services and opens what it returns.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;

  function create(frame) {
    const { page, byId, isMap, readNumber, showNumber, scheduleAutosave, siteRef, leaveAfterAutosave, go } = frame;

    // One panel of readings per transformer of the ledger, built with DOM calls.
    const transformerPanels = (() => {
      function ratedLabel(ratedAmps) {
        return ratedAmps === null || ratedAmps === undefined || ratedAmps === '' ? '—A' : ratedAmps + 'A';
      }

      function detailParts(transformer) {
        const parts = [];
        if (transformer.phase) parts.push(transformer.phase);
        if (transformer.capacity !== null && transformer.capacity !== undefined && transformer.capacity !== '') {
          parts.push(transformer.capacity + transformer.capacityUnit);
        }
        return parts;
      }

      const displayName = (transformer) => transformer.name || '変圧器';
      const panelTitle = (transformer) => [displayName(transformer), ...detailParts(transformer)].join(' \u00B7 ');
      function tabLabel(transformer) {
        const details = detailParts(transformer);
        return displayName(transformer) + (details.length ? '\n' + details.join(' \u00B7 ') : '');
      }

      function node(tag, className, text) {
        const created = document.createElement(tag);
        if (className) created.className = className;
        if (text !== undefined) created.textContent = text;
        return created;
      }

      function numericInput(field) {
        const control = node('input', 'numeric-input');
        control.type = 'text';
        control.inputMode = 'decimal';
        control.autocomplete = 'off';
        control.dataset.field = field;
        return control;
      }

      // A labelled number field; without a visible label the name goes to assistive technology.
      function numericField(idSuffix, name, label, ariaLabel) {
        const group = node('div', 'form-group');
        const control = numericInput(name);
        control.id = 'transformer-' + idSuffix + '-' + name;
        if (label) {
          const caption = node('label', '', label);
          caption.htmlFor = control.id;
          group.appendChild(caption);
        } else {
          control.setAttribute('aria-label', ariaLabel);
        }
        group.appendChild(control);
        return group;
      }

      // One phase's current with its "以下" (at most) check box; the name of its conductor
      // is set by showConductors.
      function currentRow(transformer, phase, labelNode) {
        const control = numericInput('current-' + phase);
        control.id = 'transformer-' + transformer.id + '-current-' + phase;
        control.dataset.conductorName = phase;
        const box = node('input');
        box.type = 'checkbox';
        box.dataset.field = 'current-' + phase + '-below';
        // Rarely ticked: Enter passes it, Tab still reaches it.
        box.dataset.enterSkip = '';
        const below = node('label', 'checkbox-label');
        below.append(box, '以下');
        const row = node('div', 'current-field-row');
        row.append(labelNode, control, below);
        return row;
      }

      function wireSelector() {
        const select = node('select', 'current-field-label-select');
        select.dataset.field = 'current-s-wire';
        select.dataset.enterSkip = '';
        select.setAttribute('aria-label', 'S または N');
        for (const value of ['S', 'N']) {
          const option = node('option', '', value);
          option.value = value;
          select.appendChild(option);
        }
        return select;
      }

      const subheading = (text) => node('h3', 'form-subsection-title', text);

      function voltageRow(transformer) {
        const row = node('div', 'form-row');
        for (const key of ['rS', 'sT', 'tR']) {
          const group = numericField(transformer.id, 'voltage-' + key, key);
          group.querySelector('label').dataset.conductor = key;
          row.appendChild(group);
        }
        return row;
      }

      // The names of the conductors in the panel's labels, after its middle one: N for a
      // transformer of one phase (which has no selector), else the one chosen.
      function showConductors(panel) {
        const select = panel.querySelector('[data-field="current-s-wire"]');
        const labels = U.conductorLabels(select ? select.value : 'N');
        panel.querySelectorAll('[data-conductor]').forEach((label) => {
          label.textContent = labels[label.dataset.conductor];
        });
        panel
          .querySelectorAll('[data-conductor-name]')
          .forEach((input) => input.setAttribute('aria-label', '電流 ' + labels[input.dataset.conductorName]));
      }

      function loadRatioLine(transformer) {
        const ratio = node('div', 'transformer-load-ratio');
        ratio.dataset.field = 'load-ratio';
        const label = node('span', '', '負荷電流／定格電流（' + ratedLabel(transformer.ratedAmps) + '）\u3000→\u3000');
        label.dataset.field = 'load-ratio-label';
        const percent = node('span', 'transformer-load-percent', '—');
        percent.dataset.field = 'load-percent';
        ratio.append(label, percent);
        return ratio;
      }

      function temperatureAndLeakage(transformer) {
        const row = node('div', 'form-row');
        for (const [name, heading] of [
          ['temperature', '温度 (℃)'],
          ['ig', '漏れ電流 (mA)'],
        ]) {
          const column = node('div');
          column.append(subheading(heading), numericField(transformer.id, name, '', heading));
          row.appendChild(column);
        }
        return row;
      }

      function nextTransformerButton() {
        const next = node('button', 'btn btn-secondary btn-compact', '次の変圧器へ');
        next.type = 'button';
        next.dataset.action = 'next-transformer';
        next.dataset.enterStop = '';
        const wrap = node('div', 'transformer-next-wrap');
        wrap.appendChild(next);
        return wrap;
      }

      function buildPanel(transformer, isLast) {
        const panel = node('div', 'transformer-tab-panel');
        panel.id = 'transformer-panel-' + transformer.id;
        panel.setAttribute('role', 'tabpanel');
        panel.dataset.equipmentId = transformer.id;
        const conductor = (key) => {
          const label = node('span', 'current-field-label');
          label.dataset.conductor = key;
          return label;
        };
        const middle = U.isSinglePhase(transformer.phase) ? conductor('s') : wireSelector();
        panel.append(
          node('h2', 'transformer-panel-title', panelTitle(transformer)),
          subheading('電圧 (V)'),
          voltageRow(transformer),
          subheading('電流 (A)'),
          currentRow(transformer, 'r', conductor('r')),
          currentRow(transformer, 's', middle),
          currentRow(transformer, 't', conductor('t')),
          loadRatioLine(transformer),
          temperatureAndLeakage(transformer),
        );
        if (middle.tagName === 'SELECT') middle.addEventListener('change', () => showConductors(panel));
        if (!isLast) panel.appendChild(nextTransformerButton());
        showConductors(panel);
        return panel;
      }

      return { build: buildPanel, tabLabel, showConductors };
    })();

    // A transformer's readings: stored entry <-> its panel, and the load ratio shown in it.
    const transformerReadings = (() => {
      const PHASES = ['r', 's', 't'];
      const VOLTAGES = ['rS', 'sT', 'tR'];

      const emptyEntry = () => U.normalizeTransformerEntry(null);
      const normalize = U.normalizeTransformerEntry;

      const panelOf = (id) => byId('transformer-panel-' + id);
      const field = (panel, name) => panel.querySelector('[data-field="' + name + '"]');

      function read(id) {
        const panel = panelOf(id);
        const entry = emptyEntry();
        if (!panel) return entry;
        for (const key of VOLTAGES) entry.voltage[key] = readNumber(field(panel, 'voltage-' + key));
        for (const phase of PHASES) {
          entry.current[phase].value = readNumber(field(panel, 'current-' + phase));
          entry.current[phase].below = field(panel, 'current-' + phase + '-below').checked;
        }
        // A transformer of one phase has no selector: its middle conductor is the neutral.
        const wire = field(panel, 'current-s-wire');
        entry.current.s.wire = !wire || wire.value === 'N' ? 'N' : 'S';
        entry.temperature = readNumber(field(panel, 'temperature'));
        entry.ig = readNumber(field(panel, 'ig'));
        return entry;
      }

      function showLoadRatio(id, ratedAmps) {
        const panel = panelOf(id);
        if (!panel) return;
        const percent = U.calcTransformerLoadPercent(read(id).current, ratedAmps);
        field(panel, 'load-percent').textContent = percent === null ? '—' : percent + ' \uFF05';
      }

      function fill(id, stored, ratedAmps) {
        const panel = panelOf(id);
        if (!panel) return;
        const entry = normalize(stored);
        for (const key of VOLTAGES) showNumber(field(panel, 'voltage-' + key), entry.voltage[key]);
        for (const phase of PHASES) {
          showNumber(field(panel, 'current-' + phase), entry.current[phase].value);
          field(panel, 'current-' + phase + '-below').checked = entry.current[phase].below;
        }
        const wire = field(panel, 'current-s-wire');
        if (wire) wire.value = entry.current.s.wire === 'N' ? 'N' : 'S';
        transformerPanels.showConductors(panel);
        showNumber(field(panel, 'temperature'), entry.temperature);
        showNumber(field(panel, 'ig'), entry.ig);
        showLoadRatio(id, ratedAmps);
      }

      // The load ratio follows the currents as they are typed.
      function bindLoadRatio(panel, id, ratedAmps) {
        PHASES.forEach((phase) => {
          const control = field(panel, 'current-' + phase);
          control.addEventListener('input', () => showLoadRatio(id, ratedAmps));
          control.addEventListener('change', () => showLoadRatio(id, ratedAmps));
        });
      }

      return { emptyEntry, normalize, read, fill, bindLoadRatio, panelOf };
    })();

    const transformerSection = (() => {
      const state = { list: [], active: null, cache: {} };

      async function loadSiteTransformers() {
        const snapshot = await siteRef().collection('equipments').get();
        const list = snapshot.docs
          .filter((doc) => doc.data().equipmentType === 'transformer')
          .map((doc) => U.ledgerTransformer(doc.id, doc.data()));
        return U.sortTransformers(list);
      }

      const tabs = () => Array.from(byId('transformer-tabs').children);
      const ratedAmpsOf = (id) => (state.list.find((item) => item.id === id) || {}).ratedAmps;

      // Keeps what the visible panel holds, then shows the chosen transformer.
      function switchTab(id) {
        if (id !== state.active) {
          if (state.active !== null) state.cache[state.active] = transformerReadings.read(state.active);
          scheduleAutosave();
        }
        state.active = id;
        tabs().forEach((tab) => {
          const active = tab.dataset.transformerId === id;
          tab.classList.toggle('active', active);
          tab.setAttribute('aria-selected', active ? 'true' : 'false');
        });
        Array.from(byId('transformer-panels').children).forEach((panel) => {
          panel.classList.toggle('active', panel.dataset.equipmentId === id);
        });
        transformerReadings.fill(id, state.cache[id] || transformerReadings.emptyEntry(), ratedAmpsOf(id));
      }

      function showTransformer(id) {
        switchTab(id);
        const tab = tabs().find((item) => item.dataset.transformerId === id);
        if (tab && typeof tab.scrollIntoView === 'function') tab.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      }

      // The hands stay on the readings: the next transformer's first one takes the focus.
      function showNext() {
        const at = state.list.findIndex((item) => item.id === state.active);
        if (at < 0 || at + 1 >= state.list.length) return;
        const next = state.list[at + 1].id;
        showTransformer(next);
        F.focusFirstField(transformerReadings.panelOf(next));
      }

      function renderTab(transformer, index) {
        const tab = document.createElement('button');
        tab.type = 'button';
        tab.className = 'section-tab' + (index === 0 ? ' active' : '');
        tab.setAttribute('role', 'tab');
        tab.setAttribute('aria-selected', index === 0 ? 'true' : 'false');
        tab.dataset.transformerId = transformer.id;
        tab.textContent = transformerPanels.tabLabel(transformer);
        tab.addEventListener('click', () => switchTab(transformer.id));
        return tab;
      }

      function render() {
        const tabList = byId('transformer-tabs');
        const panels = byId('transformer-panels');
        tabList.textContent = '';
        panels.textContent = '';
        state.list.forEach((transformer, index) => {
          tabList.appendChild(renderTab(transformer, index));
          const panel = transformerPanels.build(transformer, index === state.list.length - 1);
          transformerReadings.bindLoadRatio(panel, transformer.id, transformer.ratedAmps);
          const next = panel.querySelector('[data-action="next-transformer"]');
          if (next) next.addEventListener('click', showNext);
          panels.appendChild(panel);
        });
      }

      function read() {
        if (state.list.length === 0) return false;
        if (state.active !== null) state.cache[state.active] = transformerReadings.read(state.active);
        const entries = {};
        for (const transformer of state.list) entries[transformer.id] = state.cache[transformer.id] || transformerReadings.emptyEntry();
        return { entries };
      }

      function ledgerUrl() {
        return F.versionedPageUrl(
          'equipment-ledger.html?companyId=' +
            F.encodeQueryValue(page.companyId) +
            '&siteId=' +
            F.encodeQueryValue(page.siteId) +
            '&type=transformer&returnTo=inspection&section=transformer' +
            '&month=' +
            F.encodeQueryValue(page.month),
        );
      }

      function bind() {
        state.active = null;
        const toLedger = () => leaveAfterAutosave(() => go(ledgerUrl()));
        byId('transformer-add-btn').addEventListener('click', toLedger);
        byId('transformer-add-empty-btn').addEventListener('click', toLedger);
        F.bindTabList(byId('transformer-tabs'));
      }

      async function fill(stored) {
        state.list = await loadSiteTransformers();
        const none = state.list.length === 0;
        byId('transformer-empty').hidden = !none;
        byId('transformer-content').hidden = none;
        byId('transformer-next-btn').hidden = none;
        const entries = isMap(stored) && isMap(stored.entries) ? stored.entries : {};
        state.cache = {};
        for (const transformer of state.list) {
          if (Object.prototype.hasOwnProperty.call(entries, transformer.id)) {
            state.cache[transformer.id] = transformerReadings.normalize(entries[transformer.id]);
          }
        }
        if (!none) render();
      }

      // The first switch schedules a save, which stores the section once even when nothing
      // is typed.
      function start() {
        if (state.list.length === 0) return;
        showTransformer(state.list.some((item) => item.id === page.equipmentId) ? page.equipmentId : state.list[0].id);
      }

      return { formId: 'transformer-form', errorId: 'transformer-form-error', cancelId: 'transformer-cancel-btn', bind, fill, read, start };
    })();

    return transformerSection;
  }

  global.InspectionSections = Object.assign(global.InspectionSections || {}, { transformer: create });
})(window);
