// What the user can do with the shown file besides looking at it: copy the picture or its path
// to the clipboard, and show it in the file manager. The host does the work; the page says
// briefly what happened, or the host's reason in the error line.
import { showError } from './error-line.js';
import { currentFile } from './folder.js';
import { failureText, host, hosted } from './host.js';
import { t } from './language.js';
import { notify } from './notice.js';

async function run(call, done) {
  const f = currentFile();
  if (!f) return;
  try {
    await call(f.path);
    if (done) notify(t(done));
  } catch (err) {
    showError(failureText(err));
  }
}

export function copyImage() {
  if (!hosted || !host.copyImage) return;
  void run(host.copyImage, 'msg.imageCopied');
}

export function copyPath() {
  if (hosted && host.copyPath) {
    void run(host.copyPath, 'msg.pathCopied');
  } else if (navigator.clipboard) {
    // A browser has only a name for the file; that is what it copies.
    void run((path) => navigator.clipboard.writeText(path), 'msg.pathCopied');
  }
}

export function showInFolder() {
  if (!hosted || !host.showInFolder) return;
  void run(host.showInFolder, null);
}

export function attachFileActions() {
  const $ = (id) => document.getElementById(id);
  $('btnCopyImage').addEventListener('click', copyImage);
  $('btnCopyPath').addEventListener('click', copyPath);
  $('btnShowInFolder').addEventListener('click', showInFolder);
  $('btnCopyImage').hidden = !hosted || !host.copyImage;
  $('btnShowInFolder').hidden = !hosted || !host.showInFolder;
}
