// The toolbar's counter and step buttons, the status line's name, size and pixel size, and the
// window title: all said of the file shown. This module is the only writer of document.title.
import { currentFile, folderState } from './folder.js';
import { formatSize } from './format-size.js';
import { host, hosted, quietly } from './host.js';

const PRODUCT = 'Pellory Image Viewer';

const $ = (id) => document.getElementById(id);
const counter = $('counter');
const btnPrev = $('btnPrev');
const btnNext = $('btnNext');
const btnUp = $('btnUp');
const stName = $('stName');
const stSize = $('stSize');
const stDims = $('stDims');

function setTitle(name, tellHost) {
  const title = name ? `${name} — ${PRODUCT}` : PRODUCT;
  document.title = title;
  // A refused title leaves the document title, which is already set.
  if (tellHost && hosted && host.setTitle) quietly(() => host.setTitle(title));
}

/** Brings everything here up to date with the folder's position. */
export function updateStatus() {
  const { files, index, parentDir } = folderState();
  const n = files.length;
  counter.textContent = `${n > 0 ? index + 1 : 0} / ${n}`;
  btnPrev.disabled = n < 2;
  btnNext.disabled = n < 2;
  btnUp.disabled = !parentDir;
  const cur = currentFile();
  stName.textContent = cur ? cur.name : '—';
  stSize.textContent = cur ? formatSize(cur.size) : '';
  setTitle(cur ? cur.name : null, true);
}

/** The name of a picture shown before its folder is listed. */
export function showEarlyName(name) {
  stName.textContent = name;
  setTitle(name, false);
}

/** The pixel size of the picture shown ('' for none yet). */
export function showDims(text) {
  stDims.textContent = text;
}
