// The error line over the stage: what went wrong with the folder or image on screen.
import { reportStageReady } from './host.js';

const line = document.getElementById('error');

/** Shows `msg` as text; nothing (or an empty text) hides the line. */
export function showError(msg) {
  if (msg == null || msg === '') {
    line.hidden = true;
    return;
  }
  line.textContent = String(msg);
  line.hidden = false;
  reportStageReady();
}
