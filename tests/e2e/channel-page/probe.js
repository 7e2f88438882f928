// The probe page: runs the steps the test hands to this window and reports each result.
const host = window.pellory;
const received = [];  // events seen by listen handlers: { event, payload }
const drags = [];
const unlisteners = new Map();
const text = (e) => (typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e));

async function settle(promise) {
  try {
    return { ok: true, value: await promise };
  } catch (error) {
    return { ok: false, error: text(error), type: typeof error };
  }
}

function frameReport(frame) {
  const w = frame.contentWindow;
  return {
    pellory: typeof w.pellory,
    handler: typeof (w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.pellory),
    url: w.location.href,
  };
}

async function readUrl(url, range) {
  const response = await fetch(url, range ? { headers: { Range: range } } : {});
  const bytes = new Uint8Array(await response.arrayBuffer());
  return {
    status: response.status,
    type: response.headers.get('Content-Type'),
    contentRange: response.headers.get('Content-Range'),
    length: bytes.length,
    head: Array.from(bytes.slice(0, 16)),
  };
}

const steps = {
  invoke: ({ name, args }) => settle(host.invoke(name, args)),
  // Several calls at once; answers are matched to their calls whatever their order.
  invokeMany: async ({ calls }) => Promise.all(calls.map(([n, a]) => settle(host.invoke(n, a)))),
  service: ({ path, args }) => {
    const [area, name] = path.split('.');
    return settle(host[area][name](...(args || [])));
  },
  listen: async ({ event }) => {
    const result = await settle(
      host.listen(event, ({ payload }) => received.push({ event, payload })),
    );
    if (result.ok) {
      unlisteners.set(event, result.value);
      result.value = typeof result.value;
    }
    return result;
  },
  unlisten: async ({ event }) => settle(unlisteners.get(event)()),
  events: () => received.splice(0),
  dragEvents: () => drags.splice(0),
  listenDrags: async () => {
    const r = await settle(host.window.onDragDropEvent(({ payload }) => drags.push(payload)));
    return { ok: r.ok };
  },
  interface: () => ({
    pellory: typeof window.pellory,
    keys: Object.keys(window.pellory || {}),
    handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pellory),
    frame: frameReport(document.getElementById('frame')),
    blank: frameReport(document.getElementById('blank')),
    url: location.href,
  }),
  navigate: async ({ url }) => {
    location.href = url;
    await new Promise((r) => setTimeout(r, 500));
    return { url: location.href };
  },
  dialogs: () => {
    const alerted = window.alert('hello');
    const confirmed = window.confirm('sure?');
    return settle(confirmed).then((c) => ({ alert: alerted === undefined, confirm: c }));
  },
  fileUrl: ({ path }) => host.convertFileSrc(path),
  image: ({ path }) =>
    new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve({ loaded: true, width: img.naturalWidth, height: img.naturalHeight });
      img.onerror = () => resolve({ loaded: false });
      img.src = host.convertFileSrc(path);
    }),
  read: async ({ path, range }) => {
    const url = host.convertFileSrc(path);
    const started = performance.now();
    const race = new Promise((resolve) => setTimeout(() => resolve({ timedOut: true }), 5000));
    const result = await Promise.race([readUrl(url, range).catch((e) => ({ failed: text(e) })), race]);
    result.ms = performance.now() - started;
    return result;
  },
  // Bench: sequential round trips of a command.
  // The page's clock ticks in whole milliseconds here: time batches of ten calls.
  roundTrips: async ({ name, args, count }) => {
    const times = [];
    for (let i = 0; i < count; i += 10) {
      const t0 = performance.now();
      for (let j = 0; j < 10; j++) await host.invoke(name, args);
      times.push((performance.now() - t0) / 10);
    }
    return times;
  },
  bigAnswer: async ({ count }) => {
    const answer = await host.invoke('probe_big', { count });
    const parsedAt = (performance.timeOrigin + performance.now()) * 1000;
    return { ms: (parsedAt - answer.sentAtUs) / 1000, bytes: answer.bytes, entries: answer.listing.entries.length };
  },
  // A rendition as the viewer asks for one: its answer's headers, and the image it decodes to.
  rendition: async ({ path, query }) => {
    const started = performance.now();
    try {
      const response = await fetch(host.convertFileSrc(path) + query);
      const blob = await response.blob();
      const answer = {
        status: response.status,
        type: response.headers.get('Content-Type'),
        width: response.headers.get('X-Image-Width'),
        height: response.headers.get('X-Image-Height'),
        bytes: blob.size,
      };
      try {
        const bitmap = await createImageBitmap(blob);
        answer.decoded = { width: bitmap.width, height: bitmap.height };
      } catch (e) {
        answer.decoded = { failed: text(e) };
      }
      return { ...answer, ms: performance.now() - started };
    } catch (e) {
      return { failed: text(e), ms: performance.now() - started };
    }
  },
  readSpeed: async ({ path }) => {
    const t0 = performance.now();
    const response = await fetch(host.convertFileSrc(path));
    const reader = response.body.getReader();
    let bytes = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      bytes += value.length;
    }
    return { bytes, ms: performance.now() - t0 };
  },
};

async function run(step) {
  let result;
  try {
    result = await steps[step.step](step.args || {});
  } catch (error) {
    result = { thrown: text(error) };
  }
  await host.invoke('probe_report', { id: step.id, result });
}

// Steps run side by side: one that waits (an open dialog) does not hold up the next.
async function loop() {
  for (;;) run(await host.invoke('probe_next', {}));
}

if (host) loop();
