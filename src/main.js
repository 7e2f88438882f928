// The viewer page: display and geometry, lists and trail, opening and boot, input, settings and
// language, menu and About. One module on purpose; the sections below run in that order.
// The page itself imports nothing from here: the exports are what the page tests, the end-to-end
// probe and the page bench read or call.

import { LOCALE_NAMES, resolveLocale, translate } from './i18n.js';
import { loadOriginal, loadPicture, renditionBox } from './image-source.js';
import { neighbourOrder, PictureStore, Preloader } from './preload.js';
import { ThumbLoader } from './thumb-loader.js';
import { VirtualList } from './virtual-list.js';
import { followRenames, isWindowsPath, positionAfterChange, samePath } from './follow-folder.js';
import { reportShown } from './report-shown.js';
import { stageReadyReporter } from './stage-ready.js';

// ---------------------------------------------------------------------------------------------
// State

// The shell injects its page interface before our scripts run; its absence means a plain browser.
// Decided once: nothing below re-checks.
const hosted = window.pellory != null;
const host = hosted ? adaptHost(window.pellory) : null;

// The page interface as this page uses it. Which services it offers is decided here, once: a
// service it lacks is null. A call goes to the member as it is at call time, so that a tool
// wrapping one after boot (the page benches do) still sees the calls.
function adaptHost(api) {
  const service = (group, name) =>
    api[group] && typeof api[group][name] === 'function' ? (...args) => api[group][name](...args) : null;
  const isFullscreen = service('window', 'isFullscreen');
  const setFullscreen = service('window', 'setFullscreen');
  return {
    invoke: (name, args) => api.invoke(name, args),
    listen: (event, handler) => api.listen(event, handler),
    fileSrc: (path) => api.convertFileSrc(path),
    setTitle: service('window', 'setTitle'),
    fullscreen: isFullscreen && setFullscreen ? { get: isFullscreen, set: setFullscreen } : null,
    setShown: service('window', 'setShown'),
    stageReady: service('window', 'stageReady'),
    abandonThumbnails: service('thumbnails', 'abandon'),
    onDragDrop: service('window', 'onDragDropEvent'),
    openDialog: service('dialog', 'open'),
    getVersion: service('app', 'getVersion'),
  };
}

// For answers the page has no use for: neither a thrown error nor a rejection escapes.
function quietly(call) {
  try {
    Promise.resolve(call()).catch(() => {});
  } catch {
    // Same as a rejection.
  }
}

const MIN_SCALE = 0.02;
const MAX_SCALE = 32;
export const STEP = 1.25;
const WHEEL_RATE = 0.0015;
const PRODUCT = 'Pellory Image Viewer';
const FALLBACK_VERSION = '0.4.0';
const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'jfif', 'png', 'webp', 'gif', 'avif', 'bmp', 'svg', 'ico'];

export let files = [];
export let folders = [];
export let index = -1;
export let currentDir = '';
export let parentDir = null;
export let scale = 1;
export let tx = 0;
export let ty = 0;
export let fitMode = true;
export let dragging = null;
// Files of the listed folder the host could not send because their names are not valid text.
let badNames = 0;

const DEFAULTS = Object.freeze({
  view: 'detail',
  folders: 'inline',
  remoteThumbs: false,
  lang: 'auto',
  openIn: 'new',
});
const SETTINGS_KEY = 'pellory.imageviewer.settings';
export let settings = { ...DEFAULTS };
let locale = 'en';

// The host's start-up picture covers the stage, and the host keeps the window's input, until this
// reports the page's own picture once boot has opened the start-up file (its folder listed).
let bootSettled;
const booted = new Promise((resolve) => {
  bootSettled = resolve;
});
const reportStageReady = stageReadyReporter(host && host.stageReady, booted);

const byId = (id) => document.getElementById(id);
const el = {};
for (const id of [
  'app', 'main', 'stage', 'photo', 'placeholder', 'phSub', 'error', 'folderName', 'fileList',
  'folderPanel', 'folderList', 'btnUp', 'counter', 'zoomLevel', 'stName', 'stDims', 'stSize',
  'stCrumbs', 'btnOpen', 'btnNewWindow', 'btnPrev', 'btnNext', 'btnZoomOut', 'btnZoomIn',
  'btnFit', 'btnActual', 'btnSidebar', 'btnSettings', 'btnFull', 'settingsMenu',
  'optRemoteThumbs', 'optLang', 'btnAbout', 'aboutBackdrop', 'aboutVersion', 'btnAboutClose',
  'webFallbackInput', 'stBadNames',
]) {
  el[id] = byId(id);
}

function toSrc(path) {
  return hosted ? host.fileSrc(path) : path;
}

// Host failures arrive as one text; anything else (a thrown Error) is shown by its message.
function failureText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

// ---------------------------------------------------------------------------------------------
// Display and geometry

// Natural size of the photo; 0 × 0 while nothing is decoded. A pending source keeps reporting the
// previous picture's size in some engines, hence the `complete` check.
function imageSize() {
  const p = el.photo;
  const src = p.getAttribute('src');
  // A rendition is laid out at the original's size, which only its headers told.
  if (shown && src === shown.picture.url) return { ...shown.picture.natural };
  if (!p.complete || !src) return { w: 0, h: 0 };
  return { w: p.naturalWidth || 0, h: p.naturalHeight || 0 };
}

// Read afresh every time: the stage changes with the window, the side panel and full screen.
export function stageSize() {
  return { w: el.stage.clientWidth, h: el.stage.clientHeight };
}

function fitScale() {
  const img = imageSize();
  const st = stageSize();
  if (!img.w || !img.h || !st.w || !st.h) return 1;
  return Math.min(1, st.w / img.w, st.h / img.h);
}

