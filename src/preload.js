// The pictures the page keeps decoded: the one on screen and at most two neighbours, so that a
// step shows a picture that is already decoded. Loads that stop mattering (a jump, another
// folder, a key pressed again before the last picture came) are abandoned and their memory freed.

/**
 * The neighbours of `index` among `count` files, the one in the direction of travel first
 * (`direction` +1 or -1), wrapping around as stepping does; never `index` itself, never twice.
 */
export function neighbourOrder(index, count, direction) {
  if (!(count > 1) || !(index >= 0 && index < count)) return [];
  const d = direction < 0 ? -1 : 1;
  const out = [];
  for (const k of [index + d, index - d]) {
    const i = (k + count) % count;
    if (i !== index && !out.includes(i)) out.push(i);
  }
  return out;
}

// The content version (the listing's `v`) a file names, or null when it names none (a path
// opened before its folder was listed, a file picked in a plain browser).
const versionOf = (file) => (file && file.v != null ? file.v : null);

// Whether a picture loaded for content version `had` shows `file`: the same version, or none
// asked for.
function sameContent(had, file) {
  const want = versionOf(file);
  return want === null || had === want;
}

/**
 * Loads by key, at most one load per key, and forgets whatever it is told to drop. A picture of
 * other content than the file asked for (saved over since) is dropped and loaded again.
 */
export class PictureStore {
  #entries = new Map();
  #load;

  /** `load(file, signal)` resolves to a picture with a `release()`. */
  constructor(load) {
    this.#load = load;
  }

  /**
   * The entry of `key`: { file, v (the content version loaded), promise, picture (once decoded),
   * failed }. Starts the load once per content version.
   */
  request(key, file) {
    let entry = this.#entries.get(key);
    if (entry && sameContent(entry.v, file)) return entry;
    if (entry) this.#drop(entry);
    const controller = new AbortController();
    entry = { key, file, v: versionOf(file), controller, picture: null, failed: false, promise: null };
    entry.promise = this.#load(file, controller.signal).then(
      (picture) => {
        // Dropped while the last bytes were decoding: nobody will release it later.
        if (this.#entries.get(entry.key) !== entry) {
          picture.release();
          throw new DOMException('The load was abandoned', 'AbortError');
        }
        entry.picture = picture;
        return picture;
      },
      (err) => {
        entry.failed = true;
        // A failure is not kept: asking again (the user steps back) tries again.
        if (this.#entries.get(entry.key) === entry) this.#entries.delete(entry.key);
        throw err;
      },
    );
    // Nobody may be waiting for a preload; its failure must not surface as unhandled.
    entry.promise.catch(() => {});
    this.#entries.set(key, entry);
    return entry;
  }

  get(key) {
    return this.#entries.get(key) || null;
  }

  /** Puts a picture loaded elsewhere under `key`, releasing what was there. */
  put(key, file, picture) {
    const old = this.#entries.get(key);
    if (old && old.picture === picture) return old;
    if (old) this.#drop(old);
    const entry = {
      key,
      file,
      v: versionOf(file),
      controller: null,
      picture,
      failed: false,
      promise: Promise.resolve(picture),
    };
    this.#entries.set(key, entry);
    return entry;
  }

  /**
   * Files the entry of `from` under `to` (loading or not) for `file`; `to` may be `from`. A
   * picture loaded by path alone (read just now) takes the file's content version; one loaded for
   * a version keeps it, so that a listing that found other content has it loaded again. False
   * when there is none to move.
   */
  rekey(from, to, file) {
    const entry = this.#entries.get(from);
    if (!entry || (from !== to && this.#entries.has(to))) return false;
    this.#entries.delete(from);
    entry.key = to;
    entry.file = file;
    if (entry.v === null) entry.v = versionOf(file);
    this.#entries.set(to, entry);
    return true;
  }

  /** Abandons every load and releases every picture whose key is not in `keys`. */
  keepOnly(keys) {
    for (const entry of [...this.#entries.values()]) if (!keys.has(entry.key)) this.#drop(entry);
  }

  #drop(entry) {
    this.#entries.delete(entry.key);
    if (entry.controller) entry.controller.abort();
    if (entry.picture) entry.picture.release();
  }

  /** Keys with their state ('loading' or 'ready'), content version and, once ready, source. */
  snapshot() {
    return [...this.#entries.values()].map((e) => ({
      key: e.key,
      state: e.picture ? 'ready' : 'loading',
      url: e.picture ? e.picture.url : null,
      v: e.v,
    }));
  }
}

/**
 * Preloads the neighbours of the shown file one after the other (two decodes at once would only
 * slow the one the user is waiting for). A newer call supersedes an older one at once.
 */
export class Preloader {
  #store;
  #run = 0;

  constructor(store) {
    this.#store = store;
  }

  /** Stops the current round; loads already done stay in the store. */
  cancel() {
    this.#run++;
  }

  /** `items`: [{ key, file }] in order; `allowed(file)` says whether the file may be read. */
  async around(items, allowed) {
    const run = ++this.#run;
    for (const { key, file } of items) {
      if (run !== this.#run) return;
      if (!allowed(file)) continue;
      try {
        await this.#store.request(key, file).promise;
      } catch {
        // A neighbour that cannot be shown is reported when the user steps onto it.
      }
    }
  }
}
