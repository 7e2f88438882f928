// The viewer's daily tools: the information panel, the slideshow, copying and the file manager,
// linked windows, and their settings in the menu. Loaded once the window has booted (or at the
// first key that needs one), so that none of them lengthens the way to the first picture.
import { attachFileActions, copyImage, copyPath } from './file-actions.js';
import { attachInfoPanel, isInfoOpen, redrawInfo, toggleInfo } from './info-panel.js';
import { attachLinkedWindows, isLinked, linkDelays, toggleLink } from './linked-windows.js';
import { setSetting, setting, settingChanged } from './settings.js';
import { SLIDE_INTERVALS, slideInterval } from './slideshow.js';
import { attachSlideshow, isSlideshowRunning, toggleSlideshow } from './slideshow-control.js';

export { copyImage, copyPath, isInfoOpen, isLinked, isSlideshowRunning, linkDelays, toggleInfo, toggleLink, toggleSlideshow };

const $ = (id) => document.getElementById(id);

// The menu's slideshow and link controls follow the settings record like the menu's own.
function reflectToolSettings() {
  const select = $('optSlideInterval');
  const seconds = slideInterval(setting('slideInterval'));
  const intervals = SLIDE_INTERVALS.includes(seconds) ? SLIDE_INTERVALS : [...SLIDE_INTERVALS, seconds].sort((a, b) => a - b);
  select.replaceChildren(...intervals.map((n) => new Option(String(n), String(n))));
  select.value = String(seconds);
  $('optSlideFullscreen').checked = setting('slideFullscreen') === true;
  $('optLinkByScale').checked = setting('linkByScale') === true;
}

function attachToolSettings() {
  const select = $('optSlideInterval');
  select.addEventListener('click', (e) => e.stopPropagation()); // keeps the menu open
  select.addEventListener('change', () => setSetting('slideInterval', Number(select.value)));
  $('optSlideFullscreen').addEventListener('change', (e) => setSetting('slideFullscreen', e.target.checked));
  $('optLinkByScale').addEventListener('change', (e) => setSetting('linkByScale', e.target.checked));
  settingChanged.on((key) => {
    reflectToolSettings();
    // The main wiring has applied a new language by now.
    if (key === 'lang') redrawInfo();
  });
  reflectToolSettings();
}

let attached = false;

/** Attaches every tool's listeners, once. */
export function attachDailyTools() {
  if (attached) return;
  attached = true;
  attachInfoPanel();
  attachFileActions();
  attachSlideshow();
  attachLinkedWindows();
  attachToolSettings();
}
