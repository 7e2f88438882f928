// Thumbnails load only while their item is on screen, a few at a time. An image element is
// given the source it should show (`assign`); it is requested when its item comes into view
// (`want`) and abandoned if the item leaves before it has loaded (`drop`): removing the source
// attribute cancels the request and fires no event.
//
// The engine does not tell the host of a cancelled request, which would go on decoding every
// thumbnail the list ever showed; so the sources abandoned while loading are handed to
// `abandon(urls)`, gathered per task, for the host to drop those it has not started on. The
// host answers a dropped request with a failure. Should a source be asked for again before the
// host heard of the first request's end, that failure can fall on the new request: an error
// of a source once abandoned is therefore retried once.

export class ThumbLoader {
  constructor(limit, abandon = null) {
    this.limit = limit;
    this.abandon = abandon;
    this.state = new WeakMap(); // img → { url, phase: 'idle' | 'queued' | 'loading' | 'done', retried }
    this.queue = new Set(); // imgs waiting for a free slot, in the order they were wanted
    this.loading = new Set();
    this.abandoned = new Set(); // sources let go while loading, whose first error is retried
    this.toReport = [];
    this.onSettled = (e) => this.settled(e.target, e.type === 'error');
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
    this.state.set(img, { url, phase: 'idle', retried: false });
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
      this.report(s.url);
      this.pump();
    }
  }

  report(url) {
    // Only a source asked for again soon after can meet a failure meant for the first request.
    this.abandoned.delete(url);
    this.abandoned.add(url);
    if (this.abandoned.size > 256) this.abandoned.delete(this.abandoned.values().next().value);
    if (!this.abandon) return;
    if (this.toReport.length === 0) {
      queueMicrotask(() => {
        const urls = this.toReport;
        this.toReport = [];
        this.abandon(urls);
      });
    }
    this.toReport.push(url);
  }

  pump() {
    for (const img of this.queue) {
      if (this.loading.size >= this.limit) return;
      this.queue.delete(img);
      const s = this.state.get(img);
      s.phase = 'loading';
      s.retried = false;
      this.loading.add(img);
      img.src = s.url;
    }
  }

  settled(img, failed) {
    const s = this.state.get(img);
    // An event of a source that was let go since is not this load's.
    if (!s || s.phase !== 'loading' || img.getAttribute('src') !== s.url) return;
    if (failed && !s.retried && this.abandoned.has(s.url)) {
      // Perhaps the host dropped this request for an earlier one's sake: ask once more.
      this.abandoned.delete(s.url);
      s.retried = true;
      img.removeAttribute('src');
      img.style.visibility = '';
      img.src = s.url;
      return;
    }
    if (!failed) this.abandoned.delete(s.url);
    s.phase = 'done';
    this.loading.delete(img);
    this.pump();
  }
}
