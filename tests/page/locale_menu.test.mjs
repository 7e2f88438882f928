// Repainting the page in another language, the settings menu (placement, what opens and closes
// it) and the About dialog, against main.js and the real document.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv, png, fail } from './lib/index.mjs';
import { MESSAGES, LOCALE_NAMES } from '../../src/i18n.js';

let env;
let s; // browser mode, English system language, restarted per test
before(async () => {
  env = await startPageEnv();
  s = await env.open({ languages: ['en-US'] });
});
after(() => env?.close());

const menuShown = (page) =>
  page.evaluate(() => [
    !document.getElementById('settingsMenu').hidden,
    document.getElementById('btnSettings').getAttribute('aria-expanded'),
  ]);

test('the menu sits under the settings button, right edges aligned, kept 6 px inside the window', async () => {
  // Real layout first: the button at the toolbar's right end.
  await s.restart();
  await s.page.click('#btnSettings');
  const real = await s.page.evaluate(() => {
    const b = document.getElementById('btnSettings').getBoundingClientRect();
    const m = document.getElementById('settingsMenu').getBoundingClientRect();
    return { right: [b.right, m.right], top: [b.bottom + 4, m.top] };
  });
  assert.ok(Math.abs(real.right[1] - real.right[0]) < 0.5, `right edges: button ${real.right[0]}, menu ${real.right[1]}`);
  assert.equal(real.top[1], real.top[0], 'top 4 px under the button');
  await s.page.click('#btnSettings');

  // The formula with a menu of 246 px and the button's rectangle given.
  const cases = [
    // button right edge, window width, expected left
    [900, 1280, 654],
    [1279, 1280, 1028], // window edge wins over the button
    [200, 1280, 6], // left margin wins
    [240, 250, 6], // window narrower than the menu plus 12 px
  ];
  for (const [right, width, left] of cases) {
    await s.page.setViewportSize({ width, height: 600 });
    const placed = await s.withMain((m, [right]) => {
      const btn = document.getElementById('btnSettings');
      const menu = document.getElementById('settingsMenu');
      btn.getBoundingClientRect = () => new DOMRect(right - 30, 7, 30, 26);
      menu.style.width = '246px';
      m.openMenu();
      const r = menu.getBoundingClientRect();
      const out = [r.left, r.top, r.width, btn.getAttribute('aria-expanded')];
      m.closeMenu();
      delete btn.getBoundingClientRect;
      menu.style.width = '';
      return out;
    }, [right]);
    assert.deepEqual(placed, [left, 37, 246, 'true'], `button right ${right}, window ${width}`);
  }
  await s.page.setViewportSize({ width: 1280, height: 820 });
});

test('clicks: the button toggles, a click in the page closes, the language selector keeps it open', async () => {
  await s.restart();
  await s.page.click('#btnSettings');
  assert.deepEqual(await menuShown(s.page), [true, 'true'], 'first click opens');
  await s.page.click('#btnSettings');
  assert.deepEqual(await menuShown(s.page), [false, 'false'], 'second click closes');

  await s.page.click('#btnSettings');
  await s.page.mouse.click(300, 400); // on the stage
  assert.deepEqual(await menuShown(s.page), [false, 'false'], 'a click in the page closes');

  await s.page.click('#btnSettings');
  await s.page.click('.menu-label >> nth=0'); // inside the menu, but on no item
  assert.deepEqual(await menuShown(s.page), [false, 'false'], 'a click inside the menu closes too');

  await s.page.click('#btnSettings');
  await s.page.click('#optLang');
  assert.equal((await menuShown(s.page))[0], true, 'a click on the selector leaves the menu open');
  await s.page.selectOption('#optLang', 'de');
  assert.equal((await menuShown(s.page))[0], true, 'working the selector leaves the menu open');
  assert.equal(await s.page.textContent('#btnOpen'), 'Öffnen', 'and the choice applies');
  assert.equal(await s.page.locator('#optLang').inputValue(), 'de');
});

test('ph.sub: the Open caption in bold where the language puts it', async () => {
  const cases = [
    ['en', [['#text', 'Drag a file onto the window, or click '], ['B', 'Open'], ['#text', '.']]],
    ['ko', [['#text', '파일을 창에 끌어다 놓거나, '], ['B', '열기'], ['#text', ' 버튼을 누르세요.']]],
    ['ja', [['#text', 'ファイルをウィンドウにドラッグするか、'], ['B', '開く'], ['#text', ' をクリックしてください。']]],
  ];
  for (const [lang, nodes] of cases) {
    await s.restart({ settings: { lang } });
    const seen = await s.page.evaluate(() =>
      [...document.getElementById('phSub').childNodes].map((n) => [n.nodeName, n.textContent]),
    );
    assert.deepEqual(seen, nodes, lang);
  }
});

