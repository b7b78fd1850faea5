/*
 * The core every data page shares: query parameters, element lookup and the page's
 * title, empty date fields, the fields' own checks in Japanese and the page start-up.
 * Publishes `FormUtils`, which also carries the value helpers (`ValueHelpers`) and the
 * store's paths (`StorePaths`) loaded before it; the files loaded after it (form-keys.js,
 * form-saving.js, site-records.js, contacts-addresses.js, row-controls.js) extend it with
 * one job each.
 */
(function (global) {
  'use strict';

  const { encodeQueryValue, versionedPageUrl, readNumericInputValue, numericInputToNumber, formatNumericInputValue, isMap } =
    global.ValueHelpers;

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

  // ---- Date fields that hold no date ------------------------------------------------
  // An empty date field shows nothing: the engines draw a pattern (Chromium) or today's
  // date in grey (WebKitGTK) in it, which reads as a date that is set. Its parts appear as
  // soon as the user types or clicks into it, and hide again when it is left empty; a
  // field merely focused (the first field of a form) still looks empty. The style sheet
  // hides the parts of a field with class BLANK_DATE_CLASS.
  const BLANK_DATE_CLASS = 'date-blank';
  const DATE_EDIT_KEYS = new Set(['Backspace', 'Delete', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown']);

  function showBlankDate(input, editing) {
    input.classList.toggle(BLANK_DATE_CLASS, input.value === '' && !editing);
  }

  // Sets a date field by script (the engines tell no one of that) with its look.
  function setDateValue(input, value) {
    input.value = value;
    showBlankDate(input, false);
  }

  // The date fields under `root` look empty while they are; script fills them through
  // setDateValue (fields added later included).
  function bindBlankDates(root) {
    const dateOf = (event) => (event.target instanceof HTMLInputElement && event.target.type === 'date' ? event.target : null);
    const editing = (event) => {
      const input = dateOf(event);
      if (input) showBlankDate(input, true);
    };
    root.addEventListener('keydown', (event) => {
      if (event.key.length === 1 || DATE_EDIT_KEYS.has(event.key)) editing(event);
    });
    root.addEventListener('pointerdown', editing);
    for (const type of ['input', 'change']) {
      root.addEventListener(type, (event) => {
        const input = dateOf(event);
        if (input) showBlankDate(input, input === document.activeElement);
      });
    }
    root.addEventListener('focusout', (event) => {
      const input = dateOf(event);
      if (input) showBlankDate(input, false);
    });
    root.querySelectorAll('input[type="date"]').forEach((input) => showBlankDate(input, false));
  }

  // ---- The browser's own checks of a field, in Japanese ---------------------------------
  // A field's constraints (required, a number's form and range, a length) are checked by
  // the browser, which says what is wrong in its own language ("Enter a number"). Each
  // field gets the same message in Japanese as its custom validity, set only while the
  // field breaks a constraint and brought up to date whenever the field is checked,
  // changed, focused or pointed at.

  function fieldCheckMessage(field) {
    const validity = field.validity;
    if (!validity || validity.valid) return '';
    if (validity.valueMissing) {
      if (field.type === 'checkbox' || field.type === 'radio') return 'この項目を選んでください。';
      return field.tagName === 'SELECT' ? 'この項目を選んでください。' : 'この項目を入力してください。';
    }
    if (validity.badInput) return field.type === 'number' ? '数値を入力してください。' : '入力の形式が正しくありません。';
    if (validity.rangeUnderflow) return field.min + ' 以上の値を入力してください。';
    if (validity.rangeOverflow) return field.max + ' 以下の値を入力してください。';
    if (validity.stepMismatch) return Number(field.step) === 1 ? '整数で入力してください。' : field.step + ' 刻みの値を入力してください。';
    if (validity.tooLong) return field.maxLength + ' 文字以内で入力してください。';
    if (validity.tooShort) return field.minLength + ' 文字以上で入力してください。';
    if (validity.typeMismatch)
      return field.type === 'email' ? 'メールアドレスの形式で入力してください。' : '入力の形式が正しくありません。';
    return field.title || '入力の形式が正しくありません。';
  }

  const checkedFields = (target) => {
    if (!(target instanceof Element)) return [];
    if (target.matches('input, select, textarea')) return [target];
    // A change a script announces on the whole form.
    return target.matches('form, fieldset') ? Array.from(target.querySelectorAll('input, select, textarea')) : [];
  };

  function checkInJapanese(event) {
    for (const field of checkedFields(event.target)) {
      if (!field.willValidate) continue;
      field.setCustomValidity('');
      field.setCustomValidity(fieldCheckMessage(field));
    }
  }

  for (const type of ['invalid', 'input', 'change', 'focusin', 'mouseover']) {
    global.document.addEventListener(type, checkInJapanese, true);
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

  function requireAuthAndInit(auth, options) {
    return new Promise((resolve, reject) => {
      auth.onAuthStateChanged((user) => {
        if (!user) {
          global.location.href = versionedPageUrl('index.html');
          return;
        }
        const services = global.SorelAuth.initialize(options || { useFirestore: true, useAnalytics: true });
        const seeder = global.DemoSeed;
        Promise.resolve(seeder && typeof seeder.seedIfNeeded === 'function' ? seeder.seedIfNeeded() : undefined).then(
          () => resolve({ user, db: services.db, auth: services.auth }),
          reject,
        );
      });
    });
  }

  const byId = (id) => document.getElementById(id);

  // A new element of `className` holding `text` as text (never as markup).
  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // Every page's title ends with the program's name.
  const TITLE_SUFFIX = ' - 電気保安管理業務　報告書作成ツール';

  function setPageTitle(text) {
    document.title = text + TITLE_SUFFIX;
  }

  // The value helpers and the store's paths are FormUtils' too, as the pages have always
  // called them; each is defined once, in ValueHelpers or StorePaths.
  global.FormUtils = {
    ...global.StorePaths,
    getQueryParams,
    encodeQueryValue,
    versionedPageUrl,
    readNumericInputValue,
    numericInputToNumber,
    formatNumericInputValue,
    isMap,
    byId,
    element,
    setPageTitle,
    setDateValue,
    bindBlankDates,
    requireAuthAndInit,
    whenSignedIn,
    startPage,
  };
})(window);
