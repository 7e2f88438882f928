// The fake page-interface object for hosted mode. installFakeHost runs in the page (as an init
// script, before the page's own scripts) and defines window.pellory with exactly the surface of
// docs/page-interface.md. Every call is recorded in the page; every asynchronous call is answered
// by the Node side (FakeHost below) through one exposed binding, so tests can change answers at
// any time and write them as plain Node functions.
import { listDir } from './fixtures.mjs';

const FAIL = Symbol('fail');

/** An answer that rejects the call with `text` (the host's or shell's message). */
export function fail(text) {
  return { [FAIL]: true, text: String(text) };
}

/** An answer that settles only after `ms` milliseconds (`answer` may itself be fail(...) or a function). */
export function delayed(ms, answer) {
  return { delayMs: ms, answer };
}

// The channel's own refusals, worded as the host words them (host/src/lib/channel/commands.cpp).
/** The channel's text for a command nobody registered. */
export const UNKNOWN_COMMAND = (name) => `unknown command: ${name}`;
const NOT_ALLOWED = (service) => `not allowed: ${service}`;
const NOT_AN_OBJECT = (command) => `invalid arguments of ${command}: expected an object`;
const MISSING_ARGUMENT = (command, arg) => `missing argument "${arg}" of ${command}`;
const BAD_ARGUMENT = (command, arg, expected) => `invalid argument "${arg}" of ${command}: expected ${expected}`;

// The host's commands with their arguments ("string", or "string or null": null or missing), and
// the services the page may reach under dotted names. The channel checks a call against these
// before any command runs, so a wrong call is refused whatever answer a test set.
const COMMANDS = {
  list_images: { path: 'string' },
  startup_file: {},
  new_window: { path: 'string or null' },
};
const GRANTED = new Set([
  'app.getVersion', 'dialog.open', 'event.listen', 'event.unlisten',
  'window.setTitle', 'window.isFullscreen', 'window.setFullscreen', 'window.setShown',
  'window.stageReady',
  'thumbnails.abandon',
  'image.info', 'clipboard.copyImage', 'clipboard.copyPath', 'file.showInFolder', 'link.send',
]);

/** The channel's refusal of `invoke(name, args)`, or null when it would pass the call on. */
export function channelRefusal(name, args) {
  if (name.includes('.')) return GRANTED.has(name) ? null : NOT_ALLOWED(name);
  const argKinds = COMMANDS[name];
  if (!argKinds) return null; // a test may answer commands the host does not have
  if (args === null || typeof args !== 'object' || Array.isArray(args)) return NOT_AN_OBJECT(name);
  for (const [arg, kind] of Object.entries(argKinds)) {
    const value = args[arg];
    if (typeof value === 'string') continue;
    if (kind === 'string or null' && value == null) continue;
    if (value === undefined) return MISSING_ARGUMENT(name, arg);
    return BAD_ARGUMENT(name, arg, `a ${kind}`);
  }
  return null;
}

/**
 * Runs in the page. `cfg`: { binding, fileOrigin, omit: ["app.getVersion", ...], fullscreen }.
 */
