// Where the picture lies on the stage: its scale and offset, fit mode, and the input that
// changes them (wheel, drag, double click, the stage resizing). This module is the only writer
// of that state; every writer leaves the offset clamped, so drawing only reads it.
//
// The picture and whatever is drawn over it (the #picture layer: the photo, tiles) are laid out
// in the image's own pixels, and one transform on that layer places them all.
import { whenStageReady } from './host.js';
import { signal } from './signal.js';
import { NO_TURN, mirrored, rotated, turnCss, turnedSize } from './view-turn.js';

const MIN_SCALE = 0.02;
const MAX_SCALE = 32;
export const STEP = 1.25;
const WHEEL_RATE = 0.0015;

const stage = document.getElementById('stage');
const layer = document.getElementById('picture');
const zoomLevel = document.getElementById('zoomLevel');

let scale = 1;
let tx = 0;
let ty = 0;
let fitMode = true;
let dragging = null; // { id, x, y } of the pointer that drags the picture
// The layout size of what the stage shows: the original's size in CSS pixels; 0 × 0 for nothing.
// Tiles and the photo are laid out in it; the view's turn comes after, in the one transform.
let picture = { w: 0, h: 0 };
// How the view turns and mirrors the picture (never the file); each new picture starts upright.
let turn = NO_TURN;
// The picture's size on the stage, turned: what fitting, 1:1 and the clamping work on.
let content = { w: 0, h: 0 };
// Counts the pictures laid out, so that a listener can tell a new picture's fit from a user's.
let pictureSerial = 0;
// Zoom and turn keys pressed while the page opens its start-up file (a key at the very first
// pixels, which the host held for the page): done, in order, once the stage first shows what the
// page opened, so that the first picture's fit does not undo them.
let early = null;
const EARLY_MOST = 16;
function heldForFirst(action) {
  if (!early) return false;
  if (early.length < EARLY_MOST) early.push(action);
  return true;
}

/** From now until the stage first shows what the page opened, view keys wait. */
export function holdViewKeys() {
  if (early) return;
  early = [];
  whenStageReady(() => {
    const held = early;
    early = null;
    for (const action of held) action();
  });
}

/** Emitted after every change of the view: { kind: 'fit' | 'zoom' | 'pan' | 'stage' | 'turn' }. */
export const viewChanged = signal();

/** The view as it is now (a copy). */
export function viewState() {
  return {
    scale,
    tx,
    ty,
    fitMode,
    dragging: dragging !== null,
    content: { ...content }, // turned
    turn: { ...turn },
    picture: pictureSerial,
  };
}

// Read afresh every time: the stage changes with the window, the side panel and full screen.
export function stageSize() {
  return { w: stage.clientWidth, h: stage.clientHeight };
}

const deviceRatio = () => window.devicePixelRatio || 1;

// The one transform of the picture layer: image pixels to stage pixels. At a whole number of
// device pixels per image pixel (1:1, 2:1 ...) the offset lands on whole device pixels, so that each
// image pixel covers whole device pixels rather than straddling four. At other scales the offset
// stays as computed: the host's start-up picture places the fitted photo's edges there too, and a
// rounded offset would move them by a pixel when the page takes over.
function transform() {
  const r = deviceRatio();
  const k = scale * r;
  const whole = k >= 1 && Math.abs(k - Math.round(k)) < 1e-9;
  const snap = (v) => (whole ? Math.round(v * r) / r : v);
  const turned = turnCss(turn, picture);
  return `translate(${snap(tx)}px, ${snap(ty)}px) scale(${scale})${turned ? ` ${turned}` : ''}`;
}

/** The picture's own size (as the file shows it, before the view's turn), 0 × 0 for nothing. */
export function pictureSize() {
  return { ...picture };
}

/** The scale at which the (turned) picture fits the stage now. */
export function fitScaleNow() {
  return fitScale();
}

function fitScale() {
  const st = stageSize();
  if (!content.w || !content.h || !st.w || !st.h) return 1;
  return Math.min(1, st.w / content.w, st.h / content.h);
}

// A picture smaller than the stage is centred; a larger one may not leave a gap at an edge.
function keepInView() {
  const st = stageSize();
  const w = content.w * scale;
  const h = content.h * scale;
  tx = w <= st.w ? (st.w - w) / 2 : Math.min(0, Math.max(st.w - w, tx));
  ty = h <= st.h ? (st.h - h) / 2 : Math.min(0, Math.max(st.h - h, ty));
}

function render() {
  layer.style.transform = transform();
  zoomLevel.textContent = `${Math.round(scale * deviceRatio() * 100)}%`;
  const st = stageSize();
  // Half a pixel of slack so a fitted image that misses by rounding does not offer panning.
  const pannable = content.w * scale > st.w + 0.5 || content.h * scale > st.h + 0.5;
  stage.classList.toggle('grabbable', pannable);
  stage.classList.toggle('zoomed', scale > 1.05);
}

function changed(kind) {
  keepInView();
  render();
  viewChanged.emit({ kind });
}

/**
 * The size (in image pixels) of what the stage shows from now on, null for nothing. Nothing is
 * drawn: the caller fits or zooms next.
 */
export function setContent(size) {
  picture = size ? { w: size.w, h: size.h } : { w: 0, h: 0 };
  pictureSerial++;
  turn = NO_TURN;
  content = turnedSize(turn, picture);
  layer.style.width = `${picture.w}px`;
  layer.style.height = `${picture.h}px`;
  keepInView();
}

