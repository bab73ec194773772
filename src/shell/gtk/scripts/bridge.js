// The command bridge of the native window. The shell injects this script, at document start, into
// the top frame of the application's own pages (ostrel://localhost/...) and nowhere else.
//
// API, as `window.__OSTREL__` (read-only):
//   invoke(name, args) -> Promise
//       Calls a command: one of the program's own ("select_categories") or a shell command
//       ("plugin:store|get"), with a JSON argument object. Resolves with the JSON result; rejects
//       with the error text, a string ("Command plugin:store|clear not allowed by ACL").
//   listen(event, callback) -> Promise<number>
//       Subscribes to an event ("newWindowData", "idleDetected", "updateData"); resolves with the
//       subscription id. `callback` gets {event, id, payload} for every event of that name.
//   unlisten(id) -> Promise<void>
//       Ends a subscription; an unknown id is ignored.
//   osType
//       The operating system's name, "linux".
// Events are queued by the shell and never delivered while a command call waits for its answer.
(function (config) {
  'use strict';
  // Taken now, before any page script can replace it.
  const channel = window.webkit.messageHandlers.ostrel;
  const pending = new Map();
  const subscriptions = new Map();
  let nextCall = 1;

  function invoke(name, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      try {
        channel.postMessage(JSON.stringify({ key: config.key, id, cmd: String(name), args: args === undefined ? {} : args }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  async function listen(event, callback) {
    if (typeof callback !== 'function') throw 'listen needs a callback';
    const id = await invoke('plugin:event|listen', { event });
    subscriptions.set(id, { event, callback });
    return id;
  }

  async function unlisten(id) {
    if (!subscriptions.delete(id)) return;
    await invoke('plugin:event|unlisten', { eventId: id });
  }

  // Called by the shell with {id, ok, value}.
  function reply(message) {
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value);
    else call.reject(message.value);
  }

  // Called by the shell with {event, payload}.
  function deliver(message) {
    for (const [id, s] of subscriptions) {
      if (s.event !== message.event) continue;
      try {
        s.callback({ event: message.event, id, payload: message.payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, '__OSTREL__', {
    value: Object.freeze({ invoke, listen, unlisten, osType: config.osType, __reply: reply, __deliver: deliver }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})(__OSTREL_CONFIG__);
