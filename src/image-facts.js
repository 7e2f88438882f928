// The information panel's facts of one image, as text: what the host read from the file (its
// size, date and EXIF block) and what the page knows (its pixel size). Pure functions; the panel
// itself puts them on the page.

const ratio = ([num, den]) => num / den;
const isFraction = (v) => Array.isArray(v) && v.length === 2 && v[1] > 0 && Number.isFinite(v[0] / v[1]);

// At most one decimal, none when it is zero: 2.8, 8, 1.3.
function short(n) {
  const r = Math.round(n * 10) / 10;
  return Number.isInteger(r) ? String(r) : r.toFixed(1);
}

/** An exposure time: "1/250 s" below a second, "2 s" or "1.3 s" from one second up. */
export function formatExposure(f) {
  if (!isFraction(f) || f[0] <= 0) return null;
  const s = ratio(f);
  if (s >= 1) return `${short(s)} s`;
  // 10/2500 reads 1/250; a fraction the camera did not reduce still reads as one over something.
  return `1/${short(1 / s)} s`;
}

export function formatAperture(f) {
  return isFraction(f) && f[0] > 0 ? `f/${short(ratio(f))}` : null;
}

export function formatFocalLength(f) {
  return isFraction(f) && f[0] > 0 ? `${short(ratio(f))} mm` : null;
}

/** The camera's name: the model alone when it already names the maker ("Canon EOS R5"). */
export function formatCamera(make, model) {
  const m = (make || '').trim();
  const n = (model || '').trim();
  if (!n) return m || null;
  if (!m) return n;
  const firstWord = m.split(/\s+/)[0].toLowerCase();
  return n.toLowerCase().startsWith(firstWord) ? n : `${m} ${n}`;
}

/**
 * The capture date the camera wrote ("YYYY:MM:DD HH:MM:SS", the camera's local time, no zone)
 * as a Date in local time, or null when it does not read as one (cameras write zeros or blanks
 * when the clock was never set).
 */
export function parseExifDate(text) {
  const m = /^(\d{4}):(\d{2}):(\d{2})[ T](\d{2}):(\d{2}):(\d{2})/.exec(String(text ?? ''));
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
  if (y < 1800 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return null;
  const date = new Date(y, mo - 1, d, h, mi, s);
  return date.getMonth() === mo - 1 ? date : null;
}

export function formatDate(date, locale) {
  if (!(date instanceof Date) || Number.isNaN(date.getTime())) return null;
  try {
    return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }).format(date);
  } catch {
    return date.toLocaleString();
  }
}

/**
 * The rows of the panel, in order, each { key (message key of its label), value (text) }; a fact
 * that is unknown has no row. `info` is the host's answer (or null), `pixels` the size the page
 * shows ({ w, h } or null), `formatSize` the page's byte count text.
 */
export function factRows(info, pixels, { locale, formatSize }) {
  const rows = [];
  const add = (key, value) => {
    if (value != null && value !== '') rows.push({ key, value: String(value) });
  };
  const exif = info && info.exif ? info.exif : {};
  const w = (pixels && pixels.w) || (info && info.width);
  const h = (pixels && pixels.h) || (info && info.height);
  if (w > 0 && h > 0) add('info.pixels', `${w} × ${h}`);
  if (info && Number.isFinite(info.bytes)) add('info.fileSize', formatSize(info.bytes));
  if (info && info.modified > 0) add('info.modified', formatDate(new Date(info.modified), locale));
  add('info.camera', formatCamera(exif.make, exif.model));
  add('info.lens', exif.lens);
  add('info.exposure', formatExposure(exif.exposure));
  add('info.aperture', formatAperture(exif.fNumber));
  if (Number.isFinite(exif.iso) && exif.iso > 0) add('info.iso', String(exif.iso));
  add('info.focalLength', formatFocalLength(exif.focalLength));
  add('info.taken', formatDate(parseExifDate(exif.taken), locale));
  return rows;
}
