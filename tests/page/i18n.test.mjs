// The message catalogue and the choice of locale (src/i18n.js), in plain Node.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as i18n from '../../src/i18n.js';

const { LOCALE_NAMES, MESSAGES, FALLBACK, resolveLocale, translate } = i18n;

test('the module offers exactly its five names', () => {
  assert.deepEqual(Object.keys(i18n).sort(), ['FALLBACK', 'LOCALE_NAMES', 'MESSAGES', 'resolveLocale', 'translate']);
  assert.equal(FALLBACK, 'en');
  assert.deepEqual(Object.entries(LOCALE_NAMES), [
    ['en', 'English'],
    ['ko', '한국어'],
    ['ja', '日本語'],
    ['zh-Hans', '简体中文'],
    ['zh-Hant', '繁體中文'],
    ['es', 'Español'],
    ['fr', 'Français'],
    ['de', 'Deutsch'],
    ['pt-BR', 'Português (Brasil)'],
    ['ru', 'Русский'],
  ]);
  assert.deepEqual(Object.keys(MESSAGES), Object.keys(LOCALE_NAMES));
});

test('system tags map to locales', () => {
  // matchTag is private: a tag that matches nothing lets the next tag ("ru-RU") decide.
  const NONE = 'ru';
  const cases = [
    ['en-US', 'en'],
    ['EN', 'en'],
    ['en', 'en'],
    ['ko-KR', 'ko'],
    ['ja-JP', 'ja'],
    ['zh', 'zh-Hans'],
    ['zh-CN', 'zh-Hans'],
    ['zh-SG', 'zh-Hans'],
    ['zh-Hans', 'zh-Hans'],
    ['zh-TW', 'zh-Hant'],
    ['zh-HK', 'zh-Hant'],
    ['zh-MO', 'zh-Hant'],
    ['zh-Hant', 'zh-Hant'],
    ['ZH-HANT', 'zh-Hant'],
    ['zh-Hans-TW', 'zh-Hant'], // the region test looks anywhere in the tag
    ['pt', 'pt-BR'],
    ['pt-PT', 'pt-BR'],
    ['pt-BR', 'pt-BR'],
    ['es-419', 'es'],
    ['fr-CA', 'fr'],
    ['de-CH', 'de'],
    ['it-IT', NONE],
    ['en_US', NONE], // only "-" separates the base language
    ['', NONE],
    [null, NONE],
  ];
  for (const [tag, expected] of cases) {
    assert.equal(resolveLocale('auto', [tag, 'ru-RU']), expected, `tag ${JSON.stringify(tag)}`);
  }
});

test('the locale follows the setting, then the first matching system tag, then English', () => {
  const cases = [
    ['auto', ['it-IT', 'fr-CA', 'en-US'], 'fr'],
    ['auto', ['it-IT'], 'en'],
    ['de', ['ko-KR'], 'de'],
    ['pt-BR', [], 'pt-BR'],
    ['deu', ['ko-KR'], 'ko'], // a misspelled setting behaves like "auto"
    ['zh-hant', ['ko-KR'], 'ko'], // setting keys are exact, letter case included
    ['', ['ja-JP'], 'ja'],
    ['constructor', ['ko-KR'], 'ko'], // inherited property names are no locales
    [42, ['es'], 'es'], // stored settings are not validated
    ['auto', ['', 'en_US', 'zh-TW'], 'zh-Hant'],
    ['auto', [], 'en'],
    [undefined, undefined, 'en'],
  ];
  for (const [setting, tags, expected] of cases) {
    assert.equal(resolveLocale(setting, tags), expected, `${JSON.stringify(setting)} with ${JSON.stringify(tags)}`);
  }
});

