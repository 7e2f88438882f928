// The settings menu: its items reflect the settings record and change it.
import { LOCALE_NAMES } from './i18n.js';
import { t } from './language.js';
import { setSetting, setting } from './settings.js';

const $ = (id) => document.getElementById(id);
const menu = $('settingsMenu');
const btnSettings = $('btnSettings');
const optRemoteThumbs = $('optRemoteThumbs');
const optLang = $('optLang');

export function isMenuOpen() {
  return !menu.hidden;
}

export function openMenu() {
  const r = btnSettings.getBoundingClientRect();
  menu.hidden = false; // shown first so it can be measured
  const w = menu.getBoundingClientRect().width;
  const left = Math.max(6, Math.min(r.right - w, window.innerWidth - w - 6));
  menu.style.left = `${left}px`;
  menu.style.top = `${r.bottom + 4}px`;
  btnSettings.setAttribute('aria-expanded', 'true');
}

export function closeMenu() {
  menu.hidden = true;
  btnSettings.setAttribute('aria-expanded', 'false');
}

/** Ticks the items, the check box and the language of the settings record. */
export function reflectSettings() {
  optRemoteThumbs.checked = Boolean(setting('remoteThumbs'));
  optLang.value = setting('lang');
  for (const [attr, field] of [
    ['view', 'view'],
    ['folders', 'folders'],
    ['openin', 'openIn'],
  ]) {
    for (const item of menu.querySelectorAll(`[data-${attr}]`)) {
      item.classList.toggle('checked', item.getAttribute(`data-${attr}`) === setting(field));
    }
  }
}

/** The language selector's options, the first one ("as the system") in the page's language. */
export function buildLangOptions() {
  const options = [new Option(t('lang.auto'), 'auto')];
  for (const [key, name] of Object.entries(LOCALE_NAMES)) options.push(new Option(name, key));
  optLang.replaceChildren(...options);
  optLang.value = setting('lang');
}

function onMenuClick(e) {
  const item =
    e.target instanceof Element ? e.target.closest('[data-view],[data-folders],[data-openin]') : null;
  if (!item || !menu.contains(item)) return;
  const view = item.getAttribute('data-view');
  const where = item.getAttribute('data-folders');
  if (view) setSetting('view', view);
  else if (where) setSetting('folders', where);
  else setSetting('openIn', item.getAttribute('data-openin'));
}

export function attachMenu() {
  btnSettings.addEventListener('click', (e) => {
    e.stopPropagation(); // the document's click would close it again at once
    if (menu.hidden) openMenu();
    else closeMenu();
  });
  menu.addEventListener('click', onMenuClick);
  optRemoteThumbs.addEventListener('change', () => setSetting('remoteThumbs', optRemoteThumbs.checked));
  optLang.addEventListener('click', (e) => e.stopPropagation()); // keeps the menu open
  optLang.addEventListener('change', () => setSetting('lang', optLang.value));
  document.addEventListener('click', () => {
    if (!menu.hidden) closeMenu();
  });
}