function clampPan() {
  const img = imageSize();
  const st = stageSize();
  const w = img.w * scale;
  const h = img.h * scale;
  tx = w <= st.w ? (st.w - w) / 2 : Math.min(0, Math.max(st.w - w, tx));
  ty = h <= st.h ? (st.h - h) / 2 : Math.min(0, Math.max(st.h - h, ty));
}

function render() {
  clampPan();
  el.photo.style.transform = `translate(${tx}px, ${ty}px) scale(${scale})`;
  el.zoomLevel.textContent = `${Math.round(scale * 100)}%`;
  const img = imageSize();
  const st = stageSize();
  // Half a pixel of slack so a fitted image that misses by rounding does not offer panning.
  const pannable = img.w * scale > st.w + 0.5 || img.h * scale > st.h + 0.5;
  el.stage.classList.toggle('grabbable', pannable);
  el.stage.classList.toggle('zoomed', scale > 1.05);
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
  render();
  refine();
}

export function applyFit() {
  scale = fitScale();
  fitMode = true;
  tx = 0;
  ty = 0;
  render();
  refine();
}

export function applyActual() {
  const st = stageSize();
  zoomTo(1, st.w / 2, st.h / 2);
}

// Moves the picture by (dx, dy) CSS pixels; the edges hold it as clampPan decides.
function panBy(dx, dy) {
  tx += dx;
  ty += dy;
  fitMode = false;
  render();
}

// ---- The picture on the stage

// Decoded pictures by file: the one shown and at most two neighbours (see preload.js).
const pictures = new PictureStore((f, signal) =>
  loadPicture({ src: pictureSrc(f), name: f.name, box: renditionWanted(f), signal }),
);
const preloader = new Preloader(pictures);
let shown = null; // { key, picture } on the stage
let laidOut = null; // the stage's source once sized and fitted
let travel = 1; // direction of the last step, for the order of preloading
let refining = null; // { key, box, controller }: a finer picture of the shown file on its way
let opening = null; // the open by path whose picture may show before its folder is listed

const pictureKey = (f) => (f.url ? f.url : f.path);
const pictureSrc = (f) => (f.url ? f.url : toSrc(f.path));
const deviceRatio = () => window.devicePixelRatio || 1;

// Renditions come from the host only; a file the user handed to a plain browser is shown as is.
function renditionWanted(f) {
  if (!hosted || f.url) return null;
  return renditionBox(stageSize(), deviceRatio());
}

function isAbort(err) {
  return err && err.name === 'AbortError';
}

// The keys worth keeping when position i is shown: its own and its neighbours' already decoded.
// Anything still loading for another position is abandoned: the last key wins.
function keysAround(i, key) {
  const keep = new Set([key]);
  for (const k of neighbourOrder(i, files.length, 1)) {
    const nkey = pictureKey(files[k]);
    const entry = pictures.get(nkey);
    if (entry && entry.picture) keep.add(nkey);
  }
  return keep;
}

export function show(i) {
  if (!(i >= 0 && i < files.length)) return;
  index = i;
  const f = files[i];
  const key = pictureKey(f);
  opening = null;
  preloader.cancel();
  if (refining && refining.key !== key) refining.controller.abort();
  pictures.keepOnly(keysAround(i, key));
  showError();
  el.placeholder.hidden = true;
  el.photo.hidden = false;
  const entry = pictures.request(key, f);
  if (entry.picture) {
    // Decoded in advance: the picture changes in the same frame as the counter and the title.
    present(key, entry.picture);
  } else {
    el.stDims.textContent = '';
    // Invisible until decoded, so the old picture never shows at the new geometry or name; its
    // pixels go now rather than when the new ones come.
    el.photo.style.visibility = 'hidden';
    if (shown && shown.key !== key) dropStage();
    entry.promise.then(
      (picture) => {
        if (index < files.length && files[index] === f) present(key, picture);
      },
      (err) => {
        if (!isAbort(err) && index < files.length && files[index] === f) onPhotoError();
      },
    );
  }
  markActive();
  updateChrome();
}

// Takes the stage's source away; the element holds no decoded pixels afterwards.
function dropStage() {
  shown = null;
  laidOut = null;
  el.photo.removeAttribute('src');
}

function present(key, picture) {
  const p = el.photo;
  const again = shown && shown.picture === picture && p.getAttribute('src') === picture.url;
  shown = { key, picture };
  if (again) {
    // Same picture again: nothing to load. Wait a frame, because this path runs while the
    // window is being restored and the stage may not have its final size yet.
    requestAnimationFrame(() => onPhotoReady());
  } else {
    p.src = picture.url;
    onPhotoReady();
  }
  afterPaint(preloadNeighbours);
}

// After the frame that shows the picture has been painted: preloading must not delay it.
function afterPaint(fn) {
  requestAnimationFrame(() => setTimeout(fn, 0));
}

function preloadNeighbours() {
  if (!shown || index < 0 || index >= files.length || pictureKey(files[index]) !== shown.key) return;
  const items = neighbourOrder(index, files.length, travel).map((k) => ({
    key: pictureKey(files[k]),
    file: files[k],
  }));
  // A remote neighbour is read only if the user allows reading remote files for thumbnails.
  void preloader.around(items, mayThumbnail);
}

