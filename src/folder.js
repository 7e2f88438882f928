// The folder on screen: its images and sub-folders in display order, where it lies, and which
// image is shown. This module is the only writer of that state: it opens paths, lists the folder
// again when it changed on disk, and moves the position. The views follow its news: `listed`
// after a new listing, `moved` when the position changed, `opening` when a path starts to open.
import { followRenames, positionAfterChange, samePath } from './follow-folder.js';
import { failureText, host, hosted } from './host.js';
import { showError } from './error-line.js';
import { t } from './language.js';
import { signal } from './signal.js';

let files = [];
let folders = [];
let index = -1;
let currentDir = '';
// The folder's token from its latest listing (text; null when the host gave none).
let stamp = null;
let parentDir = null;
// Files of the listed folder the host could not send because their names are not valid text.
let badNames = 0;

/** After a new listing applied: { relisted } (true when the same folder was listed again). */
export const listed = signal();
/**
 * After the position changed: { index, file } (-1 and null for nothing shown), with `kept` when
 * the file shown stays (only its position moved), `travel` (+1 / −1) after a step, and `opened`
 * (the path asked for) when an open by path chose it, with `openedFile` (its listed file) when
 * keys pressed meanwhile led on to another.
 */
export const moved = signal();
/** An open by path began (path): its picture may load before the folder is listed. */
export const opening = signal();

/** The folder as it is now. The arrays are the module's own: read them, never change them. */
export function folderState() {
  return { files, folders, index, currentDir, parentDir, badNames, stamp };
}

export function position() {
  return index;
}

/** The file shown, or null. */
export function currentFile() {
  return index >= 0 && index < files.length ? files[index] : null;
}

/** Shows position i (nothing happens out of range). */
export function go(i, how = {}) {
  if (!(i >= 0 && i < files.length)) return;
  index = i;
  moved.emit({ index: i, file: files[i], ...how });
}

// Position `i` in a folder of `n`, wrapping around either way however far a run of steps goes.
const around = (i, n) => ((i % n) + n) % n;

export function step(delta) {
  const n = files.length;
  if (n < 2 && listingFor === openSeq && listingFor !== 0) {
    // Nothing listed yet (the window has just opened its file): the step counts once it is.
    heldSteps += delta;
    return;
  }
  if (n < 2) return;
  go(around(index + delta, n), { travel: delta < 0 ? -1 : 1 });
}

/** Shows nothing: the empty stage. */
export function showNothing() {
  index = -1;
  moved.emit({ index: -1, file: null });
}

// Made once: building a collator is far dearer than using one. `undefined` means the web view's
// default locale (an empty tag throws).
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
const byName = (a, b) => collator.compare(a.name, b.name);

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

// Counts openPath calls, so that a failure of an older one does not land on a newer folder.
let openSeq = 0;
// The openPath whose listing is awaited (0: none), and the steps asked for meanwhile while
// nothing was listed: a key pressed the moment a window shows its first picture.
let listingFor = 0;
let heldSteps = 0;

// How many entries the host left out for names that are not valid text (0 when it says none).
const badNamesOf = (listing) =>
  Number.isSafeInteger(listing.invalidNames) && listing.invalidNames > 0 ? listing.invalidNames : 0;

export async function openPath(path, { selectFirst = false } = {}) {
  if (!hosted || !path) return;
  const seq = ++openSeq;
  listingFor = seq;
  if (!selectFirst) opening.emit(path);
  try {
    markListing('list:asked');
    const listing = await host.invoke('list_images', { path });
    // A later open (a file handed over meanwhile) owns the window now.
    if (seq !== openSeq) return;
    listingFor = 0;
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
    stamp = typeof listing.stamp === 'string' ? listing.stamp : null;
    parentDir = listing.parent == null ? null : listing.parent;
    badNames = badNamesOf(listing);
    listed.emit({ relisted: false });
    markListing('list:built');
    requestAnimationFrame(() => setTimeout(() => markListing('list:drawn')));
    if (!files.length) {
      showNothing();
      // A file manager that opened such a file gets a reason, not an empty window.
      if (badNames) showError(t('st.badNames', { count: badNames }));
      return;
    }
    let i = 0;
    if (!selectFirst) {
      const found = files.findIndex((f) => samePath(path, f.path));
      if (found >= 0) i = found;
    }
    const held = heldSteps;
    heldSteps = 0;
    const n = files.length;
    if (held && n > 1) {
      // Keys pressed while the folder was listed: straight to where they lead, without showing
      // the opened image (and everything that follows it) first.
      go(around(i + held, n), { travel: held < 0 ? -1 : 1, opened: String(path), openedFile: files[i] });
    } else {
      go(i, selectFirst ? {} : { opened: String(path) });
    }
  } catch (err) {
    if (seq === openSeq) {
      listingFor = 0;
      heldSteps = 0;
      showError(failureText(err));
    }
  }
}

export function openFolder(dir) {
  void openPath(dir, { selectFirst: true });
}

export function goUp() {
  if (parentDir) openFolder(parentDir);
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
export async function relistFolder(change) {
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
  const cur = currentFile();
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
  files = entries;
  folders = sortByName(listing.folders);
  parentDir = listing.parent == null ? null : listing.parent;
  stamp = typeof listing.stamp === 'string' ? listing.stamp : null;
  // Such names come and go with the folder too.
  badNames = badNamesOf(listing);
  listed.emit({ relisted: true });
  if (next < 0) {
    showNothing();
  } else if (cur && samePath(files[next].path, kept)) {
    // Still on screen: the picture, its zoom and pan stay; only its row and name may move.
    index = next;
    moved.emit({ index, file: files[index], kept: true });
  } else {
    if (shown && !samePath(files[next].path, shown)) lost = { dir, path: shown, instead: files[next].path };
    go(next);
  }
}

/** In a plain browser: the image files the user picked or dropped, as the folder. */
export function openFromFileList(list) {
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
  stamp = null;
  parentDir = null;
  listed.emit({ relisted: false });
  go(0);
}
