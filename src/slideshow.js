// The slideshow: steps to the next picture every interval until anything the user does stops
// it. The timer functions can be replaced, so the logic is tested without waiting.

export const SLIDE_INTERVALS = Object.freeze([2, 3, 5, 10, 20, 60]);
export const DEFAULT_SLIDE_INTERVAL = 5;

/** The interval in seconds a stored setting gives: a positive number of seconds, else the default. */
export function slideInterval(stored) {
  const n = Number(stored);
  return Number.isFinite(n) && n >= 0.5 && n <= 3600 ? n : DEFAULT_SLIDE_INTERVAL;
}

/**
 * `next()` shows the next picture; `onChange(running)` hears of starts and stops.
 * Returns { start(seconds), stop(), running() }.
 */
export function createSlideshow({ next, onChange = () => {}, setTimer = setTimeout, clearTimer = clearTimeout }) {
  let timer = null;
  let seconds = DEFAULT_SLIDE_INTERVAL;
  const tick = () => {
    timer = setTimer(tick, seconds * 1000);
    next();
  };
  return {
    start(interval) {
      if (timer !== null) clearTimer(timer);
      seconds = slideInterval(interval);
      timer = setTimer(tick, seconds * 1000);
      onChange(true);
    },
    stop() {
      if (timer === null) return false;
      clearTimer(timer);
      timer = null;
      onChange(false);
      return true;
    },
    running: () => timer !== null,
  };
}