// Swaps in a finer picture of the shown file when the stage draws more pixels than were
// decoded: a larger rendition after the stage grew in fit mode, the original once zoomed. The
// layout stays the original's size, so only the source changes and nothing moves.
function refine() {
  const cur = shown;
  if (!cur || laidOut !== cur.picture.url || !cur.picture.tooCoarseAt(scale, deviceRatio())) return;
  const f = files[index];
  if (!f || pictureKey(f) !== cur.key) return;
  // In fit mode only a rendition for a larger box helps; asking the same box again would answer
  // the same pixels.
  const box = fitMode ? renditionWanted(f) : null;
  const had = cur.picture.box;
  const finer = box && had && (box.w > had.w || box.h > had.h) ? box : null;
  if (fitMode && !finer) return;
  if (refining && refining.key === cur.key) {
    if (!refining.box || (finer && finer.w <= refining.box.w && finer.h <= refining.box.h)) return;
    refining.controller.abort();
  }
  const controller = new AbortController();
  const job = { key: cur.key, box: finer, controller };
  refining = job;
  const src = pictureSrc(f);
  const load = finer
    ? loadPicture({ src, name: f.name, box: finer, signal: controller.signal })
    : loadOriginal(src, controller.signal);
  load.then(
    (picture) => {
      if (refining === job) refining = null;
      if (shown !== cur) {
        picture.release();
        return;
      }
      shown = { key: cur.key, picture };
      laidOut = picture.url;
      el.photo.src = picture.url;
      pictures.put(cur.key, f, picture); // releases the coarser one
    },
    () => {
      // The coarser picture stays; a failed original is no reason to take it away.
      if (refining === job) refining = null;
    },
  );
}

function onPhotoReady(e) {
  // The element's own load event for a picture already laid out changes nothing: it comes
  // after the layout, maybe after the user zoomed.
  if (e instanceof Event && laidOut === el.photo.getAttribute('src')) return;
  const { w, h } = imageSize();
  laidOut = el.photo.getAttribute('src');
  el.photo.style.width = `${w}px`;
  el.photo.style.height = `${h}px`;
  el.photo.style.visibility = 'visible';
  el.stDims.textContent = `${w} × ${h}`;
  applyFit();
  reportStageReady();
  // The first fit may have seen a stage that was still settling.
  requestAnimationFrame(() => {
    if (fitMode) applyFit();
  });
}

function onPhotoError(e) {
  // Pictures are decoded before they reach the element: an event about one laid out is stale.
  if (e instanceof Event && laidOut === el.photo.getAttribute('src')) return;
  el.photo.style.visibility = 'hidden';
  dropStage();
  const f = files[index];
  showError(t('err.open', { name: f ? f.name : '' }));
}

export function showEmpty() {
  index = -1;
  opening = null;
  preloader.cancel();
  if (refining) refining.controller.abort();
  pictures.keepOnly(new Set());
  dropStage();
  el.photo.hidden = true;
  el.placeholder.hidden = false;
  el.stDims.textContent = '';
  updateChrome();
  reportStageReady();
}

export function step(delta) {
  const n = files.length;
  if (n < 2) return;
  travel = delta < 0 ? -1 : 1;
  show((index + delta + n) % n);
}

/** What the page holds: the stage's picture and every picture kept or loading, by file key. */
export function picturesState() {
  return { shown: shown ? shown.key : null, url: shown ? shown.picture.url : null, entries: pictures.snapshot() };
}

// Opening a path: its picture starts loading before the folder is listed. With nothing on the
// stage yet (start-up) it also shows as soon as it is decoded, since listing a large folder takes
// seconds; over another folder's picture it waits for the listing, so that the counter, the list
// and the picture never disagree.
function openEarly(path) {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  if (dot < 0 || !IMAGE_EXTENSIONS.includes(name.slice(dot + 1).toLowerCase())) return null;
  const f = { path: String(path), name };
  const key = pictureKey(f);
  preloader.cancel();
  const token = { key };
  opening = token;
  const entry = pictures.request(key, f);
  entry.promise.then(
    (picture) => {
      if (opening !== token || index >= 0) return;
      el.placeholder.hidden = true;
      el.photo.hidden = false;
      present(key, picture);
      el.stName.textContent = name;
      document.title = `${name} — ${PRODUCT}`;
    },
    () => {
      // Reported, if at all, once the listing says which file is shown.
    },
  );
  return token;
}

// The listed file the early picture belongs to takes it over (the listing may spell the path
// differently), so that showing it loads nothing again.
function adoptEarly(token, f) {
  if (!token || opening !== token) return;
  // Only the file that was asked for: a path not in the listing shows its first image instead.
  if (String(f.path).toLowerCase() !== token.key.toLowerCase()) return;
  const key = pictureKey(f);
  if (key === token.key || !pictures.rekey(token.key, key, f)) return;
  if (shown && shown.key === token.key) shown = { key, picture: shown.picture };
}

function updateChrome() {
  const n = files.length;
  el.counter.textContent = `${n > 0 ? index + 1 : 0} / ${n}`;
  el.btnPrev.disabled = n < 2;
  el.btnNext.disabled = n < 2;
  el.btnUp.disabled = !parentDir;
  const cur = index >= 0 && index < n ? files[index] : null;
  el.stName.textContent = cur ? cur.name : '—';
  el.stSize.textContent = cur ? formatSize(cur.size) : '';
  const title = cur ? `${cur.name} — ${PRODUCT}` : PRODUCT;
  document.title = title;
  // A refused title leaves the document title, which is already set.
  if (hosted && host.setTitle) quietly(() => host.setTitle(title));
}

export function showError(msg) {
  if (msg == null || msg === '') {
    el.error.hidden = true;
    return;
  }
  el.error.textContent = String(msg);
  el.error.hidden = false;
  reportStageReady();
}

// ---------------------------------------------------------------------------------------------
// Lists and trail

