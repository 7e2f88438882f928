// The ways a file reaches this window: the open dialog (a file input in a plain browser),
// dropping files, the file manager handing a file over, and opening another window.
import { currentFile, openFromFileList, openPath } from './folder.js';
import { failureText, host, hosted, quietly } from './host.js';
import { showError } from './error-line.js';
import { t } from './language.js';
import { IMAGE_EXTENSIONS } from './paths.js';
import { setting } from './settings.js';

const stage = document.getElementById('stage');
const webFallbackInput = document.getElementById('webFallbackInput');

export async function openDialog() {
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
  webFallbackInput.click();
}

export async function openNewWindow(path) {
  if (!hosted) return;
  const cur = currentFile();
  const target = path ? path : cur ? cur.path : null;
  try {
    await host.invoke('new_window', { path: target });
  } catch (err) {
    showError(failureText(err));
  }
}

// The file manager handed a file over (host event "open-file").
export function onOpenFile(event) {
  const path = event ? event.payload : undefined;
  if (typeof path !== 'string') return;
  // Read on every event, so a change in the menu applies to the very next file.
  if (setting('openIn') === 'new') void openNewWindow(path);
  else void openPath(path);
}

function onHostDragDrop(event) {
  const payload = (event && event.payload) || {};
  stage.classList.toggle('drop-hover', payload.type === 'over');
  if (payload.type === 'drop' && Array.isArray(payload.paths) && payload.paths.length) {
    void openPath(payload.paths[0]);
  }
}

export function attachOpening() {
  webFallbackInput.addEventListener('change', () => {
    openFromFileList(webFallbackInput.files);
    webFallbackInput.value = ''; // picking the same files again must fire change again
  });
  if (hosted) {
    // Not awaited: a drop before the subscription stands is of no consequence. Without it the
    // window takes no drops.
    if (host.onDragDrop) quietly(() => host.onDragDrop(onHostDragDrop));
    return;
  }
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    stage.classList.add('drop-hover');
  });
  document.addEventListener('dragleave', () => stage.classList.remove('drop-hover'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    stage.classList.remove('drop-hover');
    const dropped = e.dataTransfer ? e.dataTransfer.files : null;
    if (dropped && dropped.length) openFromFileList(dropped);
  });
}
