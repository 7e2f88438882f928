// With the file-dialog facility, the page's alert and confirm boxes become the facility's
// message and confirmation dialogs, which no page is granted: alert shows nothing, confirm fails.
(() => {
  'use strict';
  if (window.top !== window) return;
  window.alert = function alert() {};
  window.confirm = function confirm() {
    return Promise.reject('not allowed: dialog.confirm');
  };
})();
