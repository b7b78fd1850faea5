/*
 * The keys of the business forms inspectors know: Enter confirms a value and moves to
 * the next field (Shift+Enter back), never submitting the form; the first field (or the
 * field a link names) takes the focus when a form shows its data; a message that appears
 * out of view is brought into view. Extends `FormUtils`.
 */
(function (global) {
  'use strict';

  const FIELD_SELECTOR = 'input, select, textarea, [data-enter-stop]';
  const NOT_FIELDS = new Set(['hidden', 'button', 'submit', 'reset', 'image']);
  const TEXT_TYPES = new Set(['text', 'search', 'tel', 'url', 'email', 'number', 'password']);

  const isRendered = (element) => element.getClientRects().length > 0 && !element.closest('[hidden]');

  function isStop(element) {
    if (element.disabled || element.tabIndex < 0 || element.hasAttribute('data-enter-skip')) return false;
    if (element.tagName === 'INPUT' && NOT_FIELDS.has(element.type)) return false;
    return isRendered(element);
  }

  // A radio group is one stop: its checked radio, or its first.
  function groupStop(radio) {
    if (radio.type !== 'radio' || !radio.name || !radio.form) return radio;
    const group = Array.from(radio.form.elements).filter((item) => item.type === 'radio' && item.name === radio.name && isStop(item));
    return group.find((item) => item.checked) || group[0] || radio;
  }

  // The form's fields in document order, as Enter visits them.
  function enterStops(form) {
    const stops = [];
    for (const element of form.querySelectorAll(FIELD_SELECTOR)) {
      if (!isStop(element)) continue;
      const stop = groupStop(element);
      if (!stops.includes(stop)) stops.push(stop);
    }
    return stops;
  }

  // Where Enter goes from the last field: the form's marked end button, else its last
  // submit button that shows.
  function endButton(form) {
    const marked = Array.from(form.querySelectorAll('[data-enter-end]')).find(isStop);
    if (marked) return marked;
    const submits = Array.from(form.querySelectorAll('button[type="submit"], button:not([type])')).filter(isStop);
    return submits[submits.length - 1] || null;
  }

  // The bar stuck to the top of the window (the section bar) that covers `element`, if any.
  function coveringBar(element) {
    const box = element.getBoundingClientRect();
    let cover = document.elementFromPoint(box.left + 1, Math.max(box.top + 1, 0));
    while (cover && cover !== document.body && !element.contains(cover)) {
      const position = global.getComputedStyle(cover).position;
      if (position === 'sticky' || position === 'fixed') return cover;
      cover = cover.parentElement;
    }
    return null;
  }

  // Room left between a focused field and the window's edge, so that its label and ring show.
  const FIELD_MARGIN_PX = 16;

  // Scrolls the field fully into the window: WebKit's focus() leaves a field below the
  // window where it is. A field too tall for the window shows its top.
  function bringIntoView(element) {
    const viewHeight = global.innerHeight || document.documentElement.clientHeight;
    let box = element.getBoundingClientRect();
    if (box.top >= FIELD_MARGIN_PX && box.bottom <= viewHeight - FIELD_MARGIN_PX) return;
    // Any scrolling box between the field and the window first, then the window itself.
    element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    box = element.getBoundingClientRect();
    const tooTall = box.height > viewHeight - 2 * FIELD_MARGIN_PX;
    if (box.top < FIELD_MARGIN_PX || tooTall) global.scrollBy(0, box.top - FIELD_MARGIN_PX);
    else if (box.bottom > viewHeight - FIELD_MARGIN_PX) global.scrollBy(0, box.bottom - viewHeight + FIELD_MARGIN_PX);
  }

  // Focuses a field as Tab would: in view, and a typed value is selected, so typing
  // replaces it. A field scrolled in under a sticky bar is moved down clear of it.
  function focusField(element) {
    element.focus();
    bringIntoView(element);
    const bar = coveringBar(element);
    if (bar) global.scrollBy(0, element.getBoundingClientRect().top - bar.getBoundingClientRect().bottom - FIELD_MARGIN_PX);
    if (element.tagName === 'INPUT' && TEXT_TYPES.has(element.type) && typeof element.select === 'function') {
      try {
        element.select();
      } catch (error) {
        // A number input may refuse a selection in some engines; the focus is what counts.
      }
    }
  }

  // An Enter that confirms a Japanese conversion belongs to the input method.
  const isComposing = (event) => event.isComposing || event.keyCode === 229;

  function moveFrom(form, current, backwards) {
    const stops = enterStops(form);
    const at = stops.indexOf(groupStop(current));
    if (at < 0) return false;
    const next = backwards ? stops[at - 1] : stops[at + 1] || endButton(form);
    if (next) focusField(next);
    return true;
  }

  // Enter moves on in `form`. In a text area Enter stays a new line; on a button it acts
  // as the button. `onCtrlEnter`, when given, is what Ctrl+Enter does anywhere in the form.
  function bindEnterNavigation(form, { onCtrlEnter = null } = {}) {
    form.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || isComposing(event) || event.altKey || event.metaKey) return;
      if (event.ctrlKey) {
        if (!onCtrlEnter) return;
        event.preventDefault();
        onCtrlEnter();
        return;
      }
      const target = event.target;
      if (target.tagName === 'TEXTAREA' || target.tagName === 'BUTTON' || target.tagName === 'A') return;
      if (!target.matches(FIELD_SELECTOR)) return;
      // Never an implicit submission, even from a field Enter does not visit.
      event.preventDefault();
      moveFrom(form, target, event.shiftKey);
    });
  }

  // The first field of `within` (or its field marked data-first-field) takes the focus and
  // is scrolled into view; returns the field, or null when none shows. A user already in a
  // field of `within` (typing before a slow page had its data) keeps it: taking the focus
  // then would select the first field's text for the next keys to overwrite.
  function focusFirstField(within) {
    const active = document.activeElement;
    if (active && within.contains(active) && active.matches(FIELD_SELECTOR) && isStop(active)) return active;
    const preferred = Array.from(within.querySelectorAll('[data-first-field]')).find(isStop);
    const first = preferred || enterStops(within)[0];
    if (!first) return null;
    focusField(first);
    return first;
  }

  // The field a link asked for takes the focus as the first field would: the element of
  // that id inside `within`, else its control or radio group of that name. Null when there
  // is none, or it shows no input (hidden, disabled), so that the caller falls back.
  function focusNamedField(within, name) {
    if (typeof name !== 'string' || name === '') return null;
    const withId = document.getElementById(name);
    let field = withId && within.contains(withId) ? withId : null;
    if (!field && within.elements && typeof within.elements.namedItem === 'function') {
      const named = within.elements.namedItem(name);
      field = named && typeof named.length === 'number' && !named.tagName ? named[0] : named;
    }
    if (!field || !field.matches(FIELD_SELECTOR) || !isStop(field)) return null;
    const stop = groupStop(field);
    focusField(stop);
    return stop;
  }

  // A message written where the user cannot see it is scrolled into view.
  function revealMessage(element) {
    if (!element || element.hidden || !isRendered(element)) return;
    const box = element.getBoundingClientRect();
    const viewHeight = global.innerHeight || document.documentElement.clientHeight;
    if (box.top < 0 || box.bottom > viewHeight) element.scrollIntoView({ block: 'center' });
  }

  // A row of tabs is one stop of Tab, its chosen tab; the arrow keys (and Home, End) choose
  // another, as a click would, and keep the focus on it.
  function bindTabList(list) {
    const tabs = () => Array.from(list.querySelectorAll('[role="tab"]'));
    const syncTabIndex = () => {
      for (const tab of tabs()) tab.tabIndex = tab.getAttribute('aria-selected') === 'true' ? 0 : -1;
    };
    list.addEventListener('keydown', (event) => {
      const all = tabs();
      const at = all.indexOf(event.target);
      const moves = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: all.length - 1 };
      if (at < 0 || !(event.key in moves) || event.altKey || event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      const chosen = all[(moves[event.key] + all.length) % all.length];
      chosen.click();
      chosen.focus();
    });
    new MutationObserver(syncTabIndex).observe(list, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['aria-selected'],
    });
    syncTabIndex();
  }

  // A bar of links (the section bar): the left and right arrows (and Home, End) move the
  // focus along its `items`, round at the ends, without following any; Enter follows the
  // focused one. Each stays a stop of Tab.
  function bindArrowFocus(bar, items) {
    bar.addEventListener('keydown', (event) => {
      if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      const all = Array.from(bar.querySelectorAll(items));
      const at = all.indexOf(event.target);
      const moves = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: all.length - 1 };
      if (at < 0 || !(event.key in moves)) return;
      event.preventDefault();
      const chosen = all[(moves[event.key] + all.length) % all.length];
      chosen.focus();
      // A narrow window scrolls the bar sideways, which WebKit's focus() does not follow.
      chosen.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    });
  }

  Object.assign(global.FormUtils, {
    bindEnterNavigation,
    focusFirstField,
    focusNamedField,
    focusField,
    revealMessage,
    enterStops,
    bindTabList,
    bindArrowFocus,
  });
})(window);