// The image list keeps only the items near its visible part (virtual-list.js); folder items, the
// separator and image items are the same elements as ever, made by the functions below.
const THUMBS_IN_FLIGHT = 6;
// The host stops decoding what the list let go of; an old host without the service is fine.
const thumbs = new ThumbLoader(
  THUMBS_IN_FLIGHT,
  host && host.abandonThumbnails ? (urls) => quietly(() => host.abandonThumbnails(urls)) : null,
);
let inlineFolders = [];
const fileRows = new VirtualList(
  el.fileList,
  {
    folder: (k) => makeFolderItem(inlineFolders[k]),
    separator: () => {
      const sep = document.createElement('li');
      sep.className = 'li-sep';
      return sep;
    },
    image: (i, reuse) => makeFileItem(files[i], i, reuse),
  },
  {
    shown: (li) => {
      const img = li.firstElementChild;
      // Names-only presentation: thumbnails are not drawn, so none is fetched.
      if (img instanceof HTMLImageElement && fileRows.geometry().thumb > 0) thumbs.want(img);
    },
    hidden: (li) => {
      const img = li.firstElementChild;
      if (img instanceof HTMLImageElement) thumbs.drop(img);
    },
  },
);

function renderList() {
  el.folderList.replaceChildren();
  const inline = settings.folders === 'inline';
  el.folderPanel.hidden = inline || folders.length === 0;

  inlineFolders = inline ? folders : [];
  fileRows.reset({
    folders: inlineFolders.length,
    sep: inlineFolders.length > 0 && files.length > 0,
    count: files.length,
  });

  if (!inline && folders.length) {
    const panel = document.createDocumentFragment();
    for (const folder of folders) panel.append(makeFolderItem(folder));
    el.folderList.append(panel);
  }
}

// `reuse`: an image item that scrolled out of the list, refilled instead of building anew.
export function makeFileItem(f, i, reuse = null) {
  if (reuse) {
    reuse.dataset.i = String(i);
    reuse.title = f.name;
    const [thumb, text] = reuse.children;
    const fresh = makeThumb(f, thumb);
    if (fresh !== thumb) thumb.replaceWith(fresh);
    text.children[0].textContent = f.name;
    text.children[1].textContent = formatSize(f.size);
    return reuse;
  }
  const li = document.createElement('li');
  li.dataset.i = String(i);
  li.title = f.name;
  const text = document.createElement('div');
  text.className = 'li-text';
  const name = document.createElement('span');
  name.className = 'li-name';
  name.textContent = f.name;
  const sub = document.createElement('span');
  sub.className = 'li-sub';
  sub.textContent = formatSize(f.size);
  text.append(name, sub);
  li.append(makeThumb(f), text);
  return li;
}

export function makeFolderItem(folder) {
  const li = document.createElement('li');
  li.className = 'li-folder';
  li.dataset.dir = folder.path;
  li.title = folder.path;
  const icon = document.createElement('div');
  icon.className = 'li-thumb';
  icon.textContent = '📁';
  const text = document.createElement('div');
  text.className = 'li-text';
  const name = document.createElement('span');
  name.className = 'li-name';
  name.textContent = folder.name;
  text.append(name);
  li.append(icon, text);
  return li;
}

function mayThumbnail(f) {
  return !f.remote || Boolean(settings.remoteThumbs);
}

// The source of a thumbnail: a small rendition from the host, sized to the thumbnail's box in
// device pixels; in a plain browser, the picked file itself.
function thumbSrc(f) {
  if (f.url) return f.url;
  const box = fileRows.geometry().thumb;
  const side = Math.max(1, Math.min(256, Math.ceil(box * (window.devicePixelRatio || 1))));
  return `${toSrc(f.path)}?w=${side}&h=${side}`;
}

// `reuse`: the thumbnail of a recycled item, kept when it is of the same kind.
function makeThumb(f, reuse = null) {
  if (mayThumbnail(f)) {
    let img = reuse;
    if (!(img instanceof HTMLImageElement)) {
      img = document.createElement('img');
      img.className = 'li-thumb';
      img.decoding = 'async';
      img.alt = '';
    }
    // Requested by the loader once the item is on screen, not before.
    thumbs.assign(img, thumbSrc(f));
    return img;
  }
  // Reading a not-yet-downloaded cloud file would start its download.
  if (reuse && reuse.classList.contains('li-cloud')) {
    reuse.title = t('cloud.tip');
    return reuse;
  }
  const box = document.createElement('div');
  box.className = 'li-thumb li-cloud';
  box.textContent = '☁';
  box.title = t('cloud.tip');
  return box;
}

// One capturing listener instead of one per thumbnail: error events do not bubble.
function onThumbError(e) {
  const img = e.target;
  if (img instanceof HTMLImageElement && img.classList.contains('li-thumb')) {
    img.style.visibility = 'hidden';
  }
}

// The list computes where the item lies and scrolls by the least amount that shows it, without
// laying out the list, so a step in a folder of 100,000 images costs the same as in one of ten.
export function markActive() {
  fileRows.setActive(index >= 0 && index < files.length ? index : -1);
}

export function formatSize(bytes) {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '';
  const units = ['B', 'KB', 'MB', 'GB'];
  let v = bytes;
  let u = 0;
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024;
    u++;
  }
  if (u === 0) return `${v} B`;
  // One decimal below 10, decided on the unrounded value, so 10239 B reads 10.0 KB.
  const text = v < 10 ? (Math.round(v * 10) / 10).toFixed(1) : String(Math.round(v));
  return `${text} ${units[u]}`;
}

// Paths come in the platform's own form. A drive letter or a UNC start means Windows: either
// slash separates there. Anywhere else only "/" does, and a backslash is part of a name.

export function baseName(p) {
  const text = p == null ? '' : String(p);
  const last = (isWindowsPath(text) ? /[^\\/]*$/ : /[^/]*$/).exec(text)[0];
  return last === '' ? text : last;
}

