// Pictures for the stage, fetched and decoded off screen so that showing one is a source swap.
// In fit mode the host is asked for a rendition the size of the stage in device pixels (the
// `?w=&h=` query of the local-file scheme); its X-Image-Width/Height headers give the original's
// size, which the page lays out with, so zoom, status and geometry read as for the original.

// Vector and possibly animated pictures are drawn from the original: a still rendition would
// lose what they are.
const ORIGINAL_ONLY = /\.(svg|gif)$/i;
const MAX_SIDE = 16384;

/** The rendition box for a stage of `stage` CSS pixels at `ratio` device pixels per CSS pixel. */
export function renditionBox(stage, ratio) {
  const r = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const w = Math.min(MAX_SIDE, Math.ceil(stage.w * r));
  const h = Math.min(MAX_SIDE, Math.ceil(stage.h * r));
  return w >= 1 && h >= 1 ? { w, h } : null;
}

export function renditionUrl(src, box) {
  return `${src}${src.includes('?') ? '&' : '?'}w=${box.w}&h=${box.h}`;
}

/** Whether a file of this name is worth a rendition at all. */
export function takesRendition(name) {
  return !ORIGINAL_ONLY.test(String(name || ''));
}

// A positive integer from a header, or 0.
function dimension(headers, name) {
  const v = Number.parseInt(headers.get(name) || '', 10);
  return Number.isFinite(v) && v > 0 ? v : 0;
}

/** Thrown when the host answered but refused the file: the picture cannot be opened. */
export class RefusedError extends Error {}

function aborted(signal) {
  return signal && signal.aborted;
}

function abortError() {
  return new DOMException('The load was abandoned', 'AbortError');
}

// Decodes into a detached element; `decode()` settles once the pixels are ready to paint. An
// abandoned load drops the source, which also ends a decode in progress.
async function decoded(url, signal) {
  const img = new Image();
  img.decoding = 'async';
  const drop = () => img.removeAttribute('src');
  signal?.addEventListener('abort', drop, { once: true });
  img.src = url;
  try {
    await img.decode();
  } catch (err) {
    drop();
    if (aborted(signal)) throw abortError();
    throw err;
  } finally {
    signal?.removeEventListener('abort', drop);
  }
  if (aborted(signal)) {
    drop();
    throw abortError();
  }
  return img;
}

/**
 * A decoded picture ready to show.
 *   url      what the stage's <img> takes as its source (shares the decoded data)
 *   natural  the original's size, for layout
 *   pixels   the size actually decoded (smaller than natural for a rendition)
 *   rendition  whether this is a rendition (an original may follow on zoom)
 *   box      the box it was asked for (null for an original)
 */
class Picture {
  constructor({ url, natural, pixels, rendition, box = null, owned, img }) {
    this.url = url;
    this.box = box; // the box a rendition was asked for
    this.natural = natural;
    this.pixels = pixels;
    this.rendition = rendition;
    this.owned = owned; // an object URL made here, revoked on release
    this.img = img;
  }

  /** Whether drawing at `scale` CSS pixels per original pixel needs more than was decoded. */
  tooCoarseAt(scale, ratio) {
    if (!this.rendition) return false;
    const have = this.pixels.w / this.natural.w;
    // A hundredth of slack: rounding in the host's box must not fetch the original at fit.
    return scale * ratio > have * 1.01;
  }

  release() {
    if (this.img) this.img.removeAttribute('src');
    this.img = null;
    if (this.owned) URL.revokeObjectURL(this.url);
    this.owned = false;
  }
}

/** Loads the original at `src` (a local-file URL or a blob URL). */
export async function loadOriginal(src, signal) {
  const img = await decoded(src, signal);
  const size = { w: img.naturalWidth, h: img.naturalHeight };
  return new Picture({ url: src, natural: size, pixels: size, rendition: false, owned: false, img });
}

// The rendition through fetch, for its headers. null when the host cannot give one (an older
// host, or a policy that refuses the request): the caller falls back to the original.
async function fetchRendition(src, box, signal) {
  let res;
  try {
    res = await fetch(renditionUrl(src, box), { signal, cache: 'no-store' });
  } catch (err) {
    if (aborted(signal)) throw abortError();
    return null;
  }
  if (!res.ok) throw new RefusedError(`HTTP ${res.status}`);
  const blob = await res.blob();
  if (aborted(signal)) throw abortError();
  const url = URL.createObjectURL(blob);
  let img;
  try {
    img = await decoded(url, signal);
  } catch (err) {
    URL.revokeObjectURL(url);
    throw err;
  }
  const pixels = { w: img.naturalWidth, h: img.naturalHeight };
  const w = dimension(res.headers, 'X-Image-Width');
  const h = dimension(res.headers, 'X-Image-Height');
  // Without the headers the bytes are taken for the original (a server that ignores the query).
  const natural = w && h ? { w, h } : pixels;
  const rendition = natural.w > pixels.w || natural.h > pixels.h;
  return new Picture({ url, natural, pixels, rendition, box: rendition ? box : null, owned: true, img });
}

/**
 * Loads the picture for a file: a rendition for `box` when one is wanted, else the original.
 * Rejects with an AbortError once `signal` aborts, and with another error when the file cannot
 * be shown.
 */
export async function loadPicture({ src, name, box, signal }) {
  if (box && takesRendition(name)) {
    const picture = await fetchRendition(src, box, signal);
    if (picture) return picture;
  }
  return loadOriginal(src, signal);
}
