// The About dialog: the product, its version (the host's, else the one built into the page).
import { host, hosted } from './host.js';
import { t } from './language.js';
import { closeMenu } from './menu.js';

// The version of this page's release: shown when the host cannot say its own. Checked against
// package.json and the host's by tests/page/facts.test.mjs.
export const FALLBACK_VERSION = '0.4.0';

const $ = (id) => document.getElementById(id);
const backdrop = $('aboutBackdrop');
const version = $('aboutVersion');
const btnClose = $('btnAboutClose');
const stage = $('stage');

export function isAboutOpen() {
  return !backdrop.hidden;
}

export async function openAbout() {
  closeMenu();
  let v = FALLBACK_VERSION;
  if (hosted && host.getVersion) {
    try {
      const answer = await host.getVersion();
      if (typeof answer === 'string' && answer) v = answer;
    } catch {
      // The dialog shows the built-in version instead.
    }
  }
  version.textContent = t('about.version', { v });
  backdrop.hidden = false;
  btnClose.focus();
}

export function closeAbout() {
  backdrop.hidden = true;
  stage.focus();
}

export function attachAbout() {
  $('btnAbout').addEventListener('click', () => void openAbout());
  btnClose.addEventListener('click', closeAbout);
  backdrop.addEventListener('click', (e) => {
    if (e.target === backdrop) closeAbout();
  });
}