export function splitPath(full) {
  if (!full) return [];
  const text = String(full);
  if (isWindowsPath(text)) {
    const parts = text.split(/[\\/]+/).filter(Boolean);
    if (!parts.length) return [];
    let run = `${parts[0]}\\`;
    const crumbs = [{ label: parts[0], path: run }];
    for (const part of parts.slice(1)) {
      run = run.endsWith('\\') ? run + part : `${run}\\${part}`;
      crumbs.push({ label: part, path: run });
    }
    return crumbs;
  }
  const parts = text.split('/').filter(Boolean);
  if (!parts.length) return [{ label: '/', path: '/' }];
  let run = '';
  return parts.map((part) => {
    run = `${run}/${part}`;
    return { label: part, path: run };
  });
}

function renderCrumbs() {
  el.stCrumbs.replaceChildren();
  if (!currentDir) return;
  const crumbs = splitPath(currentDir);
  const frag = document.createDocumentFragment();
  crumbs.forEach((c, k) => {
    if (k > 0) {
      const sep = document.createElement('span');
      sep.className = 'crumb-sep';
      sep.textContent = '›';
      frag.append(sep);
    }
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'crumb';
    b.textContent = c.label;
    b.title = c.path;
    if (k === crumbs.length - 1) {
      b.classList.add('crumb-current');
      b.disabled = true;
    } else {
      b.dataset.dir = c.path;
    }
    frag.append(b);
  });
  el.stCrumbs.append(frag);
}

function updateFolderLabel() {
  if (currentDir) {
    el.folderName.textContent = baseName(currentDir);
    el.folderName.title = currentDir;
  } else {
    el.folderName.textContent = t(hosted ? 'folder.none' : 'mode.browser');
    el.folderName.title = '';
  }
}

function updateBadNames() {
  el.stBadNames.hidden = badNames === 0;
  el.stBadNames.textContent = badNames ? t('st.badNames', { count: badNames }) : '';
}

function listClick(e) {
  const li = e.target instanceof Element ? e.target.closest('li') : null;
  if (!li || !e.currentTarget.contains(li)) return;
  if (li.dataset.dir) openFolder(li.dataset.dir);
  else if (li.dataset.i !== undefined) show(Number(li.dataset.i));
}

function crumbClick(e) {
  const b = e.target instanceof Element ? e.target.closest('button[data-dir]') : null;
  if (b && el.stCrumbs.contains(b) && b.dataset.dir) openFolder(b.dataset.dir);
}

// ---------------------------------------------------------------------------------------------
// Opening

// Made once: building a collator is far dearer than using one. `undefined` means the web view's
// default locale (an empty tag throws).
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
const byName = (a, b) => collator.compare(a.name, b.name);

// Counts openPath calls, so that a failure of an older one does not land on a newer folder.
let openSeq = 0;

// The host sends names in this order as a rule: checking that costs one comparison per name,
// where a sort of ordered input costs n log n in some engines. Any pair out of order (a name the
// host orders differently) falls back to the full sort.
function sortByName(list) {
  for (let k = 1; k < list.length; k++) {
    if (collator.compare(list[k - 1].name, list[k].name) > 0) return list.sort(byName);
  }
  return list;
}

// The phases of the latest listing, for benchmarks (one entry each, replaced by the next).
function markListing(name) {
  performance.clearMarks(name);
  performance.mark(name);
}

export async function openPath(path, { selectFirst = false } = {}) {
  if (!hosted || !path) return;
  const seq = ++openSeq;
  const early = selectFirst ? null : openEarly(path);
  try {
    markListing('list:asked');
    const listing = await host.invoke('list_images', { path });
    // A later open (a file handed over meanwhile) owns the window now.
    if (seq !== openSeq) return;
    markListing('list:parsed');
    // The error line speaks of the folder on screen: an earlier failure is over now.
    showError();
    // Array sort is stable, so names that compare equal keep the host's order.
    const entries = sortByName(listing.entries);
    const subs = sortByName(listing.folders);
    markListing('list:sorted');
    files = entries;
    folders = subs;
    currentDir = listing.dir;
    parentDir = listing.parent == null ? null : listing.parent;
    badNames = Number.isSafeInteger(listing.invalidNames) && listing.invalidNames > 0 ? listing.invalidNames : 0;
    updateFolderLabel();
    updateBadNames();
    renderList();
    renderCrumbs();
    markListing('list:built');
    requestAnimationFrame(() => setTimeout(() => markListing('list:drawn')));
    if (!files.length) {
      showEmpty();
      // A file manager that opened such a file gets a reason, not an empty window.
      if (badNames) showError(t('st.badNames', { count: badNames }));
      return;
    }
    let i = 0;
    if (!selectFirst) {
      const found = files.findIndex((f) => samePath(path, f.path));
      if (found >= 0) i = found;
    }
    if (files[i]) adoptEarly(early, files[i]);
    show(i);
  } catch (err) {
    if (seq === openSeq) showError(failureText(err));
  }
}

function openFolder(dir) {
  void openPath(dir, { selectFirst: true });
}

// Changes of the shown folder: how many were heard, the renames no listing applied yet, and the
// shown image a listing no longer had, with the image shown instead. A listing can be read from a
// disk already past a rename the host has not reported yet: the rename, when it comes, brings the
// image back.
let relists = 0;
let unapplied = { dir: '', renamed: [] };
let lost = null;

