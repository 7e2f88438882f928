// The settings record: read once from local storage at boot, changed only through setSetting,
// written back on every change. Others read it through `settings()` / `setting(key)` and hear of
// changes through `settingChanged`.
import { signal } from './signal.js';

const DEFAULTS = Object.freeze({
  view: 'detail',
  folders: 'inline',
  remoteThumbs: false,
  lang: 'auto',
  openIn: 'new',
});
const SETTINGS_KEY = 'pellory.imageviewer.settings';

// Fields added after the first five: read with these defaults while the record lacks them, and
// written only once chosen, so an older record loads unchanged and a newer one stays readable.
const LATER_DEFAULTS = Object.freeze({
  slideInterval: 5,
  slideFullscreen: false,
  linkByScale: false,
});

let current = { ...DEFAULTS };

/** Emitted with the key after a setting changed and was stored. */
export const settingChanged = signal();

export function loadSettings() {
  let next = { ...DEFAULTS };
  try {
    const text = localStorage.getItem(SETTINGS_KEY);
    if (text) {
      const stored = JSON.parse(text);
      if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
        next = Object.assign(next, stored);
      }
    }
  } catch {
    // A damaged record must never keep the viewer from starting.
    next = { ...DEFAULTS };
  }
  current = next;
}

/** A copy of the whole record, unknown fields included. */
export function settings() {
  return { ...current };
}

export function setting(key) {
  return Object.hasOwn(current, key) || !Object.hasOwn(LATER_DEFAULTS, key) ? current[key] : LATER_DEFAULTS[key];
}

// The five known fields first, in their fixed order, then whatever else was stored. Written by
// hand because an object puts integer-like keys first whatever order they came in.
function settingsText() {
  const known = Object.keys(DEFAULTS);
  const keys = [...known, ...Object.keys(current).filter((k) => !known.includes(k))];
  const parts = [];
  for (const k of keys) {
    const v = JSON.stringify(current[k]);
    if (v !== undefined) parts.push(`${JSON.stringify(k)}:${v}`);
  }
  return `{${parts.join(',')}}`;
}

function saveSettings() {
  try {
    localStorage.setItem(SETTINGS_KEY, settingsText());
  } catch {
    // Storage full or unavailable: the value still applies in this window.
  }
}

export function setSetting(key, value) {
  current[key] = value;
  saveSettings();
  settingChanged.emit(key);
}

/** Whether a file may be read for a thumbnail or a preload: a remote one only if allowed. */
export function mayThumbnail(f) {
  return !f.remote || Boolean(current.remoteThumbs);
}
