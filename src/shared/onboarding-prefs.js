/*
 * Whether the home page shows its onboarding panel, remembered per user in local
 * storage. Publishes `OnboardingPrefs`.
 */
(function (global) {
  'use strict';

  const KEY_PREFIX = 'sorel.trialGuidesVisible.';

  function storageKey(userId) {
    return KEY_PREFIX + (userId || 'anon');
  }

  function isVisible(userId) {
    try {
      return global.localStorage.getItem(storageKey(userId)) !== '0';
    } catch (error) {
      return true;
    }
  }

  function setVisible(userId, visible) {
    try {
      global.localStorage.setItem(storageKey(userId), visible ? '1' : '0');
    } catch (error) {
      // The choice is lost; the panel simply shows again next time.
    }
  }

  global.OnboardingPrefs = {
    isVisible,
    setVisible,
    hide: (userId) => setVisible(userId, false),
    show: (userId) => setVisible(userId, true),
  };
})(window);
