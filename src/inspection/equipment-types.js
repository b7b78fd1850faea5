/*
 * The equipment type catalogue of a site's ledger. The energy meter is not part of it.
 * Publishes `EquipmentTypes`.
 */
(function (global) {
  'use strict';

  const list = Object.freeze([
    Object.freeze({ id: 'transformer', label: '変圧器', addLabel: '変圧器を追加', formPage: 'transformer-form.html' }),
    Object.freeze({ id: 'receiving_panel', label: '受電盤', addLabel: '受電盤を追加', formPage: 'equipment-form.html' }),
    Object.freeze({ id: 'distribution_panel', label: '配電盤', addLabel: '配電盤を追加', formPage: 'equipment-form.html' }),
    Object.freeze({ id: 'control_panel', label: '制御盤', addLabel: '制御盤を追加', formPage: 'equipment-form.html' }),
  ]);

  global.EquipmentTypes = {
    list,
    getById: (id) => list.find((type) => type.id === id) || null,
  };
})(window);
