// Thumbnails load only while their item is on screen, a few at a time. An image element is
// given the source it should show (`assign`); it is requested when its item comes into view
// (`want`) and abandoned if the item leaves before it has loaded (`drop`): removing the source
// attribute cancels the request and fires no event.

export class ThumbLoader {
  constructor(limit) {
    this.limit = limit;
    this.state = new WeakMap(); // img → { url, phase: 'idle' | 'queued' | 'loading' | 'done' }
    this.queue = new Set(); // imgs waiting for a free slot, in the order they were wanted
    this.loading = new Set();
    this.onSettled = (e) => this.settled(e.target);
  }

  get inFlight() {
    return this.loading.size;
  }

  // The source `img` should show from now on; whatever it showed or loaded before is let go.
  assign(img, url) {
    const s = this.state.get(img);
    if (s && s.url === url) return;
    if (s) this.drop(img);
    else {
      img.addEventListener('load', this.onSettled);
      img.addEventListener('error', this.onSettled);
    }
    if (img.hasAttribute('src')) img.removeAttribute('src');
    img.style.visibility = '';
    this.state.set(img, { url, phase: 'idle' });
  }

  want(img) {
    const s = this.state.get(img);
    if (!s || s.phase !== 'idle') return;
    s.phase = 'queued';
    this.queue.add(img);
    this.pump();
  }

  drop(img) {
    const s = this.state.get(img);
    if (!s) return;
    if (s.phase === 'queued') {
      this.queue.delete(img);
      s.phase = 'idle';
    } else if (s.phase === 'loading') {
      this.loading.delete(img);
      img.removeAttribute('src');
      s.phase = 'idle';
      this.pump();
    }
  }

  pump() {
    for (const img of this.queue) {
      if (this.loading.size >= this.limit) return;
      this.queue.delete(img);
      const s = this.state.get(img);
      s.phase = 'loading';
      this.loading.add(img);
      img.src = s.url;
    }
  }

  settled(img) {
    const s = this.state.get(img);
    // An event of a source that was let go since is not this load's.
    if (!s || s.phase !== 'loading' || img.getAttribute('src') !== s.url) return;
    s.phase = 'done';
    this.loading.delete(img);
    this.pump();
  }
}
