// The page interface as this page uses it, decided once at load: `hosted` says whether the shell
// injected it (its absence means a plain browser), and a service the host lacks is null.
import { stageReadyReporter } from './stage-ready.js';

export const hosted = window.pellory != null;

// A call goes to the member as it is at call time, so that a tool wrapping one after boot (the
// page benches do) still sees the calls.
function adaptHost(api) {
  const service = (group, name) =>
    api[group] && typeof api[group][name] === 'function' ? (...args) => api[group][name](...args) : null;
  const isFullscreen = service('window', 'isFullscreen');
  const setFullscreen = service('window', 'setFullscreen');
  return {
    invoke: (name, args) => api.invoke(name, args),
    listen: (event, handler) => api.listen(event, handler),
    fileSrc: (path) => api.convertFileSrc(path),
    setTitle: service('window', 'setTitle'),
    fullscreen: isFullscreen && setFullscreen ? { get: isFullscreen, set: setFullscreen } : null,
    setShown: service('window', 'setShown'),
    stageReady: service('window', 'stageReady'),
    abandonThumbnails: service('thumbnails', 'abandon'),
    onDragDrop: service('window', 'onDragDropEvent'),
    openDialog: service('dialog', 'open'),
    getVersion: service('app', 'getVersion'),
    imageInfo: service('image', 'info'),
    copyImage: service('clipboard', 'copyImage'),
    copyPath: service('clipboard', 'copyPath'),
    showInFolder: service('file', 'showInFolder'),
    sendLink: service('link', 'send'),
  };
}

export const host = hosted ? adaptHost(window.pellory) : null;

// The host's start-up picture covers the stage, and the host keeps the window's input, until this
// reports the page's own picture (its listeners stand long before). A step asked before the
// folder is listed waits in folder.js.
const stageReadyToHost = stageReadyReporter(host && host.stageReady);
let onFirstReady = [];
/** Runs `fn` once the stage first shows what the page opened (at once if it has). */
export function whenStageReady(fn) {
  if (onFirstReady) onFirstReady.push(fn);
  else fn();
}
export function reportStageReady() {
  stageReadyToHost();
  const waiting = onFirstReady;
  onFirstReady = null;
  if (waiting) for (const fn of waiting) fn();
}

// For answers the page has no use for: neither a thrown error nor a rejection escapes.
export function quietly(call) {
  try {
    Promise.resolve(call()).catch(() => {});
  } catch {
    // Same as a rejection.
  }
}

// Host failures arrive as one text; anything else (a thrown Error) is shown by its message.
export function failureText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

/** The URL of a local file: the host's local-file scheme, or the path itself in a browser. */
export function toSrc(path) {
  return hosted ? host.fileSrc(path) : path;
}

/**
 * The URL of a listed file's content as the listing saw it: its local-file URL with the
 * listing's content version (`v`) as a query part the host ignores. A file saved over gets
 * another URL, so neither the engine's memory cache nor anything the page keeps by URL can give
 * the old bytes for the new content.
 */
export function contentSrc(f) {
  const src = toSrc(f.path);
  return hosted && typeof f.v === 'string' && f.v ? `${src}?v=${encodeURIComponent(f.v)}` : src;
}
