// Runs in the channel's own script world, in the top frame of the program's pages only. The
// message handler exists in this world alone, so no other frame or script can post to the host.
// The page's bridge (bridge.js) reaches this world through DOM events on the shared document:
// their string details cross worlds as they are, synchronously, without a copy through another
// process.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.pellory;
  const text = (error) =>
    error !== null && typeof error === 'object' && typeof error.message === 'string'
      ? error.message
      : String(error);
  const answer = (detail) => document.dispatchEvent(new CustomEvent('pellory:answer', { detail }));

  document.addEventListener('pellory:call', (event) => {
    if (typeof event.detail !== 'string') return;
    let id, name, args;
    try {
      [id, name, args] = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (typeof id !== 'number') return;
    handler.postMessage({ name: String(name), args: String(args) }).then(
      (value) => answer(id + ':v:' + value),
      (error) => answer(id + ':e:' + text(error)),
    );
  });

  // The host calls this (in this world) to hand an event to the page; the payload stays JSON
  // text until the page parses it.
  globalThis.pelloryDeliver = (event, payload) => {
    const detail = JSON.stringify([String(event), String(payload)]);
    document.dispatchEvent(new CustomEvent('pellory:event', { detail }));
  };
})();
