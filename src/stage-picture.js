// The picture on the stage: which file's picture is shown, its pictures decoded ahead (the
// neighbours, the file being opened), and finer pixels when the view needs more: a larger
// rendition in fit mode, the host's tiles of the visible part once zoomed past the rendition
// (stage-tiles.js), the original only where the host cannot cut tiles.
// Where the picture lies is stage-view.js's; this module tells it the picture's size.
import { currentFile, folderState, position } from './folder.js';
import { loadOriginal, loadPicture, renditionBox } from './image-source.js';
import { neighbourOrder, PictureStore, Preloader } from './preload.js';
import { contentSrc, hosted, reportStageReady } from './host.js';
import { mayThumbnail } from './settings.js';
import { applyFit, setContent, stageSize, viewState } from './stage-view.js';
import { showDims, showEarlyName } from './status.js';
import { showError } from './error-line.js';
import { baseName, hasImageExtension } from './paths.js';
import { t } from './language.js';
import { signal } from './signal.js';
import { StageTiles, viewRect } from './stage-tiles.js';
import { isTurned, turnMatrix } from './view-turn.js';

const photo = document.getElementById('photo');
const placeholder = document.getElementById('placeholder');

// Decoded pictures by file: the one shown and at most two neighbours (see preload.js).
const pictures = new PictureStore((f, abandon) =>
  loadPicture({ src: pictureSrc(f), name: f.name, box: renditionWanted(f), signal: abandon }),
);
const preloader = new Preloader(pictures);
let shown = null; // { key, picture, v (the content version it shows) } on the stage
let laidOut = null; // the stage's source once sized and fitted
let travel = 1; // direction of the last step, for the order of preloading
let refining = null; // { key, box, controller }: a finer picture of the shown file on its way
let opening = null; // { key, path }: the open by path whose picture may show before its listing
let untiled = null; // the key of a picture the host would not cut into tiles: its original instead
let renewing = null; // { key, v, controller }: the shown file's new content on its way
let failed = null; // { key, v }: the file whose picture could not be shown, as it was then

const tiles = new StageTiles(document.getElementById('tiles'), {
  onUnavailable: () => {
    if (!shown) return;
    untiled = shown.key;
    refine();
  },
});

/** Emitted when another file's picture takes the stage: { key } (null: the stage emptied). */
export const shownChanged = signal();

const pictureKey = (f) => (f.url ? f.url : f.path);
const pictureSrc = (f) => (f.url ? f.url : contentSrc(f));
const deviceRatio = () => window.devicePixelRatio || 1;

// Renditions come from the host only; a file the user handed to a plain browser is shown as is.
function renditionWanted(f) {
  if (!hosted || f.url) return null;
  return renditionBox(stageSize(), deviceRatio());
}

function isAbort(err) {
  return err && err.name === 'AbortError';
}

// Natural size of the photo; 0 × 0 while nothing is decoded. A pending source keeps reporting the
// previous picture's size in some engines, hence the `complete` check.
function imageSize() {
  const src = photo.getAttribute('src');
  // A rendition is laid out at the original's size, which only its headers told.
  if (shown && src === shown.picture.url) return { ...shown.picture.natural };
  if (!photo.complete || !src) return { w: 0, h: 0 };
  return { w: photo.naturalWidth || 0, h: photo.naturalHeight || 0 };
}

// The keys worth keeping when position i is shown: its own and its neighbours' already decoded.
// Anything still loading for another position is abandoned: the last key wins.
function keysAround(i, key) {
  const { files } = folderState();
  const keep = new Set([key]);
  for (const k of neighbourOrder(i, files.length, 1)) {
    const nkey = pictureKey(files[k]);
    const entry = pictures.get(nkey);
    if (entry && entry.picture) keep.add(nkey);
  }
  return keep;
}

