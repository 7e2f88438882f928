// The side list as a window onto the folder: only the items near the visible part of the list
// exist as elements; two spacers take the exact height the others would take. Every item of a
// presentation has one fixed height (set by the style sheet, read here from its --vl-* custom
// properties), so where an item lies and how far to scroll to show it is arithmetic, never
// layout. Items keep their order in the list: folder items, the separator, image items.

const px = (style, name) => parseFloat(style.getPropertyValue(name)) || 0;

export class VirtualList {
  // `build` makes the elements: folder(k) and separator() build a new item; image(i, reuse)
  // fills `reuse` (an image item that left the window) or builds a new one. `shown(li, i)` and
  // `hidden(li, i)` report image items entering and leaving the visible part of the list.
  constructor(list, build, { shown = () => {}, hidden = () => {} } = {}) {
    this.list = list;
    this.build = build;
    this.shown = shown;
    this.hidden = hidden;
    this.nFolders = 0;
    this.hasSep = false;
    this.count = 0;
    this.active = -1;
    this.first = 0; // ordinals [first, end) are in the list
    this.end = 0;
    this.rows = []; // their elements, in order
    this.visible = new Set(); // image items reported shown
    this.pool = []; // image items out of the list, for reuse
    this.geo = null;
    list.addEventListener('scroll', () => this.update(), { passive: true });
    new ResizeObserver(() => {
      this.geo = null;
      this.update();
    }).observe(list);
  }

  // A new set of items: `folders` folder items, a separator when `sep`, `count` image items.
  // Scrolls to the top, as a rebuilt list does.
  reset({ folders = 0, sep = false, count = 0 } = {}) {
    this.clear();
    this.nFolders = folders;
    this.hasSep = sep;
    this.count = count;
    this.active = -1;
    this.geo = null;
    this.list.scrollTop = 0;
    this.update();
  }

  clear() {
    for (const li of this.visible) this.hidden(li, Number(li.dataset.i));
    this.visible.clear();
    this.list.replaceChildren();
    this.rows = [];
    this.pool = [];
    this.first = 0;
    this.end = 0;
  }

  get heads() {
    return this.nFolders + (this.hasSep ? 1 : 0);
  }

  get total() {
    return this.heads + this.count;
  }

  // Sizes from the style sheet, read once per presentation and list width.
  geometry() {
    if (this.geo) return this.geo;
    const s = getComputedStyle(this.list);
    const pad = px(s, '--vl-pad');
    const gap = px(s, '--vl-gap');
    const tile = px(s, '--vl-tile');
    const width = this.list.clientWidth - 2 * pad;
    const cols = tile > 0 ? Math.max(1, Math.floor((width + gap) / (tile + gap))) : 1;
    const g = {
      pad,
      gap,
      cols,
      folder: px(s, '--vl-folder') + gap,
      sep: px(s, '--vl-sep') + gap,
      row: px(s, '--vl-row') + gap,
      thumb: px(s, '--vl-thumb'),
    };
    g.sepTop = this.nFolders * g.folder;
    g.imgTop = g.sepTop + (this.hasSep ? g.sep : 0);
    g.rowCount = Math.ceil(this.count / cols);
    // The last item has no gap after it.
    const bottom = g.imgTop + g.rowCount * g.row;
    g.height = this.total ? Math.max(0, bottom - gap) : 0;
    this.geo = g;
    return g;
  }

  // Top and height of item `o` (an ordinal: folders, separator, images), from the content's top.
  box(o) {
    const g = this.geometry();
    if (o < this.nFolders) return { top: o * g.folder, height: g.folder - g.gap };
    if (o < this.heads) return { top: g.sepTop, height: g.sep - g.gap };
    const row = Math.floor((o - this.heads) / g.cols);
    return { top: g.imgTop + row * g.row, height: g.row - g.gap };
  }

  // The first ordinal whose box ends below y (content coordinates), rounded to a row's start.
  ordinalAt(y) {
    const g = this.geometry();
    if (y < g.sepTop) return Math.max(0, Math.floor(y / g.folder));
    if (y < g.imgTop) return this.nFolders;
    const row = Math.min(Math.max(0, g.rowCount - 1), Math.floor((y - g.imgTop) / g.row));
    return Math.min(this.total, this.heads + row * g.cols);
  }

  // The ordinal just past the last item that starts above y.
  ordinalEnd(y) {
    const g = this.geometry();
    if (y <= g.sepTop) return Math.min(this.nFolders, Math.ceil(y / g.folder));
    if (y <= g.imgTop) return this.heads;
    const rows = Math.ceil((y - g.imgTop) / g.row);
    return Math.min(this.total, this.heads + rows * g.cols);
  }

