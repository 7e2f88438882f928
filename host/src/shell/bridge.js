// The page interface: window.pellory, in the top frame of the program's pages, before the page's
// own scripts. The surface is documented in docs/page-interface.md; keep the two in step.
(() => {
  'use strict';
  if (window.top !== window) return;

  const calls = new Map();
  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextId = 1;

  // Answers: "<id>:v:<JSON text>" or "<id>:e:<error text>", from the channel's script world.
  document.addEventListener('pellory:answer', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = Number(detail.slice(0, colon));
    const call = calls.get(id);
    if (!call || detail[colon + 2] !== ':') return;
    calls.delete(id);
    const body = detail.slice(colon + 3);
    if (detail[colon + 1] !== 'v') {
      call.reject(body);
      return;
    }
    // A large answer (a big folder's listing) marks when its text came, for benchmarks.
    if (body.length > 1 << 20) {
      performance.clearMarks('pellory:large-answer');
      performance.mark('pellory:large-answer');
    }
    let value;
    try {
      value = JSON.parse(body);
    } catch (error) {
      call.reject('unreadable answer: ' + error.message);
      return;
    }
    call.resolve(value);
  });

  document.addEventListener('pellory:event', (event) => {
    if (typeof event.detail !== 'string') return;
    let name, payload;
    try {
      [name, payload] = JSON.parse(event.detail);
      payload = JSON.parse(payload);
    } catch {
      return;
    }
    const handlers = listeners.get(name);
    if (!handlers) return;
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
  });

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
      const detail = JSON.stringify([id, String(name), text === undefined ? '{}' : text]);
      document.dispatchEvent(new CustomEvent('pellory:call', { detail }));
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
      setShown: (dir, image, stamp) =>
        call('window.setShown', { dir: dir ?? null, image: image ?? null, stamp: stamp ?? null }).then(
          () => undefined,
        ),
      stageReady: () => call('window.stageReady', {}).then(() => undefined),
    }),
    dialog: Object.freeze({
      open: (options) => call('dialog.open', options === undefined ? {} : options),
    }),
    app: Object.freeze({
      getVersion: () => call('app.getVersion', {}),
    }),
    image: Object.freeze({
      // { bytes, modified, width, height, exif } of an image file; see the interface's notes.
      info: (path) => call('image.info', { path }),
    }),
    clipboard: Object.freeze({
      copyImage: (path) => call('clipboard.copyImage', { path }).then(() => undefined),
      copyPath: (path) => call('clipboard.copyPath', { path }).then(() => undefined),
    }),
    file: Object.freeze({
      showInFolder: (path) => call('file.showInFolder', { path }).then(() => undefined),
    }),
    link: Object.freeze({
      // To the pages of the other windows, as the event "view-link".
      send: (message) => call('link.send', message).then(() => undefined),
    }),
    thumbnails: Object.freeze({
      // Thumbnail URLs the page let go of before they came; the host drops those still waiting.
      abandon: (urls) => call('thumbnails.abandon', { urls: urls.join('\n') }).then(() => undefined),
    }),
  };
  Object.defineProperty(window, 'pellory', { value: Object.freeze(api), enumerable: true });
})();
