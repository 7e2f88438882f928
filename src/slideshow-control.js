// The slideshow in the window: F5, S or its button start it; any key, click or wheel stops it
// (that input does nothing else). Full screen for its duration when the settings ask for it.
import { step } from './folder.js';
import { host, hosted } from './host.js';
import { setting } from './settings.js';
import { createSlideshow } from './slideshow.js';

const $ = (id) => document.getElementById(id);

// Whether the show put the window in full screen, so that it leaves only what it entered.
let enteredFullscreen = false;

const show = createSlideshow({
  next: () => step(1),
  onChange: (running) => {
    const btn = $('btnSlideshow');
    btn.classList.toggle('active', running);
    btn.setAttribute('aria-pressed', String(running));
    document.body.classList.toggle('slideshow', running);
  },
});

async function setFullscreen(on) {
  try {
    if (hosted) {
      if (!host.fullscreen) return false;
      if ((await host.fullscreen.get()) === on) return false;
      await host.fullscreen.set(on);
    } else if (on && !document.fullscreenElement) {
      await document.documentElement.requestFullscreen();
    } else if (!on && document.fullscreenElement) {
      await document.exitFullscreen();
    } else {
      return false;
    }
    return true;
  } catch {
    return false;
  }
}

export function isSlideshowRunning() {
  return show.running();
}

export function startSlideshow() {
  show.start(setting('slideInterval'));
  if (setting('slideFullscreen') === true) {
    void setFullscreen(true).then((entered) => {
      enteredFullscreen = entered && show.running();
      // Stopped while the window was still getting there.
      if (entered && !show.running()) void setFullscreen(false);
    });
  }
}

export function stopSlideshow() {
  if (!show.stop()) return;
  if (enteredFullscreen) {
    enteredFullscreen = false;
    void setFullscreen(false);
  }
}

export function toggleSlideshow() {
  if (show.running()) stopSlideshow();
  else startSlideshow();
}

export function attachSlideshow() {
  // Before every other listener (capture on the window): the input that stops the show is spent.
  let spentClick = false;
  const stopOnInput = (e) => {
    if (!show.running()) return;
    // Modifier keys alone (Alt to reach a menu, Shift) are not a request to stop.
    if (e.type === 'keydown' && ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph'].includes(e.key)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    // The click that follows a press is part of the same input (on the show's own button it
    // would start the show again).
    spentClick = e.type === 'pointerdown';
    stopSlideshow();
  };
  for (const type of ['keydown', 'pointerdown', 'wheel']) {
    window.addEventListener(type, stopOnInput, { capture: true, passive: false });
  }
  window.addEventListener(
    'click',
    (e) => {
      if (!spentClick) return;
      spentClick = false;
      e.preventDefault();
      e.stopImmediatePropagation();
    },
    { capture: true },
  );
  window.addEventListener('pointerup', () => setTimeout(() => (spentClick = false)), { capture: true });
  $('btnSlideshow').addEventListener('click', toggleSlideshow);
}
