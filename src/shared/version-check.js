/*
 * Runs first on every page, synchronously: takes the application version (written into
 * this script by the build, from version.js, so that no page waits for a request before
 * it can draw), remembers it, and reloads the page once (with "_v") when the version
 * changed since the last page, so that no asset of an older version is used. Publishes
 * APP_VERSION.
 */
(function (global) {
  'use strict';

  const STORAGE_KEY = 'sorel_app_version_pavo_beta';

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

  const version = '@APP_VERSION@';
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
