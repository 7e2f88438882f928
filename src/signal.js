// A list of listeners for one kind of news: the way a module tells others that what it owns
// changed, without knowing who listens. Listeners run in the order they subscribed.

export function signal() {
  const listeners = new Set();
  return {
    /** Calls `fn(news)` on every emit from now on; returns a function that stops it. */
    on(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    emit(news) {
      for (const fn of [...listeners]) fn(news);
    },
  };
}