export function zoomTo(next, cx, cy) {
  const s = Math.min(MAX_SCALE, Math.max(MIN_SCALE, next));
  if (s === scale) return;
  const st = stageSize();
  const px = cx == null ? st.w / 2 : cx;
  const py = cy == null ? st.h / 2 : cy;
  tx = px - (px - tx) * (s / scale);
  ty = py - (py - ty) * (s / scale);
  scale = s;
  fitMode = false;
  changed('zoom');
}

export const zoomIn = () => heldForFirst(zoomIn) || zoomTo(scale * STEP);
export const zoomOut = () => heldForFirst(zoomOut) || zoomTo(scale / STEP);

export function applyFit() {
  scale = fitScale();
  fitMode = true;
  tx = 0;
  ty = 0;
  changed('fit');
}

/** Fit asked for by the user (key or button): in order with the other view keys. */
export function fitView() {
  if (!heldForFirst(fitView)) applyFit();
}

// 1:1: one image pixel on one device pixel (half a CSS pixel on a screen of scale 2).
export function applyActual() {
  if (heldForFirst(applyActual)) return;
  const st = stageSize();
  zoomTo(1 / deviceRatio(), st.w / 2, st.h / 2);
}

function setTurn(next) {
  turn = next;
  content = turnedSize(turn, picture);
  if (fitMode) {
    applyFit();
    return;
  }
  // At the same scale, centred: the turned picture has no point in common with the old view.
  const st = stageSize();
  tx = (st.w - content.w * scale) / 2;
  ty = (st.h - content.h * scale) / 2;
  changed('turn');
}

/** Turns the view a quarter clockwise (by 1) or anticlockwise (by −1); the file is not touched. */
export function rotateView(by) {
  if (heldForFirst(() => rotateView(by))) return;
  if (picture.w) setTurn(rotated(turn, by));
}

/** Mirrors the view left to right. */
export function mirrorView() {
  if (heldForFirst(mirrorView)) return;
  if (picture.w) setTurn(mirrored(turn));
}

/**
 * Takes a view another window described ({ scale, tx, ty }), clamped as every view here; `kind`
 * is told to the listeners of viewChanged.
 */
export function setView(next, kind) {
  scale = Math.min(MAX_SCALE, Math.max(MIN_SCALE, next.scale));
  tx = next.tx;
  ty = next.ty;
  fitMode = false;
  changed(kind);
}

// Moves the picture by (dx, dy) CSS pixels; the edges hold it as keepInView decides.
function panBy(dx, dy) {
  tx += dx;
  ty += dy;
  fitMode = false;
  changed('pan');
}

// ---- Input on the stage

// The zoom rate was set for engines that report 100 units per wheel notch. WebKitGTK scrolls the
// way GTK does: a notch reports the view's height to the power 2/3, rounded down (87 in an 820 px
// high view, 71 at 600: measured in tests/e2e/engine.test.mjs), and touchpad deltas come on the
// same scale. Rescaled to 100 a notch, one notch zooms by the same step at any window height.
const ua = navigator.userAgent;
const WEBKIT_GTK = /AppleWebKit\//.test(ua) && !/Chrome\//.test(ua) && /Linux/.test(ua);

function wheelDeltaY(e) {
  if (!WEBKIT_GTK || e.deltaMode !== 0) return e.deltaY;
  const notch = Math.floor(Math.pow(window.innerHeight, 2 / 3));
  return notch > 0 ? (e.deltaY * 100) / notch : e.deltaY;
}

/** Listens to the stage; `active()` says whether an image is shown, which input needs. */
export function attachStageInput(active) {
  stage.addEventListener(
    'wheel',
    (e) => {
      if (!active()) return;
      e.preventDefault();
      const r = stage.getBoundingClientRect();
      zoomTo(scale * Math.exp(-wheelDeltaY(e) * WHEEL_RATE), e.clientX - r.left, e.clientY - r.top);
    },
    { passive: false },
  );
  stage.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || !active()) return;
    dragging = { id: e.pointerId, x: e.clientX, y: e.clientY };
    try {
      stage.setPointerCapture(e.pointerId);
    } catch {
      // Without capture the drag still works while the pointer stays over the stage.
    }
    stage.classList.add('grabbing');
  });
  stage.addEventListener('pointermove', (e) => {
    if (!dragging || e.pointerId !== dragging.id) return;
    const dx = e.clientX - dragging.x;
    const dy = e.clientY - dragging.y;
    dragging.x = e.clientX;
    dragging.y = e.clientY;
    panBy(dx, dy);
  });
  const endDrag = (e) => {
    if (!dragging || e.pointerId !== dragging.id) return;
    try {
      stage.releasePointerCapture(e.pointerId);
    } catch {
      // Already released by the browser.
    }
    dragging = null;
    stage.classList.remove('grabbing');
  };
  stage.addEventListener('pointerup', endDrag);
  stage.addEventListener('pointercancel', endDrag);
  stage.addEventListener('dblclick', () => {
    if (!active()) return;
    if (Math.abs(scale - 1) < 0.01) applyFit();
    else applyActual();
  });
  new ResizeObserver(() => {
    if (!active()) return;
    if (fitMode) applyFit();
    else changed('stage');
  }).observe(stage);
}