  // The image positions whose items are wholly or partly in view now.
  visibleRange() {
    const g = this.geometry();
    const top = this.list.scrollTop - g.pad;
    const bottom = top + this.list.clientHeight;
    const a = Math.max(this.heads, this.ordinalAt(top));
    const b = this.ordinalEnd(bottom);
    return [a - this.heads, Math.max(a, b) - this.heads];
  }

  // Brings the list's elements in line with the scroll position: items within half a view (at
  // least 200 px) of the visible part exist, the rest are dropped or reused.
  update() {
    const list = this.list;
    if (!this.total) {
      this.spacers(0, 0, 0);
      return;
    }
    const g = this.geometry();
    const view = list.clientHeight;
    const margin = Math.max(200, view / 2);
    const top = list.scrollTop - g.pad;
    const a = this.ordinalAt(Math.max(0, top - margin));
    const b = Math.max(a + 1, this.ordinalEnd(Math.min(g.height, top + view + margin)));
    this.setWindow(a, Math.min(b, this.total));
    const startBox = this.box(this.first);
    const endBox = this.box(this.end - 1);
    this.spacers(startBox.top, g.height - (endBox.top + endBox.height), g.gap);
    this.report();
  }

  // The list's ::before and ::after stand in for the items before and after the window. In the
  // grid each is a row of its own with a gap after or before it, hence the gap taken off, and
  // none at all where there is nothing to stand in for.
  spacers(before, after, gap) {
    const st = this.list.style;
    st.setProperty('--vl-before', `${Math.max(0, before - gap)}px`);
    st.setProperty('--vl-before-on', before > 0 ? 'block' : 'none');
    st.setProperty('--vl-after', `${Math.max(0, after - gap)}px`);
    st.setProperty('--vl-after-on', after > 0 ? 'block' : 'none');
  }

  setWindow(a, b) {
    if (a >= this.end || b <= this.first) {
      // No overlap: everything goes, the new window comes in one piece.
      for (let k = this.rows.length - 1; k >= 0; k--) this.release(this.rows[k]);
      this.rows = [];
      const frag = document.createDocumentFragment();
      for (let o = a; o < b; o++) frag.append(this.make(o));
      this.rows = [...frag.children];
      this.list.replaceChildren(frag);
    } else {
      while (this.first < a) {
        this.release(this.rows.shift());
        this.first++;
      }
      while (this.end > b) {
        this.release(this.rows.pop());
        this.end--;
      }
      if (a < this.first) {
        const frag = document.createDocumentFragment();
        for (let o = a; o < this.first; o++) frag.append(this.make(o));
        const added = [...frag.children];
        this.list.prepend(frag);
        this.rows = added.concat(this.rows);
      }
      if (b > this.end) {
        const frag = document.createDocumentFragment();
        for (let o = this.end; o < b; o++) frag.append(this.make(o));
        const added = [...frag.children];
        this.list.append(frag);
        this.rows = this.rows.concat(added);
      }
    }
    this.first = a;
    this.end = b;
  }

  make(o) {
    if (o < this.nFolders) return this.build.folder(o);
    if (o < this.heads) return this.build.separator();
    const i = o - this.heads;
    const li = this.build.image(i, this.pool.pop() ?? null);
    li.classList.toggle('active', i === this.active);
    return li;
  }

  release(li) {
    li.remove();
    if (li.dataset.i === undefined) return;
    if (this.visible.delete(li)) this.hidden(li, Number(li.dataset.i));
    li.classList.remove('active');
    this.pool.push(li);
  }

  // Tells which image items came into view and which left it.
  report() {
    const [va, vb] = this.visibleRange();
    for (const li of this.visible) {
      const i = Number(li.dataset.i);
      if (i < va || i >= vb) {
        this.visible.delete(li);
        this.hidden(li, i);
      }
    }
    const from = Math.max(va, this.first - this.heads);
    const to = Math.min(vb, this.end - this.heads);
    for (let i = from; i < to; i++) {
      const li = this.rows[i + this.heads - this.first];
      if (li && !this.visible.has(li)) {
        this.visible.add(li);
        this.shown(li, i);
      }
    }
  }

  // The element of image position i, when it is in the list.
  item(i) {
    const o = i + this.heads;
    return o >= this.first && o < this.end ? this.rows[o - this.first] : null;
  }

  // Marks image position i (or none, with -1) and scrolls by the least amount that shows it
  // whole, not at all when it is in view already.
  setActive(i) {
    const old = this.active >= 0 ? this.item(this.active) : null;
    if (old) old.classList.remove('active');
    this.active = i;
    if (i < 0 || i >= this.count) return;
    const g = this.geometry();
    const b = this.box(i + this.heads);
    const top = g.pad + b.top;
    const bottom = top + b.height;
    const list = this.list;
    if (top < list.scrollTop) list.scrollTop = top;
    else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
    // Drawn now rather than at the next scroll event, so the item exists when this returns.
    this.update();
    const li = this.item(i);
    if (li) li.classList.add('active');
  }
}
