// Tiles of the shown picture past its rendition. The host cuts the image into squares of
// TILE_SIDE pixels at levels 0 (full size), 1 (halved), 2 ... (`?tile=<col>,<row>&level=<n>` of
// the local-file scheme); this module asks for those the view shows at the level its scale needs,
// nearest the centre first, and lays them over the rendition inside the picture's container, in
// the image's own pixels: the container's one transform places rendition and tiles alike.
// A tile shows only once decoded, over the coarser picture, so nothing ever goes blank. While
// the view pans, the tiles a tile's width ahead of it come next, so that they are there when
// they come into view.

export const TILE_SIDE = 512;
export const MAX_LEVEL = 7;
// Requests in flight at once: as many as the host decodes at once (two), so the tile nearest
// the centre, asked first, is decoded first (the host takes the newest waiting request first),
// and a tile scrolled out of view is dropped before it was ever asked for.
const IN_FLIGHT = 2;

/** The size of an image of `natural` size at `level` (sides halved `level` times, rounded up). */
export function levelSize(natural, level) {
  const f = 2 ** level;
  return { w: Math.ceil(natural.w / f), h: Math.ceil(natural.h / f) };
}

/**
 * The coarsest level that still gives at least one pixel per device pixel at `deviceScale`
 * (device pixels per image pixel): 0 at 1:1 and above, 1 from a half, ...
 */
export function tileLevel(deviceScale) {
  if (!(deviceScale > 0)) return MAX_LEVEL;
  // A hundredth of slack: 1:1 computed through rounding must not ask the level above.
  const n = Math.floor(Math.log2(1.01 / deviceScale));
  return Math.max(0, Math.min(MAX_LEVEL, n));
}

export function tileUrl(src, { col, row, level }) {
  return `${src}${src.includes('?') ? '&' : '?'}tile=${col},${row}&level=${level}`;
}

/**
 * The part of the image the stage shows, in image pixels { x0, y0, x1, y1 }. `view`: the
 * picture layer's translation (tx, ty) and scale in CSS pixels, and the stage's size in CSS
 * pixels. `matrix` (turnMatrix of view-turn.js, or null) turns the image inside the layer: its
 * entries are 0 and ±1, so its inverse is its transpose.
 */
export function viewRect(view, matrix = null) {
  const xs = [-view.tx / view.scale, (view.stage.w - view.tx) / view.scale];
  const ys = [-view.ty / view.scale, (view.stage.h - view.ty) / view.scale];
  if (!matrix) return { x0: xs[0], y0: ys[0], x1: xs[1], y1: ys[1] };
  const [a, b, c, d, e, f] = matrix;
  const px = [];
  const py = [];
  for (const x of xs) {
    for (const y of ys) {
      px.push(a * (x - e) + b * (y - f));
      py.push(c * (x - e) + d * (y - f));
    }
  }
  return { x0: Math.min(...px), y0: Math.min(...py), x1: Math.max(...px), y1: Math.max(...py) };
}

/** The tiles at `level` inside `rect` (image pixels, as viewRect gives), nearest its centre first. */
export function visibleTiles(natural, level, rect) {
  const f = 2 ** level;
  const span = TILE_SIDE * f; // image pixels a tile covers
  const { w: cols, h: rows } = levelSize(natural, level);
  const lastCol = Math.ceil(cols / TILE_SIDE) - 1;
  const lastRow = Math.ceil(rows / TILE_SIDE) - 1;
  const { x0, y0, x1, y1 } = rect;
  const c0 = Math.max(0, Math.floor(x0 / span));
  const r0 = Math.max(0, Math.floor(y0 / span));
  const c1 = Math.min(lastCol, Math.ceil(x1 / span) - 1);
  const r1 = Math.min(lastRow, Math.ceil(y1 / span) - 1);
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  const out = [];
  for (let row = r0; row <= r1; row++) {
    for (let col = c0; col <= c1; col++) {
      const dx = (col + 0.5) * span - cx;
      const dy = (row + 0.5) * span - cy;
      out.push({ col, row, level, d: dx * dx + dy * dy });
    }
  }
  out.sort((a, b) => a.d - b.d);
  return out.map(({ col, row, level: l }) => ({ col, row, level: l }));
}

