// Link clicks that would open a new window (target "_blank", or any link clicked with Ctrl or
// Shift) with an http, https, mailto or tel address become the opener's "plugin:opener|open_url"
// call, which the shell's access control allows or refuses; the page never opens a window itself.
(function () {
  'use strict';
  var ipc = window.__VORLO_IPC__;
  if (!ipc) return;
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    var el = event.target;
    while (el && !(el.tagName === 'A' && el.href)) el = el.parentElement;
    if (!el) return;
    if (el.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(el.href, window.location.href);
    } catch (e) {
      return;
    }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    event.preventDefault();
    ipc.invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();
