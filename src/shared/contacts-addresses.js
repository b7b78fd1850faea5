/*
 * The contacts and the address of a site: the contact list as stored and as the form
 * shows it, the primary contact, the address lines and the postal-code search beside
 * them. Extends `FormUtils`.
 */
(function (global) {
  'use strict';

  const isMap = global.FormUtils.isMap;
  const POSTAL_CODE_DIGITS = 7;

  function text(value) {
    return value === null || value === undefined ? '' : String(value);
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
    contacts.forEach((contact, index) => {
      contact.isPrimary = index === (primaryAt >= 0 ? primaryAt : 0);
    });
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
      return applyPrimaryRule(
        stored.map((contact) => ({
          name: text(isMap(contact) ? contact.name : ''),
          title: text(isMap(contact) ? contact.title : ''),
          phone: text(isMap(contact) ? contact.phone : ''),
          isPrimary: Boolean(isMap(contact) && contact.isPrimary),
        })),
      );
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
    return [prefectureCity, street, building]
      .map(text)
      .filter((part) => part !== '')
      .join(' ');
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

  // The offline edition has no address search: this always fails, with a message
  // that tells the user what to do instead.
  function lookupPostalCode(postalCode) {
    const digits = String(postalCode === undefined || postalCode === null ? '' : postalCode).replace(/\D/g, '');
    const message =
      digits.length !== POSTAL_CODE_DIGITS
        ? '郵便番号は7桁で入力してください。'
        : '体験版では住所の自動検索はできません。住所を手入力してください。';
    return Promise.reject(new Error(message));
  }

  // The address search button beside a postal code: held while the search runs, its
  // failure told in `messageLine`, under the button where the user has just looked.
  function bindAddressLookup(button, postalCodeInput, messageLine) {
    const showError = (message) => global.FormUtils.showFormError(messageLine, message);
    button.addEventListener('click', () => {
      showError('');
      button.disabled = true;
      lookupPostalCode(postalCodeInput.value.trim())
        .catch((error) => showError(error && error.message ? error.message : '住所の検索に失敗しました。'))
        .finally(() => {
          button.disabled = false;
        });
    });
  }

  Object.assign(global.FormUtils, {
    normalizeContacts,
    readSiteContacts,
    primaryContactName,
    joinAddress,
    displayAddress,
    siteAddressFields,
    lookupPostalCode,
    bindAddressLookup,
  });
})(window);
