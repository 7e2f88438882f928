// The trail in the status line: the folders leading to the one shown, each a button that opens it.
import { folderState, openFolder } from './folder.js';
import { splitPath } from './paths.js';

const crumbsBar = document.getElementById('stCrumbs');

export function renderCrumbs() {
  const { currentDir } = folderState();
  crumbsBar.replaceChildren();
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
  crumbsBar.append(frag);
}

export function attachTrail() {
  crumbsBar.addEventListener('click', (e) => {
    const b = e.target instanceof Element ? e.target.closest('button[data-dir]') : null;
    if (b && crumbsBar.contains(b) && b.dataset.dir) openFolder(b.dataset.dir);
  });
}