/** Where tile `t` lies in the image, in image pixels (the last ones cut at the image's edge). */
export function tilePlace(natural, t) {
  const span = TILE_SIDE * 2 ** t.level;
  const x = t.col * span;
  const y = t.row * span;
  return { x, y, w: Math.min(span, natural.w - x), h: Math.min(span, natural.h - y) };
}

const keyOf = (t) => `${t.level}/${t.col}/${t.row}`;

/**
 * The tiles of one stage. `layer` is an element inside the picture's container, at its top left;
 * `onUnavailable` is called once when the host cannot cut this picture into tiles.
 */
export class StageTiles {
  constructor(layer, { onUnavailable = () => {}, inFlight = IN_FLIGHT } = {}) {
    this.layer = layer;
    this.onUnavailable = onUnavailable;
    this.inFlight = inFlight;
    this.image = null; // { src, natural, have }: `have` device pixels per image pixel drawn below
    // key -> { t, img, state }: 'loading'; 'ready', decoded ahead but not on the layer; 'shown'
    this.tiles = new Map();
    this.wanted = []; // the view's tiles, nearest the centre first
    this.ahead = []; // tiles just past the view where it pans to, loaded after the view's
    this.last = null; // the level and rect of the last update, to tell a pan
    this.loading = 0;
    this.failed = false;
  }

  /**
   * The picture on the stage: its source URL, its natural size, and the image pixels per device
   * pixel its rendition gives (tiles are wanted only past that). null: none.
   */
  setImage(image) {
    if (this.image && image && this.image.src === image.src) {
      this.image = image;
      return;
    }
    this.clear();
    this.image = image;
    this.failed = false;
  }

  clear() {
    for (const entry of this.tiles.values()) this.drop(entry);
    this.tiles.clear();
    this.wanted = [];
    this.ahead = [];
    this.last = null;
    this.image = null;
  }

  /**
   * The view moved, zoomed or turned: `rect`, the image pixels the stage shows (viewRect), and
   * `deviceScale`, device pixels per image pixel.
   */
  update({ rect, deviceScale }) {
    const image = this.image;
    if (!image || this.failed || !(deviceScale > 0)) return;
    // The rendition is sharp enough: no tiles, and none kept.
    if (deviceScale <= image.have * 1.01) {
      this.wanted = [];
      this.ahead = [];
      this.last = null;
      for (const [key, entry] of this.tiles) {
        this.drop(entry);
        this.tiles.delete(key);
      }
      return;
    }
    const level = tileLevel(deviceScale);
    this.wanted = visibleTiles(image.natural, level, rect);
    this.ahead = this.leadTiles(level, rect);
    const keep = new Set([...this.wanted, ...this.ahead].map(keyOf));
    for (const key of keep) {
      const entry = this.tiles.get(key);
      if (entry?.state === 'ready') this.show(entry);
    }
    const complete = this.wanted.every((t) => this.tiles.get(keyOf(t))?.state === 'shown');
    for (const [key, entry] of this.tiles) {
      if (keep.has(key)) continue;
      // Out of view, or of another level: a tile still under the view stays until the level
      // asked for covers it, so no part of the picture turns coarse in between.
      const under = entry.t.level !== level && entry.state === 'shown' && !complete;
      if (under && this.overlaps(entry.t, rect)) continue;
      this.drop(entry);
      this.tiles.delete(key);
    }
    this.pump();
  }

  // The tiles one tile's span past `rect` on the sides the view moved towards since the last
  // update, at the same scale and stage size (a pan); those of the last pan while the view
  // stands; none after a zoom.
  leadTiles(level, rect) {
    const last = this.last;
    this.last = { level, rect };
    if (!last || last.level !== level) return [];
    const same = (a, b) => Math.abs(a - b) < 0.5;
    if (!same(rect.x1 - rect.x0, last.rect.x1 - last.rect.x0) || !same(rect.y1 - rect.y0, last.rect.y1 - last.rect.y0)) {
      return [];
    }
    const dx = rect.x0 - last.rect.x0;
    const dy = rect.y0 - last.rect.y0;
    const inView = new Set(this.wanted.map(keyOf));
    if (dx === 0 && dy === 0) return this.ahead.filter((t) => !inView.has(keyOf(t)));
    const span = TILE_SIDE * 2 ** level;
    const past = {
      x0: dx < 0 ? rect.x0 - span : rect.x0,
      y0: dy < 0 ? rect.y0 - span : rect.y0,
      x1: dx > 0 ? rect.x1 + span : rect.x1,
      y1: dy > 0 ? rect.y1 + span : rect.y1,
    };
    return visibleTiles(this.image.natural, level, past).filter((t) => !inView.has(keyOf(t)));
  }

