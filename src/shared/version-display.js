/*
 * Shows the application version in the page's lower right corner. Publishes nothing.
 */
(function (global) {
  'use strict';

  const FOOTER_RULE =
    '.app-version-footer{position:fixed;right:0;bottom:0;padding:4px 10px;font-size:11px;' +
    'color:rgba(0,0,0,0.55);pointer-events:none;z-index:1000;font-family:Roboto,Helvetica,Arial,sans-serif;}';

  function showVersion() {
    const version = global.APP_VERSION;
    if (!version || document.querySelector('.app-version-footer')) return;
    if (!document.getElementById('app-version-style')) {
      const style = document.createElement('style');
      style.id = 'app-version-style';
      style.textContent = FOOTER_RULE;
      document.head.appendChild(style);
    }
    const footer = document.createElement('footer');
    footer.className = 'app-version-footer';
    footer.setAttribute('aria-label', 'アプリバージョン');
    footer.textContent = 'v' + version;
    document.body.appendChild(footer);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', showVersion);
  } else {
    showVersion();
  }
})(window);
