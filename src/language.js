// The page's language: resolved from the setting and the system's languages, and the fixed texts
// of the document translated into it. `t` gives any text in it.
import { resolveLocale, translate } from './i18n.js';

let locale = 'en';

export function t(key, params) {
  return translate(locale, key, params);
}

function systemTags() {
  const nav = window.navigator;
  if (nav.languages && nav.languages.length) return [...nav.languages];
  if (nav.language) return [nav.language];
  return [];
}

/** Takes the language the setting `lang` asks for and translates the document's fixed texts. */
export function applyLanguage(lang) {
  locale = resolveLocale(lang, systemTags());
  document.documentElement.lang = locale;
  for (const node of document.querySelectorAll('[data-i18n]')) {
    node.textContent = t(node.getAttribute('data-i18n'));
  }
  for (const node of document.querySelectorAll('[data-i18n-title]')) {
    node.title = t(node.getAttribute('data-i18n-title'));
  }
  fillSlots(document.getElementById('phSub'), 'ph.sub', {
    btn: () => {
      const b = document.createElement('b');
      b.textContent = t('btn.open');
      return b;
    },
  });
}

function fillSlots(node, key, slots) {
  const text = t(key);
  node.replaceChildren();
  const slot = /\{(\w+)\}/g;
  let last = 0;
  let m;
  while ((m = slot.exec(text))) {
    if (m.index > last) node.append(text.slice(last, m.index));
    const make = slots && Object.hasOwn(slots, m[1]) ? slots[m[1]] : null;
    node.append(make ? make() : m[0]);
    last = slot.lastIndex;
  }
  if (last < text.length) node.append(text.slice(last));
}
