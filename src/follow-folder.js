// When the shown folder changes on disk the page lists it again; this decides which image it
// shows then. Pure functions over the old and the new list, both in display order.

// The shown image's path after the renames of one change ({ from, to } in the order they
// happened): a file renamed twice is followed to its last name.
export function followRenames(path, renamed) {
  let now = path;
  if (!Array.isArray(renamed)) return now;
  for (const r of renamed) {
    if (r && r.from === now && typeof r.to === 'string') now = r.to;
  }
  return now;
}

// Windows file names ignore letter case; POSIX ones do not: there a.png and A.png are two files.
// Paths in Windows form (a drive letter or a UNC share) compare without case.
export function isWindowsPath(p) {
  return /^(?:[A-Za-z]:(?:[\\/]|$)|\\\\)/.test(String(p));
}

const key = (path) => (isWindowsPath(path) ? String(path).toLowerCase() : String(path));

// The position in `next` to show: the shown image itself (by path, compared as opening
// compares paths), else the image that took its place (the first one after it in the old order
// that is still there), else the nearest one before it; the first image when nothing was shown;
// -1 when `next` is empty.
export function positionAfterChange(prev, shownIndex, shownPath, next) {
  if (!next.length) return -1;
  const where = new Map();
  next.forEach((f, i) => {
    if (!where.has(key(f.path))) where.set(key(f.path), i);
  });
  if (shownPath != null && where.has(key(shownPath))) return where.get(key(shownPath));
  if (!(shownIndex >= 0 && shownIndex < prev.length)) return 0;
  for (let i = shownIndex + 1; i < prev.length; i++) {
    if (where.has(key(prev[i].path))) return where.get(key(prev[i].path));
  }
  for (let i = shownIndex - 1; i >= 0; i--) {
    if (where.has(key(prev[i].path))) return where.get(key(prev[i].path));
  }
  return 0;
}

// Whether two paths name the same entry the way positionAfterChange matches them.
export function samePath(a, b) {
  return a != null && b != null && key(a) === key(b);
}
