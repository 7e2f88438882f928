// The side panel: the folder's name and the Up button's row, the image list (with the
// sub-folders inline or in their own panel), thumbnails, and the panel shown or hidden.
import { folderState, go, openFolder } from './folder.js';
import { formatSize } from './format-size.js';
import { contentSrc, host, hosted, quietly } from './host.js';
import { t } from './language.js';
import { baseName } from './paths.js';
import { mayThumbnail, setting } from './settings.js';
import { applyFit, viewState } from './stage-view.js';
import { ThumbLoader } from './thumb-loader.js';
import { VirtualList } from './virtual-list.js';

// The largest thumbnail box the host keeps in its thumbnail cache (a side in device pixels).
export const THUMBNAIL_BOX = 256;

const $ = (id) => document.getElementById(id);
const main = $('main');
const fileList = $('fileList');
const folderList = $('folderList');
const folderPanel = $('folderPanel');
const folderName = $('folderName');
const stBadNames = $('stBadNames');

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
  fileList,
  {
    folder: (k) => makeFolderItem(inlineFolders[k]),
    separator: () => {
      const sep = document.createElement('li');
      sep.className = 'li-sep';
      return sep;
    },
    image: (i, reuse) => makeFileItem(folderState().files[i], i, reuse),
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

export function renderList() {
  const { files, folders } = folderState();
  folderList.replaceChildren();
  const inline = setting('folders') === 'inline';
  folderPanel.hidden = inline || folders.length === 0;

  inlineFolders = inline ? folders : [];
  fileRows.reset({
    folders: inlineFolders.length,
    sep: inlineFolders.length > 0 && files.length > 0,
    count: files.length,
  });

  if (!inline && folders.length) {
    const panel = document.createDocumentFragment();
    for (const folder of folders) panel.append(makeFolderItem(folder));
    folderList.append(panel);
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

// The source of a thumbnail: a small rendition from the host, sized to the thumbnail's box in
// device pixels, of the content the listing saw (a file saved over gets a new one); in a plain
// browser, the picked file itself.
function thumbSrc(f) {
  if (f.url) return f.url;
  const box = fileRows.geometry().thumb;
  const side = Math.max(1, Math.min(THUMBNAIL_BOX, Math.ceil(box * (window.devicePixelRatio || 1))));
  const src = contentSrc(f);
  return `${src}${src.includes('?') ? '&' : '?'}w=${side}&h=${side}`;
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
  const { files, index } = folderState();
  fileRows.setActive(index >= 0 && index < files.length ? index : -1);
}

export function updateFolderLabel() {
  const { currentDir } = folderState();
  if (currentDir) {
    folderName.textContent = baseName(currentDir);
    folderName.title = currentDir;
  } else {
    folderName.textContent = t(hosted ? 'folder.none' : 'mode.browser');
    folderName.title = '';
  }
}

export function updateBadNames() {
  const { badNames } = folderState();
  stBadNames.hidden = badNames === 0;
  stBadNames.textContent = badNames ? t('st.badNames', { count: badNames }) : '';
}

/** The presentation of the image list the settings ask for. */
export function applyListView() {
  fileList.className = `view-${setting('view')}`;
}

// The scroll of both lists when the folder was listed again, put back if the shown file stays.
let scrollBeforeRelist = null;

/** Follows the folder's `listed` news. */
export function followListing({ relisted }) {
  scrollBeforeRelist = relisted ? [fileList.scrollTop, folderList.scrollTop] : null;
  updateFolderLabel();
  updateBadNames();
  renderList();
}

/** Follows the folder's `moved` news. */
export function followPosition({ kept }) {
  markActive();
  if (kept && scrollBeforeRelist) [fileList.scrollTop, folderList.scrollTop] = scrollBeforeRelist;
  scrollBeforeRelist = null;
}

export function toggleSidebar() {
  main.classList.toggle('no-sidebar');
  if (viewState().fitMode) requestAnimationFrame(applyFit);
}

function listClick(e) {
  const li = e.target instanceof Element ? e.target.closest('li') : null;
  if (!li || !e.currentTarget.contains(li)) return;
  if (li.dataset.dir) openFolder(li.dataset.dir);
  else if (li.dataset.i !== undefined) go(Number(li.dataset.i));
}

export function attachSideList() {
  fileList.addEventListener('click', listClick);
  folderList.addEventListener('click', listClick);
  fileList.addEventListener('error', onThumbError, true);
}