/** Follows the folder's position (its `moved` news). */
export function followPosition({ index, file, kept, travel: direction, opened, openedFile }) {
  if (kept) {
    // Listed again: the shown file may have been saved over, and so may the neighbours. A file
    // that could not be shown is tried again once its content changed.
    const key = file ? pictureKey(file) : null;
    if (shown && shown.key === key && shown.v !== file.v) renew(file);
    else if (!shown && failed && failed.key === key && failed.v !== file.v) show(index, file);
    afterPaint(preloadNeighbours);
    return;
  }
  if (direction) travel = direction;
  if (index < 0) showEmpty();
  else {
    // The early picture of the file opened, already on screen: a view zoomed meanwhile stays.
    // Keys that led on from it leave it a neighbour of the listed content.
    const early = opened ? adoptEarly(opened, openedFile || file) : false;
    show(index, file, { keepView: early && !openedFile });
  }
}

function show(i, f, { keepView = false } = {}) {
  const key = pictureKey(f);
  opening = null;
  preloader.cancel();
  if (refining && refining.key !== key) refining.controller.abort();
  if (renewing && renewing.key !== key) renewing.controller.abort();
  pictures.keepOnly(keysAround(i, key));
  showError();
  placeholder.hidden = true;
  photo.hidden = false;
  const entry = pictures.request(key, f);
  if (entry.picture) {
    // Decoded in advance: the picture changes in the same frame as the counter and the title.
    present(key, entry.picture, f.v, keepView);
  } else {
    showDims('');
    // Invisible until decoded, so the old picture never shows at the new geometry or name; its
    // pixels go now rather than when the new ones come.
    photo.style.visibility = 'hidden';
    if (shown && shown.key !== key) dropStage();
    entry.promise.then(
      (picture) => {
        if (currentFile() === f) present(key, picture, f.v);
      },
      (err) => {
        if (!isAbort(err) && currentFile() === f) onPhotoError();
      },
    );
  }
}

// Takes the stage's source away; the element holds no decoded pixels afterwards.
function dropStage() {
  const had = shown;
  shown = null;
  laidOut = null;
  photo.removeAttribute('src');
  tiles.clear();
  setContent(null);
  if (had) shownChanged.emit(null);
}

function present(key, picture, v, keepView = false) {
  const again = shown && shown.picture === picture && photo.getAttribute('src') === picture.url;
  const other = !shown || shown.key !== key;
  if (other) tiles.clear();
  shown = { key, picture, v };
  failed = null;
  if (again && keepView && laidOut === picture.url && !viewState().fitMode) {
    // Its listing came after the picture showed, and a key zoomed it meanwhile: kept as it is.
    photo.style.visibility = 'visible';
    reportStageReady();
  } else if (again) {
    // Same picture again: nothing to load. Wait a frame, because this path runs while the
    // window is being restored and the stage may not have its final size yet.
    requestAnimationFrame(() => onPhotoReady());
  } else {
    photo.src = picture.url;
    onPhotoReady();
  }
  if (other) shownChanged.emit({ key });
  afterPaint(preloadNeighbours);
  if (other) warmLater();
}

// After the frame that shows the picture has been painted: preloading must not delay it.
function afterPaint(fn) {
  requestAnimationFrame(() => setTimeout(fn, 0));
}

function preloadNeighbours() {
  const { files, index } = folderState();
  if (!shown || index < 0 || index >= files.length || pictureKey(files[index]) !== shown.key) return;
  const items = neighbourOrder(index, files.length, travel).map((k) => ({
    key: pictureKey(files[k]),
    file: files[k],
  }));
  // A remote neighbour is read only if the user allows reading remote files for thumbnails.
  void preloader.around(items, mayThumbnail);
}

// Whether the host can give tiles of the shown picture: a rendition of a still image it serves
// (animated images and SVG come whole, and so do files the user handed to a plain browser).
function tiled(cur, f) {
  return hosted && !f.url && cur.picture.rendition && untiled !== cur.key;
}

/** Draws the tiles the view shows past the rendition (none while the rendition is sharp enough). */
export function drawTiles() {
  const cur = shown;
  const f = currentFile();
  if (!cur || laidOut !== cur.picture.url || !f || pictureKey(f) !== cur.key || !tiled(cur, f)) {
    tiles.clear();
    return;
  }
  const { natural, pixels } = cur.picture;
  tiles.setImage({ src: pictureSrc(f), natural, have: pixels.w / natural.w });
  const { scale, tx, ty, turn } = viewState();
  const matrix = turn && isTurned(turn) ? turnMatrix(turn, natural) : null;
  tiles.update({
    rect: viewRect({ scale, tx, ty, stage: stageSize() }, matrix),
    deviceScale: scale * deviceRatio(),
  });
}