export function installFakeHost(cfg) {
  const ask = window[cfg.binding];
  const calls = [];
  const listeners = new Map(); // event name -> Set of handlers (only once registered)
  const dragHandlers = new Set();
  const state = { fullscreen: !!cfg.fullscreen, title: null };
  let seq = 0;
  const now = () => performance.timeOrigin + performance.now();
  const plain = (v) => {
    if (typeof v === 'function') return '[function]';
    if (v === undefined) return null;
    try {
      return JSON.parse(JSON.stringify(v));
    } catch {
      return String(v);
    }
  };
  const record = (fn, args) => {
    const entry = { seq: ++seq, fn, args: args.map(plain), t: now(), done: null, outcome: 'pending' };
    calls.push(entry);
    return entry;
  };
  const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

  // Asks the Node side; `fallback` gives the default answer when neither the test nor the Node
  // side has one.
  async function answer(entry, fallback = async () => null) {
    try {
      const r = await ask(entry.fn, entry.args);
      if (r.delayMs) await sleep(r.delayMs);
      let value;
      if (r.kind === 'reject') throw r.text;
      else if (r.kind === 'value') value = r.value;
      else value = await fallback();
      entry.done = now();
      entry.outcome = 'fulfilled';
      entry.value = plain(value);
      return value;
    } catch (err) {
      entry.done = now();
      entry.outcome = 'rejected';
      entry.error = String(err);
      throw typeof err === 'string' ? err : String(err?.message ?? err);
    }
  }

  // encodeURIComponent keeps exactly the characters the host keeps: letters, digits, - _ . ! ~ * ' ( )
  const fileUrl = (path) => cfg.fileOrigin + '/__file/' + encodeURIComponent(String(path));

  const subscribe = (set, handler) => {
    set.add(handler);
    return async () => {
      set.delete(handler);
    };
  };

  const api = {
    invoke(name, args) {
      // Sent as the bridge sends it: no arguments are an empty object.
      return answer(record('invoke', [String(name), args === undefined ? {} : args]));
    },
    listen(event, handler) {
      const entry = record('listen', [event, handler]);
      return answer(entry, async () => undefined).then(() => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        return subscribe(listeners.get(event), handler);
      });
    },
    convertFileSrc(path) {
      const entry = record('convertFileSrc', [path]);
      const url = fileUrl(path);
      entry.done = entry.t;
      entry.outcome = 'fulfilled';
      entry.value = url;
      return url;
    },
    window: {
      setTitle(text) {
        return answer(record('window.setTitle', [text]), async () => {
          state.title = String(text);
        });
      },
      isFullscreen() {
        return answer(record('window.isFullscreen', []), async () => state.fullscreen);
      },
      setFullscreen(on) {
        return answer(record('window.setFullscreen', [on]), async () => {
          state.fullscreen = !!on;
        });
      },
      onDragDropEvent(handler) {
        const entry = record('window.onDragDropEvent', [handler]);
        return answer(entry, async () => undefined).then(() => subscribe(dragHandlers, handler));
      },
      setShown(dir, image, stamp) {
        return answer(record('window.setShown', [dir, image, stamp]), async () => undefined);
      },
      stageReady() {
        return answer(record('window.stageReady', []), async () => undefined);
      },
    },
    dialog: {
      open(options) {
        return answer(record('dialog.open', [options]), async () => null);
      },
    },
    app: {
      getVersion() {
        return answer(record('app.getVersion', []), async () => '0.4.0');
      },
    },
    image: {
      // Default: a file's facts without EXIF; tests answer "image.info" with their own.
      info(path) {
        return answer(record('image.info', [path]), async () => ({
          bytes: 0, modified: 0, width: null, height: null, exif: null,
        }));
      },
    },
    clipboard: {
      copyImage(path) {
        return answer(record('clipboard.copyImage', [path]), async () => undefined);
      },
      copyPath(path) {
        return answer(record('clipboard.copyPath', [path]), async () => undefined);
      },
    },
    file: {
      showInFolder(path) {
        return answer(record('file.showInFolder', [path]), async () => undefined);
      },
    },
    link: {
      send(message) {
        return answer(record('link.send', [message]), async () => undefined);
      },
    },
    thumbnails: {
      abandon(urls) {
        return answer(record('thumbnails.abandon', [urls]), async () => undefined);
      },
    },
  };

  for (const name of cfg.omit || []) {
    const parts = name.split('.');
    const last = parts.pop();
    const owner = parts.reduce((o, p) => o?.[p], api);
    if (owner) delete owner[last];
  }

  // The test's side door: not part of window.pellory.
  const deliver = (set, payload) => {
    let n = 0;
    for (const handler of [...set]) {
      handler({ payload });
      n++;
    }
    return n;
  };
  Object.defineProperty(window, '__pelloryFake', {
    enumerable: false,
    value: {
      calls,
      state,
      emit: (event, payload) => deliver(listeners.get(event) ?? new Set(), payload),
      drag: (payload) => deliver(dragHandlers, payload),
      clear: () => void calls.splice(0),
    },
  });
  Object.defineProperty(window, 'pellory', { value: api, enumerable: true, configurable: true, writable: true });
}

