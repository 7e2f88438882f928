// The slideshow's timing, on a hand-driven clock: a step every interval, the interval from the
// setting (the default for anything unusable), and a stop that leaves no timer behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createSlideshow, slideInterval, DEFAULT_SLIDE_INTERVAL } from '../../src/slideshow.js';

function clock() {
  let now = 0;
  let seq = 0;
  const timers = new Map();
  return {
    setTimer: (fn, ms) => (timers.set(++seq, { at: now + ms, fn }), seq),
    clearTimer: (id) => timers.delete(id),
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = end;
    },
    pending: () => timers.size,
  };
}

test('steps once per interval until stopped, and reports starts and stops', () => {
  const c = clock();
  let steps = 0;
  const heard = [];
  const show = createSlideshow({ next: () => steps++, onChange: (on) => heard.push(on), ...c });
  show.start(3);
  c.advance(2999);
  assert.equal(steps, 0);
  c.advance(1);
  assert.equal(steps, 1);
  c.advance(9000);
  assert.equal(steps, 4);
  assert.equal(show.running(), true);
  assert.equal(show.stop(), true);
  assert.equal(c.pending(), 0);
  c.advance(60000);
  assert.equal(steps, 4);
  assert.equal(show.stop(), false, 'a second stop does nothing');
  show.start(3);
  show.start(10); // restarting replaces the timer, never adds one
  assert.equal(c.pending(), 1);
  c.advance(9999);
  assert.equal(steps, 4);
  c.advance(1);
  assert.equal(steps, 5);
  assert.deepEqual(heard, [true, false, true, true]);
});

test('the interval setting: seconds within reason, the default otherwise', () => {
  const cases = [[2, 2], ['10', 10], [0.5, 0.5], [0, DEFAULT_SLIDE_INTERVAL], [-3, DEFAULT_SLIDE_INTERVAL],
    [undefined, DEFAULT_SLIDE_INTERVAL], [null, DEFAULT_SLIDE_INTERVAL], ['fast', DEFAULT_SLIDE_INTERVAL],
    [1e9, DEFAULT_SLIDE_INTERVAL], [NaN, DEFAULT_SLIDE_INTERVAL]];
  for (const [stored, want] of cases) assert.equal(slideInterval(stored), want, String(stored));
});