// A second after a picture shows, the full-size tiles around its centre are loaded: 1:1 is
// asked there first (checking focus), and then shows at once instead of after a decode.
const WARM_AFTER_MS = 1000;
const WARM_SIDE = 512;
let warmTimer = 0;

function warmLater() {
  clearTimeout(warmTimer);
  const cur = shown;
  warmTimer = setTimeout(() => {
    const f = currentFile();
    if (shown !== cur || !cur || !viewState().fitMode || !f || pictureKey(f) !== cur.key) return;
    if (!tiled(cur, f) || laidOut !== cur.picture.url) return;
    const { natural, pixels } = cur.picture;
    tiles.setImage({ src: pictureSrc(f), natural, have: pixels.w / natural.w });
    const cx = natural.w / 2;
    const cy = natural.h / 2;
    const half = WARM_SIDE / 2;
    tiles.warm({ x0: cx - half, y0: cy - half, x1: cx + half, y1: cy + half });
  }, WARM_AFTER_MS);
}

/** The tiles on screen and on their way (for tests and benches). */
export function tilesState() {
  return tiles.state();
}

// Swaps in a finer picture of the shown file when the stage draws more pixels than were
// decoded: a larger rendition after the stage grew in fit mode; once zoomed, the tiles of the
// visible part (drawTiles), or the original where the host cuts no tiles. The layout stays the
// original's size, so only the source changes and nothing moves.
export function refine() {
  const cur = shown;
  const { scale, fitMode } = viewState();
  if (!cur || laidOut !== cur.picture.url || !cur.picture.tooCoarseAt(scale, deviceRatio())) return;
  const f = currentFile();
  if (!f || pictureKey(f) !== cur.key) return;
  // In fit mode only a rendition for a larger box helps; asking the same box again would answer
  // the same pixels.
  // Zoomed past the rendition: tiles, never the whole original.
  if (!fitMode && tiled(cur, f)) return;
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
      shown = { key: cur.key, picture, v: f.v };
      laidOut = picture.url;
      photo.src = picture.url;
      pictures.put(cur.key, f, picture); // releases the coarser one
    },
    () => {
      // The coarser picture stays; a failed original is no reason to take it away.
      if (refining === job) refining = null;
    },
  );
}

const RENEW_GRACE_MS = 1500;
let renewGraceTimer = 0;

// The shown file was saved over: its new content takes the stage in place once decoded, as
// coarse or fine as the old one was (a rendition for the stage, or the original), with the zoom,
// pan and turn kept; the old picture stays until then. Content of another size is laid out anew.
function renew(f) {
  const cur = shown;
  const key = cur.key;
  if (renewing && renewing.key === key && renewing.v === f.v) return;
  if (renewing) renewing.controller.abort();
  // A finer picture on its way is of the old content.
  if (refining && refining.key === key) {
    refining.controller.abort();
    refining = null;
  }
  if (untiled === key) untiled = null;
  const controller = new AbortController();
  const job = { key, v: f.v, controller };
  renewing = job;
  const box = cur.picture.rendition ? renditionWanted(f) : null;
  loadPicture({ src: pictureSrc(f), name: f.name, box, signal: controller.signal }).then(
    (picture) => {
      if (renewing === job) renewing = null;
      const now = currentFile();
      if (shown !== cur || !now || pictureKey(now) !== key || now.v !== f.v) {
        picture.release();
        return;
      }
      const sameSize = picture.natural.w === cur.picture.natural.w && picture.natural.h === cur.picture.natural.h;
      shown = { key, picture, v: f.v };
      tiles.clear();
      photo.src = picture.url;
      pictures.put(key, now, picture); // releases the old content's picture
      if (sameSize) {
        laidOut = picture.url;
        drawTiles();
        refine();
      } else {
        onPhotoReady();
      }
    },
    (err) => {
      if (renewing === job) renewing = null;
      // An abandoned load says nothing.
      if (isAbort(err) || shown !== cur) return;
      // The file as it is now cannot be shown. Mostly a writer still at work (the listing came
      // in a pause of its writing): its next change lists a newer version, which takes the stage
      // in place, so the old picture and the view stay meanwhile. A file that is still the same
      // and unreadable a moment later is said, as stepping onto it would.
      clearTimeout(renewGraceTimer);
      renewGraceTimer = setTimeout(() => {
        const now = currentFile();
        if (shown === cur && !renewing && now && pictureKey(now) === key && now.v === f.v) onPhotoError();
      }, RENEW_GRACE_MS);
    },
  );
}