test('the selector lists "auto" first, then the ten languages in their own names', async () => {
  const cases = [
    // stored setting, system languages come from the session (en-US)
    [{ lang: 'auto' }, 'en', 'auto'],
    [{ lang: 'fr' }, 'fr', 'fr'],
    [{ lang: 'zh-Hant' }, 'zh-Hant', 'zh-Hant'],
  ];
  for (const [settings, locale, chosen] of cases) {
    await s.restart({ settings });
    const options = await s.page.evaluate(() => {
      const sel = document.getElementById('optLang');
      return { list: [...sel.options].map((o) => [o.value, o.textContent]), value: sel.value };
    });
    assert.deepEqual(
      options.list,
      [['auto', MESSAGES[locale]['lang.auto']], ...Object.entries(LOCALE_NAMES)],
      `options with ${settings.lang}`,
    );
    assert.equal(options.value, chosen);
  }
});

test('switching language with a folder shown keeps its name and translates the whole page', async () => {
  const root = env.fixtures({ 'Urlaub 2024/a.png': png(64, 48), 'Urlaub 2024/b.png': png(48, 64), 'Urlaub 2024/cloud.png': png(8, 8), 'Urlaub 2024/Strand/c.png': png(4, 4) });
  const dir = `${root}/Urlaub 2024`;
  const h = await env.open({
    mode: 'hosted',
    languages: ['en-US'],
    remote: (p) => p.endsWith('cloud.png'),
    host: { 'invoke:startup_file': `${dir}/b.png` },
  });
  await h.page.waitForSelector('#fileList li.active');
  await h.page.click('#btnSettings');
  await h.page.selectOption('#optLang', 'de');
  const page = await h.page.evaluate(() => ({
    lang: document.documentElement.lang,
    folder: document.getElementById('folderName').textContent,
    keyed: [...document.querySelectorAll('[data-i18n]')].map((e) => [e.dataset.i18n, e.textContent]),
    titled: [...document.querySelectorAll('[data-i18n-title]')].map((e) => [e.dataset.i18nTitle, e.title]),
    cloud: document.querySelector('#fileList .li-cloud')?.title,
    active: document.querySelector('#fileList li.active .li-name')?.textContent,
    bold: document.querySelector('#phSub b')?.textContent,
  }));
  assert.equal(page.lang, 'de');
  assert.equal(page.folder, 'Urlaub 2024', 'the folder label keeps the folder name');
  for (const [key, text] of page.keyed) assert.equal(text, MESSAGES.de[key], `text of ${key}`);
  for (const [key, title] of page.titled) assert.equal(title, MESSAGES.de[key], `tooltip of ${key}`);
  assert.equal(page.cloud, MESSAGES.de['cloud.tip'], 'list tooltips follow');
  assert.equal(page.active, 'b.png', 'the current image stays marked');
  assert.equal(page.bold, 'Öffnen');
  assert.deepEqual(await h.storedSettings(), {
    view: 'detail', folders: 'inline', remoteThumbs: false, lang: 'de', openIn: 'new',
  });
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('About in browser mode: version 0.4.0 in the current language; clicks and keys that close it', async () => {
  for (const [lang, line] of [['en', 'Version 0.4.0'], ['ko', '버전 0.4.0'], ['ru', 'Версия 0.4.0']]) {
    await s.restart({ settings: { lang } });
    await s.page.click('#btnSettings');
    await s.page.click('#btnAbout');
    await s.page.waitForSelector('#aboutBackdrop:not([hidden])');
    const shown = await s.page.evaluate(() => [
      document.getElementById('aboutVersion').textContent,
      document.activeElement?.id,
      document.getElementById('settingsMenu').hidden,
    ]);
    assert.deepEqual(shown, [line, 'btnAboutClose', true], lang);
  }

  const state = () =>
    s.page.evaluate(() => [document.getElementById('aboutBackdrop').hidden, document.activeElement?.id]);
  await s.page.click('#aboutTitle');
  await s.page.click('#aboutDialog', { position: { x: 20, y: 20 } });
  assert.equal((await state())[0], false, 'clicks inside the dialog leave it open');

  await s.page.keyboard.press('Escape');
  assert.deepEqual(await state(), [true, 'stage'], 'Escape closes and focuses the stage');

  await s.withMain((m) => m.openAbout());
  await s.page.click('#btnAboutClose');
  assert.deepEqual(await state(), [true, 'stage'], 'Close closes and focuses the stage');

  await s.withMain((m) => m.openAbout());
  await s.page.mouse.click(10, 10); // the backdrop, outside the dialog
  assert.deepEqual(await state(), [true, 'stage'], 'a click on the backdrop closes');
});

test('About when hosted: the host version, or 0.4.0 when the query fails or is missing', async () => {
  const cases = [
    ['answers', { host: { 'app.getVersion': '1.2.3' } }, 'Version 1.2.3'],
    ['fails', { host: { 'app.getVersion': fail('not granted') } }, 'Version 0.4.0'],
    ['is missing', { omit: ['app.getVersion'] }, 'Version 0.4.0'],
  ];
  for (const [name, opts, line] of cases) {
    const h = await env.open({ mode: 'hosted', languages: ['en-US'], ...opts });
    await h.withMain((m) => m.openAbout());
    const shown = await h.page.evaluate(() => [
      document.getElementById('aboutVersion').textContent,
      document.getElementById('aboutBackdrop').hidden,
    ]);
    assert.deepEqual(shown, [line, false], `query ${name}`);
    await h.close();
  }
});
