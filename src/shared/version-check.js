/*
 * Runs first on every page, synchronously: reads the application version, remembers
 * it, and reloads the page once (with "_v") when the version changed since the last
 * page, so that no asset of an older version is used. Publishes APP_VERSION.
 */
(function (global) {
  'use strict';

  const STORAGE_KEY = 'sorel_app_version_pavo_beta';
  const VERSION_PATTERN = /APP_VERSION\s*=\s*(?:'([^']*)'|"([^"]*)")/;

  function readVersion() {
    try {
      const request = new XMLHttpRequest();
      request.open('GET', 'version.js?_=' + Date.now(), false);
      request.send(null);
      if (request.status < 200 || request.status > 299) return null;
      const match = VERSION_PATTERN.exec(request.responseText || '');
      if (!match) return null;
      return match[1] !== undefined ? match[1] : match[2];
    } catch (error) {
      console.warn('version-check: version.js の取得に失敗しました', error);
      return null;
    }
  }

  function readStored() {
    try {
      return global.localStorage.getItem(STORAGE_KEY);
    } catch (error) {
      return null;
    }
  }

  function store(version) {
    try {
      global.localStorage.setItem(STORAGE_KEY, version);
    } catch (error) {
      // Without storage the "_v" query alone stops a second reload.
    }
  }

  const version = readVersion();
  if (!version) return;
  global.APP_VERSION = version;

  const stored = readStored();
  const url = new URL(global.location.href);
  if (stored && stored !== version && url.searchParams.get('_v') !== version) {
    store(version);
    url.searchParams.set('_v', version);
    global.location.replace(url.href);
    return;
  }
  if (stored !== version) store(version);
})(window);