test('translate: fallbacks and slots', () => {
  const cases = [
    [['en', 'about.version', { v: '0.4.0' }], 'Version 0.4.0'],
    [['ko', 'about.version', { v: '0.4.0' }], '버전 0.4.0'],
    [['de', 'tip.newWindow'], 'Weiteres Fenster öffnen (Strg+N)'],
    [['en', 'err.open', {}], 'Cannot open image: {name}'],
    [['en', 'err.open'], 'Cannot open image: {name}'],
    [['en', 'err.open', { name: '' }], 'Cannot open image: '],
    [['ko', 'err.open', { name: 'a b.png' }], '이미지를 열 수 없습니다: a b.png'],
    [['en', 'ph.sub', { other: 'x' }], 'Drag a file onto the window, or click {btn}.'],
    [['en', 'ph.sub', { btn: 'Open' }], 'Drag a file onto the window, or click Open.'],
    [['en', 'about.version', { v: 4 }], 'Version 4'],
    // Replacement text is taken literally, not as a pattern.
    [['en', 'err.open', { name: "$& $1 $' {name}" }], "Cannot open image: $& $1 $' {name}"],
    [['xx', 'btn.open'], 'Open'], // unknown locale: English
    [[undefined, 'tip.settings'], 'Settings'],
    [['fr', 'no.such.key'], 'no.such.key'],
    [['fr', 'no.such.key', { v: 1 }], 'no.such.key'],
    [['ko', 'constructor'], 'constructor'], // inherited names are not messages
    [['ko', 'toString', { v: 1 }], 'toString'],
  ];
  for (const [args, expected] of cases) {
    assert.equal(translate(...args), expected, JSON.stringify(args));
  }
});

// The English texts as the product defines them, in catalogue order.
const ENGLISH = {
  'btn.open': 'Open',
  'tip.open': 'Open (O)',
  'tip.prev': 'Previous image (←)',
  'tip.next': 'Next image (→)',
  'tip.zoomOut': 'Zoom out (−)',
  'tip.zoomIn': 'Zoom in (+)',
  'tip.zoom': 'Current zoom',
  'btn.fit': 'Fit',
  'tip.fit': 'Fit to window (0)',
  'tip.actual': 'Actual size (1)',
  'btn.list': 'List',
  'tip.sidebar': 'Show or hide the list (B)',
  'tip.settings': 'Settings',
  'btn.fullscreen': 'Full screen',
  'tip.fullscreen': 'Full screen (F11)',
  'tip.up': 'Parent folder (Backspace)',
  'folder.none': 'No folder',
  'ph.title': 'Open an image',
  'ph.sub': 'Drag a file onto the window, or click {btn}.',
  'ph.dim': 'Double-clicking an image in the file manager also opens it here.',
  'panel.folders': 'Folders',
  'tip.crumbs': 'Click a segment of the path to go to that folder',
  'menu.viewLabel': 'List view',
  'menu.viewDetail': 'Details',
  'menu.viewMedium': 'Medium icons',
  'menu.viewList': 'List',
  'menu.foldersLabel': 'Show folders',
  'menu.foldersInline': 'With the image list',
  'menu.foldersPanel': 'In a separate panel',
  'menu.remoteThumbs': 'Load thumbnails for remote files',
  'menu.remoteThumbsHint':
    'Creating thumbnails for files that have not been downloaded yet (OneDrive and the like) triggers a real download.',
  'btn.newWindow': 'New window',
  'tip.newWindow': 'Open another window (Ctrl+N)',
  'menu.openInLabel': 'Opening from the file manager',
  'menu.openInCurrent': 'In this window',
  'menu.openInNew': 'In a new window',
  'menu.langLabel': 'Language',
  'menu.about': 'About Pellory Image Viewer',
  'lang.auto': 'Same as system',
  'about.version': 'Version {v}',
  'about.close': 'Close',
  'dlg.imageFilter': 'Images',
  'err.open': 'Cannot open image: {name}',
  'cloud.tip': 'This remote file has not been downloaded yet. Opening it will download it.',
  'mode.browser': 'Browser mode',
  'st.badNames': 'Files not shown because their names are not valid text: {count}',
  // The daily tools: information panel, turning, slideshow, clipboard, linked windows.
  'btn.info': 'Info',
  'tip.info': 'Image information (I)',
  'tip.rotateLeft': 'Rotate left (Shift+R)',
  'tip.rotateRight': 'Rotate right (R)',
  'tip.flip': 'Flip horizontally (H)',
  'tip.slideshow': 'Slideshow (F5)',
  'tip.link': 'Link windows (L)',
  'info.title': 'Image information',
  'info.pixels': 'Pixel size',
  'info.fileSize': 'File size',
  'info.modified': 'Modified',
  'info.camera': 'Camera',
  'info.lens': 'Lens',
  'info.exposure': 'Exposure',
  'info.aperture': 'Aperture',
  'info.iso': 'ISO',
  'info.focalLength': 'Focal length',
  'info.taken': 'Taken',
  'menu.copyImage': 'Copy image (Ctrl+C)',
  'menu.copyPath': 'Copy path (Ctrl+Shift+C)',
  'menu.showInFolder': 'Show in file manager',
  'menu.slideLabel': 'Slideshow',
  'menu.slideInterval': 'Seconds per image',
  'menu.slideFullscreen': 'Full screen during the slideshow',
  'menu.linkByScale': 'Linked windows: same scale',
  'about.keys': 'Keys',
  'msg.imageCopied': 'Image copied',
  'msg.pathCopied': 'Path copied',
  'msg.linked': 'Windows linked',
  'msg.unlinked': 'Windows unlinked',
};

