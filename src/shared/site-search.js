/*
 * Finding a site among many on the two lists (customers, monthly): the matching rule
 * (normalising, splitting the query into words, matching a row's text) and the search
 * field both lists share (the count line, the no-match box, the keys, the query kept in
 * the page's address as q=). The pages build their rows once per load; a row's
 * normalised text is made when a query first needs it, and a keystroke only shows or
 * hides rows. Publishes `SiteSearch`.
 */
(function (global) {
  'use strict';

  // ---- The matching rule --------------------------------------------------------------

  const HIRAGANA = /[\u3041-\u3096\u309D\u309E]/g;
  const KATAKANA_OFFSET = 0x60;
  // Customer numbers and addresses are typed with any of these (the IME gives the long
  // vowel mark for "-"), so they read alike.
  const DASHES = /[\u2010-\u2015\u2212\u30FC]/g;
  // Words are split on white space, so none can hold it: a word never spans two fields.
  const FIELD_SEPARATOR = '\n';
  // Replacing the address makes the browser save the state of every form control of the
  // page (the monthly list has a date input a row), which may take longer than the
  // filtering itself: the query goes into the address once typing pauses.
  const ADDRESS_DELAY_MS = 300;

  const text = (value) => (value === null || value === undefined ? '' : String(value));
  const { isMap } = global.ValueHelpers;

  // Full- and half-width forms (NFKC), hiragana and katakana, and letter case read alike.
  function normalize(value) {
    return text(value)
      .normalize('NFKC')
      .toLowerCase()
      .replace(HIRAGANA, (char) => String.fromCharCode(char.charCodeAt(0) + KATAKANA_OFFSET))
      .replace(DASHES, '-');
  }

  // The query's words; a query of spaces alone has none and filters nothing.
  function queryWords(query) {
    const normalized = normalize(query).trim();
    return normalized === '' ? [] : normalized.split(/\s+/);
  }

  function rowText(fields) {
    return (Array.isArray(fields) ? fields : []).map(normalize).join(FIELD_SEPARATOR);
  }

  // Plain substring tests: a query of markup or of regular-expression characters is text.
  function matches(normalizedText, words) {
    return words.every((word) => normalizedText.includes(word));
  }

  // A row's normalised text, made the first time a query needs it and kept with the
  // row's entry (the pages build their entries once per load): opening a list pays nothing.
  const rowTexts = new WeakMap();

  // Whether the row of `entry` (whose fields() are its texts) holds every word.
  function rowMatches(entry, fields, words) {
    if (words.length === 0) return true;
    if (!rowTexts.has(entry)) rowTexts.set(entry, rowText(fields()));
    return matches(rowTexts.get(entry), words);
  }

  // What identifies a site besides its company: its name, its address (written as one,
  // as Japanese addresses are, so "丸の内1-1" finds a street number after its town) and
  // its numbers at the power company.
  function siteFields(site) {
    const data = isMap(site) ? site : {};
    const address = [data.addressPrefectureCity, data.addressStreet, data.addressBuilding, data.address].map(text).join('');
    return [data.name, address, data.customerNumber, data.meterNumber, data.poleNumber].map(text);
  }

  // ---- The page's address ---------------------------------------------------------------

  function readParam(name) {
    return new URLSearchParams(global.location.search).get(name) || '';
  }

  // Replaces the entry, so that the way back to the list (history or a return link)
  // finds the list as it was left.
  function writeParam(name, value) {
    const url = new URL(global.location.href);
    if (value) url.searchParams.set(name, value);
    else url.searchParams.delete(name);
    global.history.replaceState(global.history.state, '', url.pathname + url.search + url.hash);
  }

  // ---- Showing and hiding rows ------------------------------------------------------------

  // WebKit restyles and lays out every row shown or hidden, and a thousand rows take it
  // well beyond a frame. A keystroke's changes are therefore made in document order, the
  // first FIRST_SLICE at once (the top of the list, where the results are read) and the
  // rest a slice a frame, so the list answers within the frame and the next keystroke
  // never waits long; a new pass drops what the last one left pending. Each further slice
  // is made just after a frame has begun, in a task of its own, never in the frame's own
  // callbacks: the frame that shows the top of the list then lays out its first slice
  // alone. A frame that does not come within SLICE_WAIT_MS (a window not being drawn)
  // does not hold the rest back.
  // When the last slice is made, "site-search-settled" is dispatched on the document.
  const FIRST_SLICE = 40;
  const NEXT_SLICE = 150;
  const SLICE_WAIT_MS = 50;

  function rowVisibility() {
    let pending = [];
    let frame = 0;
    let timer = 0;

    function cancel() {
      global.cancelAnimationFrame(frame);
      global.clearTimeout(timer);
    }

    function run(count) {
      cancel();
      const slice = pending.splice(0, count);
      for (const [node, hidden] of slice) if (node.hidden !== hidden) node.hidden = hidden;
      if (pending.length === 0) {
        document.dispatchEvent(new Event('site-search-settled'));
        return;
      }
      frame = global.requestAnimationFrame(() => {
        global.clearTimeout(timer);
        timer = global.setTimeout(() => run(NEXT_SLICE), 0);
      });
      timer = global.setTimeout(() => run(NEXT_SLICE), SLICE_WAIT_MS);
    }

    // `changes`: [node, hidden] in document order; `sliced` false makes them all at once.
    return function apply(changes, sliced) {
      pending = changes.filter(([node, hidden]) => node.hidden !== hidden);
      run(sliced ? FIRST_SLICE : Infinity);
    };
  }

  // ---- The search field ----------------------------------------------------------------

  const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'range', 'color', 'image']);

  function isTextField(node) {
    if (!(node instanceof Element)) return false;
    if (node.isContentEditable || node.tagName === 'TEXTAREA' || node.tagName === 'SELECT') return true;
    return node.tagName === 'INPUT' && !NON_TEXT_INPUTS.has(node.type);
  }

  // "/" outside a text field and outside an open dialog puts the focus in the search.
  function bindSlashKey(input) {
    document.addEventListener('keydown', (event) => {
      if (event.key !== '/' || event.ctrlKey || event.metaKey || event.altKey || event.isComposing || event.defaultPrevented) return;
      if (isTextField(event.target) || document.querySelector('.modal-overlay.open')) return;
      event.preventDefault();
      input.focus();
      input.select();
    });
  }

  // The count line names what it counts: a company listed for its name may show no site.
  function countText(shown, total, companies, noun = '事業場') {
    const sites = noun + ' ' + shown + '件 / 全' + total + '件';
    return companies ? '企業 ' + companies.shown + '社 / 全' + companies.total + '社・' + sites : sites;
  }

  // Wires #site-search with its count line (#site-search-count) and its no-match box
  // (#site-search-empty, #site-search-clear). The page gives
  //   apply(words) -> { changes, shown, total, companies, nothingShown }: which rows to
  //     show or hide ([node, hidden] in document order; the page keeps what it decided,
  //     the nodes may follow a few frames later), the count of sites and, on a list of
  //     companies, of them ({ shown, total }; nothingShown, when a row without sites may
  //     show, defaults to shown 0);
  //   openFirst(): opens the first shown site, as its own link or button does;
  //   reset(): clears the page's other filters along with the query (optional);
  //   isFiltered(): whether those other filters are on (optional);
  //   noun: what the rows are, for the count line (事業場 unless given).
  // Answers refresh(sliced) (after the page has built or changed its rows, or changed
  // its other filters: sliced as a keystroke), params() (the
  // query for the addresses of the pages opened from the list) and isActive().
  function bindField({ apply, openFirst, reset = () => {}, isFiltered = () => false, noun = '事業場' }) {
    const input = document.getElementById('site-search');
    const count = document.getElementById('site-search-count');
    const empty = document.getElementById('site-search-empty');
    input.value = readParam('q');
    let words = queryWords(input.value);
    let addressTimer = null;
    const showRows = rowVisibility();

    function writeAddress() {
      clearTimeout(addressTimer);
      addressTimer = null;
      writeParam('q', words.length > 0 ? input.value.trim() : '');
    }

    // A keystroke's changes are sliced; those of a list built or redrawn are made at once,
    // before it is first seen.
    function refresh(sliced = false) {
      document.body.classList.toggle('site-search-on', words.length > 0);
      const { changes, shown, total, companies = null, nothingShown = shown === 0 } = apply(words);
      showRows(changes, sliced);
      count.textContent = countText(shown, total, companies, noun);
      count.hidden = total === 0 && !(companies && companies.total > 0);
      empty.hidden = !(total > 0 && nothingShown && (words.length > 0 || isFiltered()));
    }

    function update() {
      words = queryWords(input.value);
      refresh(true);
      clearTimeout(addressTimer);
      addressTimer = setTimeout(writeAddress, ADDRESS_DELAY_MS);
    }

    input.addEventListener('input', update);
    input.addEventListener('keydown', (event) => {
      // An Enter or Esc that ends the IME's conversion belongs to the IME.
      if (event.isComposing || event.keyCode === 229) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        if (input.value === '') return;
        input.value = '';
        update();
      } else if (event.key === 'Enter') {
        event.preventDefault();
        if (words.length > 0) openFirst();
      }
    });
    document.getElementById('site-search-clear').addEventListener('click', () => {
      input.value = '';
      reset();
      update();
      input.focus();
    });
    bindSlashKey(input);

    return {
      refresh,
      // Asked for as the list opens another page: the address is brought up to date
      // first, for the way back through the history.
      params() {
        if (addressTimer !== null) writeAddress();
        return words.length > 0 ? { q: input.value.trim() } : {};
      },
      isActive: () => words.length > 0,
    };
  }

  // The rows' clicks of an inspection list: a plain click on a row's link (no other
  // button or modifier, which open the link as the browser does) calls `open(link)`.
  function bindRowLinks(list, open) {
    list.addEventListener('click', (event) => {
      const link = event.target instanceof Element ? event.target.closest('a.inspection-site-link') : null;
      if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
      event.preventDefault();
      open(link);
    });
  }

  // ---- The status filter of the inspection lists ------------------------------------------

  const STATUS_FILTERS = Object.freeze([
    ['', 'すべて'],
    ['not_started', '未着手'],
    ['in_progress', '入力中'],
    ['completed', '完了'],
  ]);

  // The buttons すべて / 未着手 / 入力中 / 完了 in `container`, the choice kept in the
  // address as status=; `onChange()` follows a press. Answers { status(), set(status) }.
  function bindStatusFilter(container, onChange) {
    const requested = readParam('status');
    let current = STATUS_FILTERS.some(([status]) => status === requested) ? requested : '';
    const show = () => {
      for (const button of container.children) button.setAttribute('aria-pressed', String(button.dataset.status === current));
    };
    const set = (status) => {
      current = status;
      writeParam('status', status);
      show();
    };
    for (const [status, label] of STATUS_FILTERS) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'status-filter-btn';
      button.dataset.status = status;
      button.textContent = label;
      button.addEventListener('click', () => {
        set(status);
        onChange();
      });
      container.appendChild(button);
    }
    show();
    return { status: () => current, set };
  }

  global.SiteSearch = {
    normalize,
    queryWords,
    rowText,
    matches,
    rowMatches,
    siteFields,
    readParam,
    writeParam,
    bindField,
    bindStatusFilter,
    bindRowLinks,
  };
})(window);