  /**
   * Loads the full-size tiles under `rect` (image pixels) ahead of a zoom, while the view does not
   * need them: the next update keeps those it shows and drops the rest.
   */
  warm(rect) {
    const image = this.image;
    if (!image || this.failed || this.wanted.length > 0) return;
    // A few at most (a square no larger than a tile touches four): no need to queue them.
    for (const t of visibleTiles(image.natural, 0, rect)) {
      if (!this.tiles.has(keyOf(t))) this.load(t);
    }
  }

  overlaps(t, rect) {
    const p = tilePlace(this.image.natural, t);
    return p.x < rect.x1 && p.y < rect.y1 && p.x + p.w > rect.x0 && p.y + p.h > rect.y0;
  }

  // Starts the nearest wanted tiles while slots are free, then those ahead of a pan.
  pump() {
    for (const t of [...this.wanted, ...this.ahead]) {
      if (this.loading >= this.inFlight) return;
      if (this.tiles.has(keyOf(t))) continue;
      this.load(t);
    }
  }

  load(t) {
    const image = this.image;
    const img = new Image();
    img.decoding = 'async';
    img.alt = '';
    img.draggable = false;
    const entry = { t, img, state: 'loading' };
    this.tiles.set(keyOf(t), entry);
    this.loading++;
    img.src = tileUrl(image.src, t);
    img.decode().then(
      () => {
        this.loading--;
        if (!this.current(entry, image)) return;
        // A tile loaded ahead of a zoom waits off the layer: drawn at the fitted scale it would
        // only cost the compositor work on every frame until the zoom comes.
        if (!this.isWanted(t)) {
          entry.state = 'ready';
          return;
        }
        this.show(entry);
        this.afterShown(t.level);
        this.pump();
      },
      () => {
        this.loading--;
        if (!this.current(entry, image)) return;
        // The host does not tile this picture (a kind it cannot cut, a damaged file): no tile
        // is asked again, and the caller takes another road.
        this.failed = true;
        this.clear();
        this.image = image;
        this.onUnavailable(image);
      },
    );
  }

  // Whether a tile that came is still wanted: its entry not dropped, its picture still the one
  // shown. By the picture's source: every draw hands in a fresh description of the same picture.
  current(entry, image) {
    return this.tiles.get(keyOf(entry.t)) === entry && this.image?.src === image.src;
  }

  isWanted(t) {
    const key = keyOf(t);
    return [...this.wanted, ...this.ahead].some((w) => keyOf(w) === key);
  }

  show(entry) {
    entry.state = 'shown';
    this.place(entry);
  }

  place(entry) {
    const p = tilePlace(this.image.natural, entry.t);
    const s = entry.img.style;
    s.left = `${p.x}px`;
    s.top = `${p.y}px`;
    s.width = `${p.w}px`;
    s.height = `${p.h}px`;
    // Finer levels over coarser ones.
    s.zIndex = String(MAX_LEVEL + 1 - entry.t.level);
    entry.img.className = 'tile';
    this.layer.append(entry.img);
  }

  // Once every tile the view wants is shown, the other levels' tiles under it can go.
  afterShown(level) {
    const complete = this.wanted.every((t) => this.tiles.get(keyOf(t))?.state === 'shown');
    if (!complete) return;
    for (const [key, entry] of this.tiles) {
      if (entry.t.level !== level) {
        this.drop(entry);
        this.tiles.delete(key);
      }
    }
  }

  drop(entry) {
    // Dropping the source ends a request or decode still under way and frees the pixels.
    entry.img.removeAttribute('src');
    entry.img.remove();
  }

  /** For tests and benches: the tiles on screen and those on their way. */
  state() {
    let shown = 0;
    let loading = 0;
    let ready = 0;
    for (const e of this.tiles.values()) {
      if (e.state === 'shown') shown++;
      else if (e.state === 'ready') ready++;
      else loading++;
    }
    return { shown, loading, ready, wanted: this.wanted.length };
  }
}
