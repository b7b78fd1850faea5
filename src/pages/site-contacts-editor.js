/*
 * The site form's contacts editor (担当者): one card a contact with its primary choice,
 * arrows and delete button, built with DOM calls and read back into entries. Publishes
 * `SiteContactsEditor` (bind, load, forSave, pruneEmptyContactCards).
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const byId = F.byId;

  // The contact cards, built with DOM calls from the entries in order.
  const contactCards = (() => {
    function field(label, name, value, type, placeholder, extra = {}) {
      const row = document.createElement('div');
      row.className = 'site-contact-field form-group';
      const caption = document.createElement('label');
      caption.textContent = label;
      const input = document.createElement('input');
      input.type = type;
      input.value = value;
      input.placeholder = placeholder;
      input.dataset.field = name;
      for (const [attribute, attributeValue] of Object.entries(extra)) input.setAttribute(attribute, attributeValue);
      caption.appendChild(input);
      row.appendChild(caption);
      return row;
    }

    function actionButton(label, action, className, extra = {}) {
      const node = document.createElement('button');
      node.type = 'button';
      node.className = className;
      node.textContent = label;
      node.dataset.action = action;
      for (const [attribute, value] of Object.entries(extra)) node.setAttribute(attribute, value);
      return node;
    }

    // The primary choice, the arrows (disabled at the ends of the list) and the delete button.
    function cardHeader(contact, index, count) {
      const primary = document.createElement('label');
      primary.className = 'site-contact-primary-label checkbox-label';
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'site-contact-primary';
      radio.dataset.field = 'primary';
      // The radios of all cards are one group, which Enter would visit as one stop in the
      // first card; Enter goes from field to field of the cards, the choice stays a click.
      radio.dataset.enterSkip = '';
      radio.checked = contact.isPrimary;
      primary.append(radio, '主担当');
      const up = actionButton('↑', 'contact-up', '', { 'aria-label': '上へ移動' });
      const down = actionButton('↓', 'contact-down', '', { 'aria-label': '下へ移動' });
      up.disabled = index === 0;
      down.disabled = index === count - 1;
      const arrows = document.createElement('div');
      arrows.className = 'reorder-btns';
      arrows.append(up, down);
      const actions = document.createElement('div');
      actions.className = 'site-contact-card-actions';
      actions.append(arrows, actionButton('削除', 'contact-remove', 'btn btn-danger btn-sm'));
      const header = document.createElement('div');
      header.className = 'site-contact-card-header';
      header.append(primary, actions);
      return header;
    }

    function card(contact, index, count) {
      const node = document.createElement('div');
      node.className = 'site-contact-card';
      node.dataset.index = String(index);
      node.append(
        cardHeader(contact, index, count),
        field('氏名：', 'name', contact.name, 'text', '例：山田 太郎', { autocomplete: 'name' }),
        field('役職：', 'title', contact.title, 'text', '例：施設課長'),
        field('携帯等：', 'phone', contact.phone, 'tel', '例：090-1234-5678', { inputmode: 'tel', autocomplete: 'tel' }),
      );
      return node;
    }

    function render(container, entries) {
      container.textContent = '';
      if (entries.length === 0) {
        const empty = document.createElement('p');
        empty.id = 'site-contacts-empty';
        empty.className = 'site-contacts-empty';
        empty.textContent = '担当者は登録されていません。';
        container.appendChild(empty);
        return;
      }
      entries.forEach((contact, index) => container.appendChild(card(contact, index, entries.length)));
    }

    return { render };
  })();

  // The contacts editor: the cards read back into entries, and the actions on them.
  const contacts = (() => {
    const list = () => byId('site-contacts-list');
    const renderContacts = (entries) => contactCards.render(list(), entries);

    function readContactsFromDom(prune) {
      const read = Array.from(list().querySelectorAll('.site-contact-card')).map((card) => ({
        name: card.querySelector('[data-field="name"]').value.trim(),
        title: card.querySelector('[data-field="title"]').value.trim(),
        phone: card.querySelector('[data-field="phone"]').value.trim(),
        isPrimary: card.querySelector('[data-field="primary"]').checked,
      }));
      return ensureSinglePrimary(prune ? read.filter((contact) => contact.name !== '') : read);
    }

    // The contact at `primaryAt` becomes the one primary contact (none at -1).
    function markPrimary(entries, primaryAt) {
      entries.forEach((contact, index) => {
        contact.isPrimary = index === primaryAt;
      });
      return entries;
    }

    const ensureSinglePrimary = (entries) =>
      markPrimary(
        entries,
        entries.findIndex((contact) => contact.isPrimary),
      );

    function withPrimary(entries) {
      if (entries.length > 0 && !entries.some((contact) => contact.isPrimary)) entries[0].isPrimary = true;
      return entries;
    }

    // An editor action counts as input of the form: the dirty-form guard and the
    // autosave both listen for the form's input events.
    function announceChange() {
      list().dispatchEvent(new Event('input', { bubbles: true }));
    }

    function cardAt(index) {
      return list().querySelectorAll('.site-contact-card')[index] || null;
    }

    // Rendering replaces the cards, and with them the focused control: focus the first
    // enabled of the given controls of the card now at `index`.
    function focusInCard(index, selectors) {
      const card = cardAt(index);
      const control = card && selectors.map((selector) => card.querySelector(selector)).find((node) => node && !node.disabled);
      if (control) control.focus();
      return Boolean(control);
    }

    function addContact() {
      const entries = readContactsFromDom(false);
      entries.push({ name: '', title: '', phone: '', isPrimary: entries.length === 0 });
      renderContacts(entries);
      focusInCard(entries.length - 1, ['[data-field="name"]']);
      announceChange();
    }

    function onAction(event) {
      const control = event.target instanceof Element ? event.target.closest('[data-action]') : null;
      if (!control || control.disabled) return;
      const index = Number(control.closest('.site-contact-card').dataset.index);
      const action = control.dataset.action;
      const entries = readContactsFromDom(false);
      if (action === 'contact-remove') {
        const [removed] = entries.splice(index, 1);
        if (removed.isPrimary && entries.length > 0) entries[0].isPrimary = true;
        renderContacts(entries);
        // Focus goes on to what followed the removed card.
        if (!focusInCard(index, ['[data-action="contact-remove"]'])) byId('site-contact-add-btn').focus();
      } else {
        const target = index + (action === 'contact-up' ? -1 : 1);
        if (target < 0 || target >= entries.length) return;
        const [moved] = entries.splice(index, 1);
        entries.splice(target, 0, moved);
        renderContacts(entries);
        // The same arrow on the moved card; at the end of the list that arrow is
        // disabled, so the other one.
        const other = action === 'contact-up' ? 'contact-down' : 'contact-up';
        focusInCard(target, [`[data-action="${action}"]`, `[data-action="${other}"]`]);
      }
      announceChange();
    }

    function onPrimaryChange(event) {
      if (!(event.target instanceof HTMLInputElement) || event.target.dataset.field !== 'primary') return;
      const chosen = Number(event.target.closest('.site-contact-card').dataset.index);
      renderContacts(markPrimary(readContactsFromDom(false), chosen));
      focusInCard(chosen, ['[data-field="primary"]']);
      announceChange();
    }

    return {
      bind() {
        byId('site-contact-add-btn').addEventListener('click', addContact);
        list().addEventListener('click', onAction);
        list().addEventListener('change', onPrimaryChange);
      },
      load(site) {
        renderContacts(F.readSiteContacts(site));
      },
      forSave() {
        const entries = withPrimary(readContactsFromDom(true));
        const primary = entries.find((contact) => contact.isPrimary && contact.name !== '');
        return { contacts: entries, contactName: primary ? primary.name : '' };
      },
      pruneEmptyContactCards() {
        renderContacts(withPrimary(readContactsFromDom(true)));
      },
    };
  })();

  global.SiteContactsEditor = contacts;
})(window);