// The shown folder changed on disk (host event "folder-changed"): list it again and keep what
// the user looks at — the image with its zoom and pan, the list's scroll and active row. A
// removed image gives way to the one that took its place; a failed listing (the folder went)
// leaves everything shown and says why in the error line.
async function relistFolder(change) {
  if (!hosted || !change || !currentDir || change.dir !== currentDir) return;
  const dir = currentDir;
  // Only the latest change's listing is applied: an earlier one may answer late, from a disk
  // already past the renames it was not told of. Renames wait until a listing applies them.
  const mine = ++relists;
  if (unapplied.dir !== dir) unapplied = { dir, renamed: [] };
  if (Array.isArray(change.renamed)) unapplied.renamed.push(...change.renamed);
  let listing;
  try {
    listing = await host.invoke('list_images', { path: dir });
    if (listing.dir !== dir) {
      // A folder path that no longer names a folder lists its parent. Asking for a file inside
      // it (one of its images: never a folder) makes the listing fail with its own text instead.
      // Not "<dir>/.": the listing drops "." components and would list the parent again.
      const sep = dir.includes('\\') && !dir.includes('/') ? '\\' : '/';
      const inside = files.length ? files[0].name : '.pellory-folder-gone';
      listing = await host.invoke('list_images', { path: `${dir}${sep}${inside}` });
      if (listing.dir !== dir) return;
    }
  } catch (err) {
    if (currentDir === dir && mine === relists) showError(failureText(err));
    return;
  }
  if (currentDir !== dir || mine !== relists) return; // the user went elsewhere, or a newer change
  const cur = index >= 0 && index < files.length ? files[index] : null;
  const kept = cur ? followRenames(cur.path, unapplied.renamed) : null;
  let shown = kept;
  if (lost && lost.dir === dir && cur && samePath(cur.path, lost.instead)) {
    const back = followRenames(lost.path, unapplied.renamed);
    if (back !== lost.path) shown = back;
  }
  lost = null;
  unapplied = { dir, renamed: [] };
  const entries = sortByName(listing.entries);
  const next = positionAfterChange(files, index, shown, entries);
  const scroll = [el.fileList.scrollTop, el.folderList.scrollTop];
  files = entries;
  folders = sortByName(listing.folders);
  parentDir = listing.parent == null ? null : listing.parent;
  renderList();
  if (next < 0) {
    showEmpty();
  } else if (cur && samePath(files[next].path, kept)) {
    // Still on screen: the picture, its zoom and pan stay; only its row and name may move.
    index = next;
    markActive();
    updateChrome();
    [el.fileList.scrollTop, el.folderList.scrollTop] = scroll;
  } else {
    if (shown && !samePath(files[next].path, shown)) lost = { dir, path: shown, instead: files[next].path };
    show(next);
  }
}

async function openDialog() {
  if (hosted && host.openDialog) {
    let picked;
    try {
      picked = await host.openDialog({
        multiple: false,
        directory: false,
        filters: [{ name: t('dlg.imageFilter'), extensions: [...IMAGE_EXTENSIONS] }],
      });
    } catch {
      return; // a failing dialog is treated like a cancelled one
    }
    if (typeof picked === 'string' && picked) await openPath(picked);
    return;
  }
  el.webFallbackInput.click();
}

export async function openNewWindow(path) {
  if (!hosted) return;
  const cur = index >= 0 && index < files.length ? files[index] : null;
  const target = path ? path : cur ? cur.path : null;
  try {
    await host.invoke('new_window', { path: target });
  } catch (err) {
    showError(failureText(err));
  }
}

function onHostDragDrop(event) {
  const payload = (event && event.payload) || {};
  el.stage.classList.toggle('drop-hover', payload.type === 'over');
  if (payload.type === 'drop' && Array.isArray(payload.paths) && payload.paths.length) {
    void openPath(payload.paths[0]);
  }
}

function openFromFileList(list) {
  const kept = Array.from(list || []).filter(
    (f) => typeof f.type === 'string' && f.type.startsWith('image/'),
  );
  if (!kept.length) return;
  for (const f of files) if (f.url) URL.revokeObjectURL(f.url);
  files = kept
    .map((f) => ({ name: f.name, path: f.name, size: f.size, url: URL.createObjectURL(f) }))
    .sort(byName);
  folders = [];
  currentDir = '';
  parentDir = null;
  updateFolderLabel();
  renderList();
  renderCrumbs();
  show(0);
}

function onOpenFile(event) {
  const path = event ? event.payload : undefined;
  if (typeof path !== 'string') return;
  // Read on every event, so a change in the menu applies to the very next file.
  if (settings.openIn === 'new') void openNewWindow(path);
  else void openPath(path);
}

// ---------------------------------------------------------------------------------------------
// Input

function toggleSidebar() {
  el.main.classList.toggle('no-sidebar');
  if (fitMode) requestAnimationFrame(applyFit);
}

export async function toggleFullscreen() {
  try {
    if (hosted) {
      if (!host.fullscreen) return;
      const on = await host.fullscreen.get();
      await host.fullscreen.set(!on);
    } else if (document.fullscreenElement) {
      await document.exitFullscreen();
    } else {
      await document.documentElement.requestFullscreen();
    }
  } catch {
    // The window simply stays as it was.
  }
}

function onEscape() {
  if (!el.settingsMenu.hidden) {
    closeMenu();
    return;
  }
  if (hosted) {
    if (!host.fullscreen) return;
    Promise.resolve()
      .then(() => host.fullscreen.get())
      .then((on) => (on ? host.fullscreen.set(false) : undefined))
      .catch(() => {});
  } else if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  }
}

const zoomIn = () => zoomTo(scale * STEP);
const zoomOut = () => zoomTo(scale / STEP);
const prev = () => step(-1);
const next = () => step(1);
const goUp = () => {
  if (parentDir) openFolder(parentDir);
};

const KEYS = new Map([
  ['ArrowLeft', prev],
  ['PageUp', prev],
  ['ArrowRight', next],
  ['PageDown', next],
  [' ', next],
  ['Home', () => files.length && show(0)],
  ['End', () => files.length && show(files.length - 1)],
  ['Backspace', goUp],
  ['+', zoomIn],
  ['=', zoomIn],
  ['-', zoomOut],
  ['_', zoomOut],
  ['0', () => applyFit()],
  ['1', () => applyActual()],
  ['b', () => el.btnSidebar.click()],
  ['B', () => el.btnSidebar.click()],
  ['o', () => void openDialog()],
  ['O', () => void openDialog()],
  ['f', () => void toggleFullscreen()],
  ['F', () => void toggleFullscreen()],
  ['F11', () => void toggleFullscreen()],
  ['Escape', onEscape],
]);