function onPhotoReady(e) {
  // The element's own load event for a picture already laid out changes nothing: it comes
  // after the layout, maybe after the user zoomed.
  if (e instanceof Event && laidOut === photo.getAttribute('src')) return;
  const size = imageSize();
  laidOut = photo.getAttribute('src');
  photo.style.visibility = 'visible';
  showDims(`${size.w} × ${size.h}`);
  setContent(size);
  applyFit();
  reportStageReady();
  // The first fit may have seen a stage that was still settling.
  requestAnimationFrame(() => {
    if (viewState().fitMode) applyFit();
  });
}

function onPhotoError(e) {
  // Pictures are decoded before they reach the element: an event about one laid out is stale.
  if (e instanceof Event && laidOut === photo.getAttribute('src')) return;
  photo.style.visibility = 'hidden';
  dropStage();
  const f = currentFile();
  failed = f ? { key: pictureKey(f), v: f.v } : null;
  showError(t('err.open', { name: f ? f.name : '' }));
}

function showEmpty() {
  opening = null;
  preloader.cancel();
  if (refining) refining.controller.abort();
  if (renewing) renewing.controller.abort();
  pictures.keepOnly(new Set());
  dropStage();
  photo.hidden = true;
  placeholder.hidden = false;
  showDims('');
  reportStageReady();
}

/** What the page holds: the stage's picture and every picture kept or loading, by file key. */
export function picturesState() {
  return {
    shown: shown ? shown.key : null,
    url: shown ? shown.picture.url : null,
    v: shown && shown.v != null ? shown.v : null,
    entries: pictures.snapshot(),
  };
}

// Opening a path (the folder's `opening` news): its picture starts loading before the folder is
// listed. With nothing on the stage yet (start-up) it also shows as soon as it is decoded, since
// listing a large folder takes seconds; over another folder's picture it waits for the listing,
// so that the counter, the list and the picture never disagree.
export function openEarly(path) {
  const name = baseName(path);
  if (!hasImageExtension(name)) return;
  const f = { path: String(path), name };
  const key = pictureKey(f);
  preloader.cancel();
  const token = { key, path: String(path) };
  opening = token;
  const entry = pictures.request(key, f);
  entry.promise.then(
    (picture) => {
      if (opening !== token || position() >= 0) return;
      placeholder.hidden = true;
      photo.hidden = false;
      present(key, picture, undefined);
      showEarlyName(name);
    },
    () => {
      // Reported, if at all, once the listing says which file is shown.
    },
  );
}

// The listed file the early picture belongs to takes it over (the listing may spell the path
// differently), so that showing it loads nothing again. Whether the picture on screen is it.
function adoptEarly(path, f) {
  const token = opening;
  if (!token || token.path !== path) return false;
  // Only the file that was asked for: a path not in the listing shows its first image instead.
  if (String(f.path).toLowerCase() !== token.key.toLowerCase()) return false;
  const key = pictureKey(f);
  // Also under the same key: the picture now stands for the listed content version.
  if (!pictures.rekey(token.key, key, f)) return false;
  if (shown && shown.key === token.key) {
    shown = { key, picture: shown.picture, v: pictures.get(key).v };
    return true;
  }
  return false;
}

/** Listens to the photo element's own events. */
export function attachStagePicture() {
  photo.addEventListener('load', onPhotoReady);
  photo.addEventListener('error', onPhotoError);
}
