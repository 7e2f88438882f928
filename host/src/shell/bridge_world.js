// Runs in the channel's own script world, in the top frame of the program's pages only. The
// message handler exists in this world alone, so no other frame or script can post to the host;
// the page's bridge (bridge.js) reaches it through the one port handed over below.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.pellory;
  const channel = new MessageChannel();
  const port = channel.port1;
  const text = (error) =>
    error !== null && typeof error === 'object' && typeof error.message === 'string'
      ? error.message
      : String(error);

  port.onmessage = ({ data }) => {
    if (data === null || typeof data !== 'object' || typeof data.id !== 'number') return;
    handler.postMessage({ name: String(data.name), args: String(data.args) }).then(
      (value) => port.postMessage({ id: data.id, ok: true, value }),
      (error) => port.postMessage({ id: data.id, ok: false, error: text(error) }),
    );
  };

  // The host calls this (in this world) to hand an event to the page; the payload stays JSON
  // text until the page parses it.
  globalThis.pelloryDeliver = (event, payload) => {
    port.postMessage({ event: String(event), payload: String(payload) });
  };

  window.postMessage({ pelloryChannel: 1 }, '*', [channel.port2]);
})();