function onKeyDown(e) {
  if (!el.aboutBackdrop.hidden) {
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
  if (command || e.altKey) return;
  const action = KEYS.get(e.key);
  if (!action) return;
  e.preventDefault();
  action();
}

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

function onWheel(e) {
  if (index < 0) return;
  e.preventDefault();
  const r = el.stage.getBoundingClientRect();
  zoomTo(scale * Math.exp(-wheelDeltaY(e) * WHEEL_RATE), e.clientX - r.left, e.clientY - r.top);
}

function onPointerDown(e) {
  if (e.button !== 0 || index < 0) return;
  dragging = { id: e.pointerId, x: e.clientX, y: e.clientY };
  try {
    el.stage.setPointerCapture(e.pointerId);
  } catch {
    // Without capture the drag still works while the pointer stays over the stage.
  }
  el.stage.classList.add('grabbing');
}

function onPointerMove(e) {
  if (!dragging || e.pointerId !== dragging.id) return;
  const dx = e.clientX - dragging.x;
  const dy = e.clientY - dragging.y;
  dragging.x = e.clientX;
  dragging.y = e.clientY;
  panBy(dx, dy);
}

function endDrag(e) {
  if (!dragging || e.pointerId !== dragging.id) return;
  try {
    el.stage.releasePointerCapture(e.pointerId);
  } catch {
    // Already released by the browser.
  }
  dragging = null;
  el.stage.classList.remove('grabbing');
}

function onDoubleClick() {
  if (index < 0) return;
  if (Math.abs(scale - 1) < 0.01) applyFit();
  else applyActual();
}

function onStageResize() {
  if (index < 0) return;
  if (fitMode) applyFit();
  else render();
}

// ---------------------------------------------------------------------------------------------
// Settings, language, menu and About

function t(key, params) {
  return translate(locale, key, params);
}

function loadSettings() {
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
  settings = next;
}

// The five known fields first, in their fixed order, then whatever else was stored. Written by
// hand because an object puts integer-like keys first whatever order they came in.
function settingsText() {
  const known = Object.keys(DEFAULTS);
  const keys = [...known, ...Object.keys(settings).filter((k) => !known.includes(k))];
  const parts = [];
  for (const k of keys) {
    const v = JSON.stringify(settings[k]);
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

export function applySettings() {
  el.fileList.className = `view-${settings.view}`;
  el.optRemoteThumbs.checked = Boolean(settings.remoteThumbs);
  el.optLang.value = settings.lang;
  for (const [attr, field] of [
    ['view', 'view'],
    ['folders', 'folders'],
    ['openin', 'openIn'],
  ]) {
    for (const item of el.settingsMenu.querySelectorAll(`[data-${attr}]`)) {
      item.classList.toggle('checked', item.getAttribute(`data-${attr}`) === settings[field]);
    }
  }
  el.btnNewWindow.hidden = !hosted;
}

function systemTags() {
  const nav = window.navigator;
  if (nav.languages && nav.languages.length) return [...nav.languages];
  if (nav.language) return [nav.language];
  return [];
}

function applyLocale() {
  locale = resolveLocale(settings.lang, systemTags());
  document.documentElement.lang = locale;
  for (const node of document.querySelectorAll('[data-i18n]')) {
    node.textContent = t(node.getAttribute('data-i18n'));
  }
  for (const node of document.querySelectorAll('[data-i18n-title]')) {
    node.title = t(node.getAttribute('data-i18n-title'));
  }
  fillSlots(el.phSub, 'ph.sub', {
    btn: () => {
      const b = document.createElement('b');
      b.textContent = t('btn.open');
      return b;
    },
  });
  buildLangOptions();
  updateFolderLabel();
  updateBadNames();
  updateChrome();
}

function fillSlots(node, key, slots) {
  const text = t(key);
  node.replaceChildren();
  const slot = /\{(\w+)\}/g;
  let last = 0;
  let m;
  while ((m = slot.exec(text))) {
    if (m.index > last) node.append(text.slice(last, m.index));
    const make = slots && Object.hasOwn(slots, m[1]) ? slots[m[1]] : null;
    node.append(make ? make() : m[0]);
    last = slot.lastIndex;
  }
  if (last < text.length) node.append(text.slice(last));
}

function buildLangOptions() {
  const options = [new Option(t('lang.auto'), 'auto')];
  for (const [key, name] of Object.entries(LOCALE_NAMES)) options.push(new Option(name, key));
  el.optLang.replaceChildren(...options);
  el.optLang.value = settings.lang;
}

export function setSetting(key, value) {
  settings[key] = value;
  saveSettings();
  applySettings();
  // Before the list is rebuilt, so the rebuilt tooltips come in the new language.
  if (key === 'lang') applyLocale();
  renderList();
  markActive();
  if (fitMode) applyFit();
}

export function openMenu() {
  const r = el.btnSettings.getBoundingClientRect();
  const menu = el.settingsMenu;
  menu.hidden = false; // shown first so it can be measured
  const w = menu.getBoundingClientRect().width;
  const left = Math.max(6, Math.min(r.right - w, window.innerWidth - w - 6));
  menu.style.left = `${left}px`;
  menu.style.top = `${r.bottom + 4}px`;
  el.btnSettings.setAttribute('aria-expanded', 'true');
}

export function closeMenu() {
  el.settingsMenu.hidden = true;
  el.btnSettings.setAttribute('aria-expanded', 'false');
}

function onMenuClick(e) {
  const item =
    e.target instanceof Element ? e.target.closest('[data-view],[data-folders],[data-openin]') : null;
  if (!item || !el.settingsMenu.contains(item)) return;
  const view = item.getAttribute('data-view');
  const where = item.getAttribute('data-folders');
  if (view) setSetting('view', view);
  else if (where) setSetting('folders', where);
  else setSetting('openIn', item.getAttribute('data-openin'));
}

export async function openAbout() {
  closeMenu();
  let version = FALLBACK_VERSION;
  if (hosted && host.getVersion) {
    try {
      const answer = await host.getVersion();
      if (typeof answer === 'string' && answer) version = answer;
    } catch {
      // The dialog shows the built-in version instead.
    }
  }
  el.aboutVersion.textContent = t('about.version', { v: version });
  el.aboutBackdrop.hidden = false;
  el.btnAboutClose.focus();
}

export function closeAbout() {
  el.aboutBackdrop.hidden = true;
  el.stage.focus();
}

// ---------------------------------------------------------------------------------------------
// Boot

function attachListeners() {
  el.btnOpen.addEventListener('click', () => void openDialog());
  el.btnNewWindow.addEventListener('click', () => void openNewWindow());
  el.btnPrev.addEventListener('click', prev);
  el.btnNext.addEventListener('click', next);
  el.btnZoomOut.addEventListener('click', zoomOut);
  el.btnZoomIn.addEventListener('click', zoomIn);
  el.btnFit.addEventListener('click', () => applyFit());
  el.btnActual.addEventListener('click', () => applyActual());
  el.btnUp.addEventListener('click', goUp);
  el.btnSidebar.addEventListener('click', toggleSidebar);
  el.btnFull.addEventListener('click', () => void toggleFullscreen());
  el.btnSettings.addEventListener('click', (e) => {
    e.stopPropagation(); // the document's click would close it again at once
    if (el.settingsMenu.hidden) openMenu();
    else closeMenu();
  });

  el.fileList.addEventListener('click', listClick);
  el.folderList.addEventListener('click', listClick);
  el.fileList.addEventListener('error', onThumbError, true);
  el.stCrumbs.addEventListener('click', crumbClick);

  el.photo.addEventListener('load', onPhotoReady);
  el.photo.addEventListener('error', onPhotoError);

  window.addEventListener('keydown', onKeyDown);
  el.stage.addEventListener('wheel', onWheel, { passive: false });
  el.stage.addEventListener('pointerdown', onPointerDown);
  el.stage.addEventListener('pointermove', onPointerMove);
  el.stage.addEventListener('pointerup', endDrag);
  el.stage.addEventListener('pointercancel', endDrag);
  el.stage.addEventListener('dblclick', onDoubleClick);
  new ResizeObserver(onStageResize).observe(el.stage);

  el.settingsMenu.addEventListener('click', onMenuClick);
  el.optRemoteThumbs.addEventListener('change', () =>
    setSetting('remoteThumbs', el.optRemoteThumbs.checked),
  );
  el.optLang.addEventListener('click', (e) => e.stopPropagation()); // keeps the menu open
  el.optLang.addEventListener('change', () => setSetting('lang', el.optLang.value));
  el.btnAbout.addEventListener('click', () => void openAbout());
  el.btnAboutClose.addEventListener('click', closeAbout);
  el.aboutBackdrop.addEventListener('click', (e) => {
    if (e.target === el.aboutBackdrop) closeAbout();
  });
  document.addEventListener('click', () => {
    if (!el.settingsMenu.hidden) closeMenu();
  });

  el.webFallbackInput.addEventListener('change', () => {
    openFromFileList(el.webFallbackInput.files);
    el.webFallbackInput.value = ''; // picking the same files again must fire change again
  });

  if (hosted) {
    // Without it the window does not follow its folder.
    quietly(() => host.listen('folder-changed', (e) => void relistFolder(e && e.payload)));
    if (host.setShown) {
      reportShown(
        (dir, image) => host.setShown(dir, image),
        () => ({ dir: currentDir, image: index >= 0 && index < files.length ? files[index].path : null }),
        [
          [el.photo, { attributes: true, attributeFilter: ['src'] }],
          [document.querySelector('title'), { childList: true, characterData: true, subtree: true }],
          [el.folderName, { attributes: true, attributeFilter: ['title'] }],
        ],
      );
    }
    // Not awaited: a drop before the subscription stands is of no consequence. Without it the
    // window takes no drops.
    if (host.onDragDrop) quietly(() => host.onDragDrop(onHostDragDrop));
  } else {
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      el.stage.classList.add('drop-hover');
    });
    document.addEventListener('dragleave', () => el.stage.classList.remove('drop-hover'));
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      el.stage.classList.remove('drop-hover');
      const dropped = e.dataTransfer ? e.dataTransfer.files : null;
      if (dropped && dropped.length) openFromFileList(dropped);
    });
  }
}

async function boot() {
  loadSettings();
  applySettings();
  applyLocale();
  el.stage.focus();
  if (!hosted) {
    updateFolderLabel();
    bootSettled();
    return;
  }
  try {
    await openStartup();
  } finally {
    bootSettled();
  }
}

// The start-up file first, then files of later launches: a launch handed over while the page
// started waits in the host until the page listens, and, being later, opens after it.
async function openStartup() {
  let startup;
  try {
    startup = await host.invoke('startup_file', {});
  } catch (err) {
    showError(failureText(err));
  }
  const opened = typeof startup === 'string' && startup ? openPath(startup) : null;
  try {
    await host.listen('open-file', onOpenFile);
  } catch (err) {
    showError(failureText(err));
  }
  if (opened) await opened;
  else reportStageReady();
}

attachListeners();
void boot();