const KOREAN_ROWS = {
  'ph.sub': '파일을 창에 끌어다 놓거나, {btn} 버튼을 누르세요.',
  'about.version': '버전 {v}',
  'err.open': '이미지를 열 수 없습니다: {name}',
  'menu.about': 'Pellory Image Viewer 정보',
  'tip.up': '상위 폴더 (Backspace)',
  'lang.auto': '시스템 설정에 따름',
};

// Where a language writes a key by its own keyboard label.
const OWN_KEY_LABELS = {
  es: { 'tip.up': '(Retroceso)' },
  fr: { 'tip.up': '(Retour arrière)' },
  de: { 'tip.up': '(Rücktaste)', 'tip.newWindow': '(Strg+N)' },
};

// Characters of each language's own script, to tell a translation from a copied English text.
const SCRIPTS = {
  ko: /[\uac00-\ud7a3]/,
  ja: /[\u3040-\u30ff\u4e00-\u9fff]/,
  'zh-Hans': /[\u4e00-\u9fff]/,
  'zh-Hant': /[\u4e00-\u9fff]/,
  ru: /[\u0400-\u04ff]/,
};

const slots = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
const hint = (text) => /\([^()]+\)$/.exec(text)?.[0] ?? null;

test('the English table is the reference, key for key and in order', () => {
  assert.deepEqual(Object.entries(MESSAGES.en), Object.entries(ENGLISH));
  assert.equal(Object.keys(MESSAGES.en).length, 76);
});

test('every locale carries every key in order, with the same slots, hints and product name', () => {
  const keys = Object.keys(MESSAGES.en);
  for (const [locale, table] of Object.entries(MESSAGES)) {
    assert.deepEqual(Object.keys(table), keys, `${locale}: keys and their order`);
    let translated = 0;
    let ownScript = 0;
    for (const key of keys) {
      const text = table[key];
      const where = `${locale} ${key}: ${JSON.stringify(text)}`;
      assert.equal(typeof text, 'string', where);
      assert.ok(text.trim() !== '' && text === text.trim(), `${where} is empty or padded`);
      assert.doesNotMatch(text, /[<>]/, `${where} looks like markup`);
      assert.deepEqual(slots(text), slots(ENGLISH[key]), `${where} slots`);
      const englishHint = key.startsWith('tip.') ? hint(ENGLISH[key]) : null;
      if (englishHint) {
        const expected = OWN_KEY_LABELS[locale]?.[key] ?? englishHint;
        assert.ok(text.endsWith(` ${expected}`), `${where} should end with " ${expected}"`);
      }
      if (text !== ENGLISH[key]) translated++;
      if (SCRIPTS[locale]?.test(text)) ownScript++;
    }
    assert.ok(table['menu.about'].includes('Pellory Image Viewer'), `${locale}: product name kept`);
    assert.ok(table['menu.remoteThumbsHint'].includes('OneDrive'), `${locale}: the example keeps its name`);
    if (locale !== 'en') {
      assert.ok(translated >= 38, `${locale}: only ${translated} of 45 texts differ from English`);
      if (SCRIPTS[locale]) assert.ok(ownScript >= 40, `${locale}: only ${ownScript} texts in its own script`);
    }
  }
});

test('the Korean rows are used as written', () => {
  for (const [key, text] of Object.entries(KOREAN_ROWS)) assert.equal(MESSAGES.ko[key], text, key);
});

test('simplified and traditional Chinese keep to their own character forms', () => {
  const simplifiedOnly = /[开关视档资图设缩载显远为这个详细]/;
  const traditionalOnly = /[開關視檔資圖設縮載顯遠為這個詳細]/;
  for (const [key, text] of Object.entries(MESSAGES['zh-Hans'])) {
    assert.doesNotMatch(text, traditionalOnly, `zh-Hans ${key}: ${text}`);
  }
  for (const [key, text] of Object.entries(MESSAGES['zh-Hant'])) {
    assert.doesNotMatch(text, simplifiedOnly, `zh-Hant ${key}: ${text}`);
  }
});
