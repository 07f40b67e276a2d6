// The page's script interface to the shell, placed into the main frame of every page before the
// page's own scripts. Calls travel as JSON text over the "vorloIpc" message handler and come back
// as {"ok": true, "value": ...} or {"ok": false, "error": ...}. The shell identifies the calling
// window itself; the label here is for the page's information only.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vorloIpc;
  if (!channel || window.__VORLO_IPC__) return;
  var label = typeof window.__VORLO_WINDOW_LABEL__ === 'string' ? window.__VORLO_WINDOW_LABEL__ : '';
  try { delete window.__VORLO_WINDOW_LABEL__; } catch (e) { /* not configurable: keep it */ }

  var callbacks = new Map();
  var nextId = 1;

  function transformCallback(fn, once) {
    var id = nextId++;
    callbacks.set(id, { fn: fn, once: once === true });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function deliver(id, payload) {
    var cb = callbacks.get(id);
    if (!cb) return;
    if (cb.once) callbacks.delete(id);
    try {
      cb.fn(payload);
    } catch (e) {
      console.error(e);
    }
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var message;
      try {
        message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (e) {
        reject(String(e && e.message ? e.message : e));
        return;
      }
      channel.postMessage(message).then(function (reply) {
        var answer;
        try {
          answer = JSON.parse(reply);
        } catch (e) {
          reject('invalid answer from the shell');
          return;
        }
        if (answer && answer.ok === true) resolve(answer.value);
        else reject(answer ? answer.error : 'invalid answer from the shell');
      }, function (e) {
        reject(String(e && e.message ? e.message : e));
      });
    });
  }

  Object.defineProperty(window, '__VORLO_IPC_DELIVER__', { value: deliver });
  Object.defineProperty(window, '__VORLO_IPC__', {
    value: Object.freeze({ invoke: invoke, transformCallback: transformCallback, unregisterCallback: unregisterCallback, label: label }),
    enumerable: true,
  });
})();
