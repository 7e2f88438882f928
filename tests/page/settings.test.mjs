// The settings record as the page reads, writes and applies it (main.js with the real document).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv, png, SETTINGS_KEY } from './lib/index.mjs';

const DEFAULTS = { view: 'detail', folders: 'inline', remoteThumbs: false, lang: 'auto', openIn: 'new' };

let env;
let s; // one browser-mode page, restarted with another record per case
before(async () => {
  env = await startPageEnv();
  s = await env.open({ languages: ['en-US'] });
});
after(() => env?.close());

// What the page made of its record: the in-memory settings, the list class, the ticked items,
// the check box, the selector and the stored text.
const pageState = (s) =>
  s.page.evaluate(async (key) => {
    const m = await import('/main.js');
    return {
      settings: m.settings(),
      listClass: document.getElementById('fileList').className,
      ticked: [...document.querySelectorAll('#settingsMenu .checked')].map(
        (e) => e.dataset.view ?? e.dataset.folders ?? e.dataset.openin,
      ),
      remoteThumbs: document.getElementById('optRemoteThumbs').checked,
      langValue: document.getElementById('optLang').value,
      lang: document.documentElement.lang,
      errorShown: !document.getElementById('error').hidden,
      stored: (() => {
        try {
          return localStorage.getItem(key);
        } catch {
          return 'unreadable';
        }
      })(),
    };
  }, SETTINGS_KEY);

const openMenuAndClick = async (s, selector) => {
  await s.page.click('#btnSettings');
  await s.page.click(selector);
};

test('a record holding only a view: the rest default, and the next change writes all five back', async () => {
  await s.restart({ settings: { view: 'list' } });
  const state = await pageState(s);
  assert.deepEqual(state.settings, { ...DEFAULTS, view: 'list' });
  assert.equal(state.listClass, 'view-list');
  assert.deepEqual(state.ticked, ['list', 'inline', 'new']);

  await openMenuAndClick(s, '[data-openin="current"]');
  assert.equal(
    await s.storedSettingsText(),
    '{"view":"list","folders":"inline","remoteThumbs":false,"lang":"auto","openIn":"current"}',
  );
  assert.deepEqual((await pageState(s)).ticked, ['list', 'inline', 'current']);
  assert.deepEqual(s.errors, []);
});

test('fields the record does not define are kept and written back after the known ones', async () => {
  const stored = '{"theme":"dark","view":"medium","lang":"fr","zoom":{"step":[1,2]},"remoteThumbs":false}';
  await s.restart({ settings: stored });
  const state = await pageState(s);
  assert.deepEqual(state.settings, {
    ...DEFAULTS,
    view: 'medium',
    lang: 'fr',
    theme: 'dark',
    zoom: { step: [1, 2] },
  });
  assert.equal(state.stored, stored, 'nothing is written before a change');
  assert.deepEqual([state.listClass, state.lang, state.langValue], ['view-medium', 'fr', 'fr']);

  await openMenuAndClick(s, '#optRemoteThumbs');
  assert.equal(
    await s.storedSettingsText(),
    '{"view":"medium","folders":"inline","remoteThumbs":true,"lang":"fr","openIn":"new","theme":"dark","zoom":{"step":[1,2]}}',
  );
  assert.equal((await pageState(s)).remoteThumbs, true);
});

test('a damaged record gives the defaults silently and stays until the next change', async () => {
  const cases = [
    ['not JSON', '{"view":'],
    ['JSON null', 'null'],
    ['a number', '42'],
    ['true', 'true'],
    ['a string', '"list"'],
    ['an array', '["list"]'],
  ];
  for (const [name, text] of cases) {
    await s.restart({ settings: text });
    const state = await pageState(s);
    assert.deepEqual(state.settings, DEFAULTS, `${name}: defaults`);
    assert.deepEqual([state.listClass, state.errorShown, state.lang], ['view-detail', false, 'en'], `${name}: page`);
    assert.deepEqual(s.errors, [], `${name}: no page error`);
    assert.equal(state.stored, text, `${name}: damaged text left alone`);
    await openMenuAndClick(s, '[data-view="medium"]');
    assert.deepEqual(await s.storedSettings(), { ...DEFAULTS, view: 'medium' }, `${name}: replaced on change`);
  }
});

test('storage that cannot be read or written: defaults, and changes still apply in the window', async () => {
  const broken = await env.open({ storageFails: 'both', languages: ['en-US'] });
  const state = await pageState(broken);
  assert.deepEqual([state.settings, state.listClass, state.errorShown], [DEFAULTS, 'view-detail', false]);
  await openMenuAndClick(broken, '[data-view="list"]');
  const after = await pageState(broken);
  assert.deepEqual([after.settings.view, after.listClass, after.ticked], ['list', 'view-list', ['list', 'inline', 'new']]);
  assert.deepEqual(broken.errors, []);
  await broken.close();
});

test('values outside their sets are used as they read', async () => {
  const root = env.fixtures({ 'a.png': png(30, 20), 'b.png': png(20, 30) });
  const h = await env.open({
    mode: 'hosted',
    settings: { view: 'huge', lang: 'xx-YY', openIn: 'elsewhere' },
    languages: ['ko-KR'],
    host: { 'invoke:startup_file': `${root}/a.png` },
  });
  await h.host.waitForCall('invoke:list_images');
  await h.page.waitForSelector('#fileList li.active');
  const state = await pageState(h);
  assert.equal(state.listClass, 'view-huge');
  assert.deepEqual(state.ticked, ['inline'], 'no view or open-in item ticked');
  assert.equal(state.lang, 'ko', 'an unknown language behaves like "auto"');
  assert.equal(state.langValue, '', 'and leaves the selector without a choice');
  // Without a presentation rule the items show as detail rows: thumbnail and size line.
  const row = await h.page.evaluate(() => {
    const li = document.querySelector('#fileList li');
    const thumb = li.querySelector('.li-thumb').getBoundingClientRect();
    return [thumb.width, thumb.height, getComputedStyle(li.querySelector('.li-sub')).display];
  });
  assert.equal(row[2] !== 'none', true, 'size line shown');
  assert.deepEqual(row.slice(0, 2), [40, 40]);
  await h.close();
});

test('the New-window button shows only when hosted', async () => {
  const hosted = await env.open({ mode: 'hosted' });
  for (const [mode, page, hidden] of [['browser', s.page, true], ['hosted', hosted.page, false]]) {
    const btn = await page.evaluate(() => {
      const b = document.getElementById('btnNewWindow');
      return [b.hidden, b.getBoundingClientRect().width > 0];
    });
    assert.deepEqual(btn, [hidden, !hidden], mode);
  }
  await hosted.close();
});
