/*
 * A section of the section editor: the high-voltage receiving panel.
 * Registers its factory in `InspectionSections`; the frame (section-frame.js, started by inspection-section.js) calls
 * it with its services and opens what it returns.
 */
(function (global) {
  'use strict';

  const U = global.InspectionUtils;

  function create(frame) {
    const { byId, readNumber, showNumber } = frame;

    const hvPanelSection = (() => {
      const VOLTAGES = [
        ['rS', 'hv-voltage-rs'],
        ['sT', 'hv-voltage-st'],
        ['tR', 'hv-voltage-tr'],
      ];
      const PHASES = [
        ['r', 'hv-current-r'],
        ['s', 'hv-current-s'],
        ['t', 'hv-current-t'],
      ];

      function controls() {
        return Array.from(byId('hv-panel-fields').querySelectorAll('input'));
      }

      function applyLock() {
        const locked = byId('hv-not-applicable').checked;
        controls().forEach((control) => {
          control.disabled = locked;
        });
      }

      function read() {
        const data = { notApplicable: byId('hv-not-applicable').checked, voltage: {}, current: {} };
        for (const [key, id] of VOLTAGES) data.voltage[key] = readNumber(byId(id));
        for (const [key, id] of PHASES) data.current[key] = { value: readNumber(byId(id)), below: byId(id + '-below').checked };
        data.power = readNumber(byId('hv-power'));
        data.powerFactor = readNumber(byId('hv-power-factor'));
        return data;
      }

      function fill(stored) {
        const data = U.normalizeHvPanel(stored);
        byId('hv-not-applicable').checked = data.notApplicable;
        for (const [key, id] of VOLTAGES) showNumber(byId(id), data.voltage[key]);
        for (const [key, id] of PHASES) {
          showNumber(byId(id), data.current[key].value);
          byId(id + '-below').checked = data.current[key].below;
        }
        showNumber(byId('hv-power'), data.power);
        showNumber(byId('hv-power-factor'), data.powerFactor);
        applyLock();
      }

      function bind() {
        byId('hv-not-applicable').addEventListener('change', applyLock);
      }

      return { formId: 'hv-panel-form', errorId: 'hv-panel-form-error', cancelId: 'hv-panel-cancel-btn', bind, fill, read };
    })();

    return hvPanelSection;
  }

  global.InspectionSections = Object.assign(global.InspectionSections || {}, { 'hv-panel': create });
})(window);