/**
 * The Node side of the fake host for one page. Answers are looked up by a key:
 *   "invoke:<command>" for commands, or the member name ("dialog.open", "app.getVersion",
 *   "window.setTitle", "window.isFullscreen", "window.setFullscreen", "listen:<event>",
 *   "window.onDragDropEvent").
 * An answer is a plain value, fail(text), delayed(ms, answer), or a function (args...) → any of
 * those (may be async; a thrown Error rejects with its message).
 * Without an answer: list_images lists the real folder (listDir), startup_file and new_window
 * answer null, other commands are refused as unknown, dialog.open answers null, getVersion
 * "0.4.0", the window services keep their state in the page.
 */
export class FakeHost {
  constructor(page, answers = {}, { remote } = {}) {
    this.page = page;
    this.answers = new Map(Object.entries(answers));
    this.remote = remote;
    this.log = []; // Node-side record of every asked call, survives reloads
  }

  /** Sets (or, with undefined, removes) the answer for a key. */
  answer(key, value) {
    if (value === undefined) this.answers.delete(key);
    else this.answers.set(key, value);
  }

  async _resolve(fn, args) {
    const key = fn === 'invoke' ? `invoke:${args[0]}` : fn === 'listen' ? `listen:${args[0]}` : fn;
    const callArgs = fn === 'invoke' ? [args[1]] : args;
    this.log.push({ fn, args });
    const refused = fn === 'invoke' ? channelRefusal(args[0], args[1]) : null;
    if (refused) return { kind: 'reject', text: refused };
    let a;
    if (this.answers.has(key)) a = this.answers.get(key);
    else if (key === 'invoke:list_images') a = ({ path }) => listDir(path, { remote: this.remote });
    else if (key === 'invoke:startup_file' || key === 'invoke:new_window') a = null;
    else if (fn === 'invoke') a = fail(UNKNOWN_COMMAND(args[0]));
    else return { kind: 'default' };
    return this._encode(a, callArgs);
  }

  async _encode(a, callArgs, delayMs = 0) {
    if (a && typeof a === 'object' && 'delayMs' in a && 'answer' in a) {
      return this._encode(a.answer, callArgs, delayMs + a.delayMs);
    }
    if (typeof a === 'function') {
      try {
        return this._encode(await a(...callArgs), callArgs, delayMs);
      } catch (err) {
        return { kind: 'reject', text: String(err?.message ?? err), delayMs };
      }
    }
    if (a && a[FAIL]) return { kind: 'reject', text: a.text, delayMs };
    return { kind: 'value', value: a === undefined ? null : a, delayMs };
  }

  /** The page's record of calls, in order: { seq, fn, args, t, done, outcome, value|error }. */
  async calls(fn) {
    const all = await this.page.evaluate(() => window.__pelloryFake.calls);
    return fn ? all.filter((c) => c.fn === fn || (fn.startsWith('invoke:') && c.fn === 'invoke' && c.args[0] === fn.slice(7))) : all;
  }

  /** Waits until a call matching `fn` (as in calls()) has been made `count` times; returns them. */
  async waitForCall(fn, { count = 1, settled = true, timeout = 15000 } = {}) {
    const start = Date.now();
    for (;;) {
      const found = (await this.calls(fn)).filter((c) => !settled || c.outcome !== 'pending');
      if (found.length >= count) return found;
      if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${count} × ${fn}; saw ${found.length}`);
      await new Promise((ok) => setTimeout(ok, 20));
    }
  }

  async clearCalls() {
    await this.page.evaluate(() => window.__pelloryFake.clear());
  }

  /** Delivers a host event to the page's registered listeners; resolves to how many got it. */
  emit(event, payload) {
    return this.page.evaluate(([e, p]) => window.__pelloryFake.emit(e, p), [event, payload]);
  }

  /** Delivers a drag-and-drop event: { type, paths?, position? }. */
  drag(payload) {
    return this.page.evaluate((p) => window.__pelloryFake.drag(p), payload);
  }

  /** The fake window's state: { fullscreen, title }. */
  state() {
    return this.page.evaluate(() => ({ ...window.__pelloryFake.state }));
  }
}
