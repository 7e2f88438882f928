// The page interface: window.pellory, in the top frame of the program's pages, before the page's
// own scripts. The surface is documented in docs/page-interface.md; keep the two in step.
(() => {
  'use strict';
  if (window.top !== window) return;

  let port = null;
  const outbox = [];
  const calls = new Map();
  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextId = 1;

  const send = (message) => (port ? port.postMessage(message) : outbox.push(message));

  const onPortMessage = ({ data }) => {
    if (data === null || typeof data !== 'object') return;
    if (typeof data.id === 'number') {
      const call = calls.get(data.id);
      if (!call) return;
      calls.delete(data.id);
      if (!data.ok) {
        call.reject(String(data.error));
        return;
      }
      let value;
      try {
        value = JSON.parse(data.value);
      } catch (error) {
        call.reject('unreadable answer: ' + error.message);
        return;
      }
      call.resolve(value);
    } else if (typeof data.event === 'string') {
      const handlers = listeners.get(data.event);
      if (!handlers || handlers.size === 0) return;
      let payload;
      try {
        payload = JSON.parse(data.payload);
      } catch {
        return;
      }
      for (const handler of [...handlers.values()]) {
        try {
          handler({ payload });
        } catch (error) {
          // One failing handler must not keep the others from their event.
          queueMicrotask(() => {
            throw error;
          });
        }
      }
    }
  };

  // The channel's port arrives once, from our own script world, before any page script runs.
  window.addEventListener(
    'message',
    (event) => {
      if (port || event.source !== window || event.ports.length !== 1) return;
      if (event.data === null || typeof event.data !== 'object' || event.data.pelloryChannel !== 1) {
        return;
      }
      event.stopImmediatePropagation();
      port = event.ports[0];
      port.onmessage = onPortMessage;
      for (const message of outbox.splice(0)) port.postMessage(message);
    },
    true,
  );

  const call = (name, args) =>
    new Promise((resolve, reject) => {
      let text;
      try {
        text = JSON.stringify(args === undefined ? {} : args);
      } catch (error) {
        reject('arguments are not JSON: ' + error.message);
        return;
      }
      const id = nextId++;
      calls.set(id, { resolve, reject });
      send({ id, name: String(name), args: text === undefined ? '{}' : text });
    });

  const listen = (event, handler) => {
    if (typeof handler !== 'function') return Promise.reject('handler is not a function');
    const name = String(event);
    const id = nextId++;
    let handlers = listeners.get(name);
    if (!handlers) listeners.set(name, (handlers = new Map()));
    // Kept from now on: an event the host sends once it has registered us must not be lost
    // while its answer is still on the way.
    handlers.set(id, handler);
    return call('event.listen', { event: name }).then(
      () => {
        let removed = false;
        return () => {
          if (removed) return Promise.resolve();
          removed = true;
          handlers.delete(id);
          return call('event.unlisten', { event: name }).then(() => undefined);
        };
      },
      (error) => {
        handlers.delete(id);
        throw error;
      },
    );
  };

  const api = {
    invoke: (name, args) => call(name, args),
    listen,
    convertFileSrc: (path) => 'pellory-file://localhost/' + encodeURIComponent(String(path)),
    window: Object.freeze({
      setTitle: (title) => call('window.setTitle', { title }).then(() => undefined),
      isFullscreen: () => call('window.isFullscreen', {}),
      setFullscreen: (on) => call('window.setFullscreen', { on }).then(() => undefined),
      onDragDropEvent: (handler) => listen('pellory://drag-drop', handler),
    }),
    dialog: Object.freeze({
      open: (options) => call('dialog.open', options === undefined ? {} : options),
    }),
    app: Object.freeze({
      getVersion: () => call('app.getVersion', {}),
    }),
  };
  Object.defineProperty(window, 'pellory', { value: Object.freeze(api), enumerable: true });
})();
