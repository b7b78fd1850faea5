/*
 * Adds the home button to the page header. Publishes nothing.
 */
(function (global) {
  'use strict';

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const HOUSE_PATH = 'M10 20v-6h4v6h5v-8h3L12 3 2 12h3v8z';

  function homeUrl() {
    const helpers = global.ValueHelpers;
    return helpers ? helpers.versionedPageUrl('home.html') : 'home.html';
  }

  function houseIcon() {
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('width', '22');
    svg.setAttribute('height', '22');
    svg.setAttribute('fill', 'currentColor');
    svg.setAttribute('aria-hidden', 'true');
    svg.setAttribute('focusable', 'false');
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', HOUSE_PATH);
    svg.appendChild(path);
    return svg;
  }

  function addHomeLink() {
    const header = document.querySelector('.app-header');
    if (!header || header.classList.contains('no-home-link') || header.querySelector('.home-link')) return;
    let actions = header.querySelector('.app-header-actions');
    if (!actions) {
      actions = document.createElement('div');
      actions.className = 'app-header-actions';
      header.appendChild(actions);
    }
    const link = document.createElement('a');
    link.className = 'home-link';
    link.href = homeUrl();
    link.setAttribute('aria-label', 'ホーム');
    link.title = 'ホーム';
    link.appendChild(houseIcon());
    actions.appendChild(link);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', addHomeLink);
  } else {
    addHomeLink();
  }
})(window);
