// The information panel: the shown image's facts beside the picture, shown and hidden by the
// Info button and the I key. The host reads the file's size, date and EXIF block only while the
// panel is open, once per image, so a closed panel costs the viewer nothing.
import { currentFile, moved } from './folder.js';
import { formatSize } from './format-size.js';
import { host, hosted } from './host.js';
import { factRows } from './image-facts.js';
import { t } from './language.js';
import { pictureSize, viewChanged } from './stage-view.js';

const $ = (id) => document.getElementById(id);

let open = false;
let shownPath = null;
let shownVersion = null; // the content version (the listing's `v`) the facts are of
let info = null;
let asked = 0; // the latest request; older answers are dropped

export function isInfoOpen() {
  return open;
}

function draw() {
  const panel = $('infoPanel');
  const list = $('infoList');
  const rows = currentFile() ? factRows(info, pictureSize(), { locale: document.documentElement.lang || 'en', formatSize }) : [];
  const fragment = document.createDocumentFragment();
  for (const row of rows) {
    const dt = document.createElement('dt');
    dt.textContent = t(row.key);
    const dd = document.createElement('dd');
    dd.textContent = row.value;
    dd.setAttribute('data-fact', row.key);
    fragment.append(dt, dd);
  }
  list.replaceChildren(fragment);
  panel.setAttribute('data-path', shownPath ?? '');
}

async function follow() {
  if (!open) return;
  const f = currentFile();
  const path = f ? f.path : null;
  // A file saved over keeps its path but not its facts.
  const version = f && f.v != null ? f.v : null;
  if (path === shownPath && version === shownVersion) {
    draw();
    return;
  }
  shownPath = path;
  shownVersion = version;
  // What the listing knows already, until the host says more (all a browser can know).
  info = f && Number.isFinite(f.size) ? { bytes: f.size } : null;
  draw();
  if (!f || !hosted || !host.imageInfo) return;
  const mine = ++asked;
  try {
    const answer = await host.imageInfo(f.path);
    if (mine === asked && shownPath === path && shownVersion === version) info = answer;
  } catch {
    // The file went or cannot be read: the listing's facts stay.
  }
  if (mine === asked) draw();
}

export function toggleInfo() {
  open = !open;
  $('infoPanel').hidden = !open;
  const btn = $('btnInfo');
  btn.classList.toggle('active', open);
  btn.setAttribute('aria-pressed', String(open));
  shownPath = undefined; // asked afresh: the file may have changed while the panel was closed
  void follow();
}

/** Redraws the rows in the page's language. */
export function redrawInfo() {
  if (open) draw();
}

export function attachInfoPanel() {
  $('btnInfo').addEventListener('click', toggleInfo);
  moved.on(() => void follow());
  // The pixel size is known once the picture is laid out, which ends in a fit.
  viewChanged.on(({ kind }) => {
    if (open && kind === 'fit') draw();
  });
}
