/*
 * Set-up of the store and sign-in objects for a page. Publishes `SorelAuth`.
 */
(function (global) {
  'use strict';

  const PROJECT_ID = 'sorel-tessel-pavo-beta';

  global.SorelAuth = {
    config: { projectId: PROJECT_ID, offline: true },

    initialize(options) {
      const settings = options || {};
      const firebase = global.firebase;
      if (firebase.apps.length === 0) firebase.initializeApp({ name: PROJECT_ID, projectId: PROJECT_ID });
      if (settings.useAnalytics === true) firebase.analytics();
      return {
        auth: firebase.auth(),
        db: settings.useFirestore === true ? firebase.firestore() : null,
        storage: null,
      };
    },

    requireAuth(auth, redirectPath) {
      auth.onAuthStateChanged((user) => {
        if (!user) global.location.href = redirectPath || 'index.html';
      });
    },
  };
})(window);
