// The key map and the toolbar buttons that do what a key does.
import { closeAbout, isAboutOpen } from './about.js';
import { dailyTool } from './daily-tools-load.js';
import { folderState, go, goUp, step } from './folder.js';
import { leaveFullscreen, toggleFullscreen } from './fullscreen.js';
import { closeMenu, isMenuOpen } from './menu.js';
import { openDialog, openNewWindow } from './opening.js';
import { applyActual, fitView, mirrorView, rotateView, zoomIn, zoomOut } from './stage-view.js';

const btnSidebar = document.getElementById('btnSidebar');

const toggleInfo = dailyTool('toggleInfo');
const toggleLink = dailyTool('toggleLink');
const toggleSlideshow = dailyTool('toggleSlideshow');
const copyImage = dailyTool('copyImage');
const copyPath = dailyTool('copyPath');

function onEscape() {
  if (isMenuOpen()) closeMenu();
  else leaveFullscreen();
}

const prev = () => step(-1);
const next = () => step(1);
const first = () => go(0);
const last = () => go(folderState().files.length - 1);

const KEYS = new Map([
  ['ArrowLeft', prev],
  ['PageUp', prev],
  ['ArrowRight', next],
  ['PageDown', next],
  [' ', next],
  ['Home', first],
  ['End', last],
  ['Backspace', goUp],
  ['+', zoomIn],
  ['=', zoomIn],
  ['-', zoomOut],
  ['_', zoomOut],
  ['0', () => fitView()],
  ['1', () => applyActual()],
  ['b', () => btnSidebar.click()],
  ['B', () => btnSidebar.click()],
  ['o', () => void openDialog()],
  ['O', () => void openDialog()],
  ['f', () => void toggleFullscreen()],
  ['F', () => void toggleFullscreen()],
  ['F11', () => void toggleFullscreen()],
  ['Escape', onEscape],
  // As in GNOME's and KDE's viewers: R turns right, Shift+R left; F5 runs the slideshow.
  ['r', () => rotateView(1)],
  ['R', () => rotateView(-1)],
  ['h', () => mirrorView()],
  ['H', () => mirrorView()],
  ['i', toggleInfo],
  ['I', toggleInfo],
  ['l', toggleLink],
  ['L', toggleLink],
  ['s', toggleSlideshow],
  ['S', toggleSlideshow],
  ['F5', toggleSlideshow],
]);

export function onKeyDown(e) {
  if (isAboutOpen()) {
    if (e.key === 'Escape') {
      e.preventDefault();
      closeAbout();
    }
    return;
  }
  const command = e.ctrlKey || e.metaKey;
  // Checked before the modifier rule below, which would otherwise drop it.
  if (command && !e.altKey && (e.key === 'n' || e.key === 'N')) {
    e.preventDefault();
    void openNewWindow();
    return;
  }
  // Ctrl+C copies the picture, Ctrl+Shift+C its path; with nothing shown the keys are left alone.
  if (command && !e.altKey && (e.key === 'c' || e.key === 'C') && folderState().index >= 0) {
    e.preventDefault();
    if (e.shiftKey) copyPath();
    else copyImage();
    return;
  }
  if (command || e.altKey) return;
  const action = KEYS.get(e.key);
  if (!action) return;
  e.preventDefault();
  action();
}

/** The buttons that do what a key does. */
export function attachToolbar() {
  const $ = (id) => document.getElementById(id);
  $('btnOpen').addEventListener('click', () => void openDialog());
  $('btnNewWindow').addEventListener('click', () => void openNewWindow());
  $('btnPrev').addEventListener('click', prev);
  $('btnNext').addEventListener('click', next);
  $('btnZoomOut').addEventListener('click', zoomOut);
  $('btnZoomIn').addEventListener('click', zoomIn);
  $('btnFit').addEventListener('click', () => fitView());
  $('btnActual').addEventListener('click', () => applyActual());
  $('btnUp').addEventListener('click', goUp);
  $('btnFull').addEventListener('click', () => void toggleFullscreen());
  $('btnRotateLeft').addEventListener('click', () => rotateView(-1));
  $('btnRotateRight').addEventListener('click', () => rotateView(1));
  $('btnFlip').addEventListener('click', () => mirrorView());
  window.addEventListener('keydown', onKeyDown);
}
