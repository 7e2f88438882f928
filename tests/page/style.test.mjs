// The document and its style sheet on their own (main.js blocked): the hidden flag beats every
// region's own display mode, the frame without the side panel, clipping of long names and
// trails, the list presentations, stacking of the menu and the About dialog, and the English
// texts that a page without scripts still shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { startPageEnv } from './lib/index.mjs';
import { MESSAGES } from '../../src/i18n.js';

let env;
let s; // one static page (no main.js) shared by the layout tests; each test undoes its changes
before(async () => {
  env = await startPageEnv();
  s = await env.open({ block: ['/main.js'] });
});
after(() => env?.close());

const box = (selector) =>
  s.page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
  }, selector);

test('the hidden flag hides regions whatever their own display mode', async () => {
  const cases = [
    // id, display when shown
    ['placeholder', 'flex'],
    ['folderPanel', 'flex'],
    ['aboutBackdrop', 'flex'],
    ['settingsMenu', 'block'],
    ['error', 'block'],
    ['photo', 'block'], // absolutely placed, so blockified
    ['btnNewWindow', 'block'], // a flex item
  ];
  const seen = await s.page.evaluate((ids) => {
    const out = {};
    for (const id of ids) {
      const node = document.getElementById(id);
      const initially = node.hidden;
      node.hidden = false;
      const shown = getComputedStyle(node).display;
      node.hidden = true;
      const hidden = getComputedStyle(node).display;
      const rect = node.getBoundingClientRect();
      node.hidden = initially;
      out[id] = [shown, hidden, rect.width, rect.height];
    }
    return out;
  }, cases.map(([id]) => id));
  for (const [id, display] of cases) {
    assert.deepEqual(seen[id], [display, 'none', 0, 0], `${id}: shown/hidden display and hidden size`);
  }
});

test('the frame: stage, side panel, toolbar and status bar, with and without the side panel', async () => {
  const measure = async () => ({
    stage: await box('#stage'),
    sidebar: await box('#sidebar'),
    toolbar: await box('#toolbar'),
    status: await box('#status'),
  });
  const normal = await measure();
  assert.deepEqual(
    [normal.toolbar.top, normal.toolbar.height, normal.toolbar.width],
    [0, 40, 1280],
  );
  assert.deepEqual([normal.status.bottom, normal.status.height, normal.status.width], [820, 26, 1280]);
  assert.deepEqual([normal.stage.left, normal.stage.width, normal.stage.top, normal.stage.bottom], [0, 1000, 40, 794]);
  assert.deepEqual([normal.sidebar.left, normal.sidebar.width], [1000, 280]);

  await s.page.evaluate(() => document.getElementById('main').classList.add('no-sidebar'));
  const wide = await measure();
  await s.page.evaluate(() => document.getElementById('main').classList.remove('no-sidebar'));
  assert.deepEqual([wide.stage.left, wide.stage.width, wide.stage.top, wide.stage.bottom], [0, 1280, 40, 794]);
  assert.equal(wide.sidebar.width, 0, 'side panel not displayed');
  assert.deepEqual(wide.toolbar, normal.toolbar);
  assert.deepEqual(wide.status, normal.status);
});

test('a long folder name and a long crumb trail are clipped at the right ends', async () => {
  const result = await s.page.evaluate(() => {
    const name = document.getElementById('folderName');
    const before = name.textContent;
    name.textContent = 'A folder name far longer than the side panel could ever show on one line';
    const bar = document.getElementById('folderBar').getBoundingClientRect();
    const r = name.getBoundingClientRect();
    const style = getComputedStyle(name);
    const folder = {
      overflowing: name.scrollWidth > name.clientWidth,
      inside: r.right <= bar.right - 8 + 0.5,
      oneLine: r.height < 20,
      ellipsis: style.textOverflow,
    };
    name.textContent = before;

    // A trail much longer than the status bar: the current (last) crumb must stay in view.
    const trail = document.getElementById('stCrumbs');
    for (let i = 0; i < 40; i++) {
      if (i) {
        const sep = document.createElement('span');
        sep.className = 'crumb-sep';
        sep.textContent = '›';
        trail.append(sep);
      }
      const crumb = document.createElement('button');
      crumb.className = i === 39 ? 'crumb crumb-current' : 'crumb';
      crumb.disabled = i === 39;
      crumb.textContent = i === 39 ? 'current' : `folder-${i}`;
      trail.append(crumb);
    }
    const t = trail.getBoundingClientRect();
    const first = trail.firstElementChild.getBoundingClientRect();
    const last = trail.lastElementChild.getBoundingClientRect();
    const crumbs = {
      lastInside: last.right <= t.right + 0.5 && last.left >= t.left,
      firstCut: first.left < t.left,
      statusWidth: document.getElementById('status').getBoundingClientRect().width,
      fade: getComputedStyle(trail).maskImage || getComputedStyle(trail).webkitMaskImage,
    };
    trail.replaceChildren();
    return { folder, crumbs };
  });
  assert.deepEqual(result.folder, { overflowing: true, inside: true, oneLine: true, ellipsis: 'ellipsis' });
  assert.equal(result.crumbs.lastInside, true, 'current crumb visible');
  assert.equal(result.crumbs.firstCut, true, 'root end clipped');
  assert.equal(result.crumbs.statusWidth, 1280, 'the trail does not widen the status bar');
  assert.match(result.crumbs.fade, /linear-gradient\(to right, (transparent|rgba\(0, 0, 0, 0\)) 0px, (black|#000|rgb\(0, 0, 0\)) 28px\)/);
});

// Builds the list items as the page does: two folders, a separator and five images, one of them
// a cloud box; then measures them under the given presentation class.
const measureList = (view) =>
  s.page.evaluate((view) => {
    const list = document.getElementById('fileList');
    const item = (cls, thumb, name, sub) => {
      const li = document.createElement('li');
      if (cls) li.className = cls;
      if (thumb) li.append(thumb);
      if (name !== undefined) {
        const text = document.createElement('div');
        text.className = 'li-text';
        const n = document.createElement('span');
        n.className = 'li-name';
        n.textContent = name;
        text.append(n);
        if (sub) {
          const s = document.createElement('span');
          s.className = 'li-sub';
          s.textContent = sub;
          text.append(s);
        }
        li.append(text);
      }
      return li;
    };
    const glyph = (cls, text) => {
      const d = document.createElement('div');
      d.className = cls;
      d.textContent = text;
      return d;
    };
    const img = () => {
      const i = document.createElement('img');
      i.className = 'li-thumb';
      i.alt = '';
      return i;
    };
    const nodes = [
      item('li-folder', glyph('li-thumb', '📁'), 'holidays'),
      item('li-folder', glyph('li-thumb', '📁'), 'work'),
      item('li-sep'),
      ...[0, 1, 2, 3].map((i) => item('', img(), `photo-${i}.png`, '12 KB')),
      item('', glyph('li-thumb li-cloud', '☁'), 'remote.png', '3 MB'),
    ];
    const before = list.className;
    list.className = view;
    list.replaceChildren(...nodes);
    const inner = list.getBoundingClientRect();
    const padL = parseFloat(getComputedStyle(list).paddingLeft);
    const padR = parseFloat(getComputedStyle(list).paddingRight);
    const content = { left: inner.left + padL, width: list.clientWidth - padL - padR };
    const rect = (n) => {
      const r = n.getBoundingClientRect();
      return { x: r.left - content.left, y: r.top, w: r.width, h: r.height };
    };
    const shown = (n) => (n ? getComputedStyle(n).display !== 'none' : false);
    const out = {
      contentWidth: content.width,
      items: nodes.map((n) => ({
        ...rect(n),
        thumb: shown(n.querySelector('.li-thumb')),
        thumbSize: n.querySelector('.li-thumb') ? rect(n.querySelector('.li-thumb')) : null,
        sub: shown(n.querySelector('.li-sub')),
        dir: getComputedStyle(n).flexDirection,
      })),
    };
    list.replaceChildren();
    list.className = before;
    return out;
  }, view);

test('view-medium: folders and the separator span the grid, images flow in columns of at least 112 px', async () => {
  const { contentWidth, items } = await measureList('view-medium');
  const [f1, f2, sep, ...images] = items;
  for (const f of [f1, f2]) {
    assert.deepEqual([f.x, f.w, f.dir, f.thumbSize.w, f.thumbSize.h], [0, contentWidth, 'row', 24, 24], 'folder row');
  }
  assert.ok(f2.y > f1.y, 'one folder per row');
  assert.deepEqual([sep.x, sep.w, sep.h], [6, contentWidth - 12, 1], 'separator spans the row less its margins');
  // 271 px of content: two columns of (271 - 6) / 2 px.
  const columns = new Set(images.map((i) => i.x)).size;
  assert.equal(columns, Math.floor((contentWidth + 6) / (112 + 6)));
  assert.equal(images[0].y, images[1].y, 'first two images share a row');
  assert.ok(images[2].y > images[0].y, 'third image wraps');
  for (const i of images) {
    assert.ok(i.w >= 112, `column width ${i.w}`);
    assert.equal(i.dir, 'column');
    assert.equal(i.sub, false, 'no size line');
    assert.deepEqual([i.thumbSize.w, i.thumbSize.h], [84, 84]);
  }
  assert.ok(images[0].y > sep.y, 'images come after the separator');
});

test('view-detail rows and view-list names only', async () => {
  const detail = await measureList('view-detail');
  const list = await measureList('view-list');
  for (const i of detail.items.slice(3)) {
    assert.deepEqual([i.x, i.w, i.thumb, i.sub, i.thumbSize.w, i.thumbSize.h], [0, detail.contentWidth, true, true, 40, 40]);
  }
  assert.equal(detail.items[2].h, 1, 'separator is a 1 px line');
  for (const i of list.items.filter((_, n) => n !== 2)) {
    assert.deepEqual([i.thumb, i.sub], [false, false], 'no thumbnails, cloud boxes, folder icons or size lines');
    assert.ok(i.h < 28, `compact row: ${i.h}`);
  }
});

test('the About backdrop covers the whole window above the settings menu', async () => {
  const hit = await s.page.evaluate(() => {
    const menu = document.getElementById('settingsMenu');
    const backdrop = document.getElementById('aboutBackdrop');
    menu.hidden = false;
    menu.style.left = '20px';
    menu.style.top = '20px';
    backdrop.hidden = false;
    const m = menu.getBoundingClientRect();
    const b = backdrop.getBoundingClientRect();
    const top = document.elementFromPoint(m.left + 5, m.top + 5);
    const dialog = document.getElementById('aboutDialog').getBoundingClientRect();
    const result = {
      onTop: top === backdrop,
      backdrop: [b.left, b.top, b.width, b.height],
      dialogCentre: [Math.round(dialog.left + dialog.width / 2), Math.round(dialog.top + dialog.height / 2)],
      dialogWidth: dialog.width,
    };
    menu.hidden = true;
    menu.removeAttribute('style');
    backdrop.hidden = true;
    return result;
  });
  assert.deepEqual(hit, { onTop: true, backdrop: [0, 0, 1280, 820], dialogCentre: [640, 410], dialogWidth: 320 });
});

test('without scripts the page reads in English and only the placeholder shows', async () => {
  const n = await env.open({ mode: 'noscript' });
  const page = await n.page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const visible = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    };
    return {
      title: document.title,
      lang: document.documentElement.lang,
      keyed: [...document.querySelectorAll('[data-i18n]')].map((e) => [e.dataset.i18n, e.textContent]),
      fixed: ['btnPrev', 'counter', 'btnNext', 'btnZoomOut', 'zoomLevel', 'btnZoomIn', 'btnActual', 'btnSettings', 'btnUp', 'folderName', 'stName', 'aboutTitle', 'aboutVersion'].map(text),
      visible: ['toolbar', 'placeholder', 'sidebar', 'status', 'btnOpen', 'btnNewWindow'].map(visible),
      invisible: ['photo', 'error', 'folderPanel', 'settingsMenu', 'aboutBackdrop', 'webFallbackInput', 'infoPanel', 'notice'].map(visible),
      tooltipKeys: [...document.querySelectorAll('[data-i18n-title]')].map((e) => e.dataset.i18nTitle),
      tooltips: [...document.querySelectorAll('[data-i18n-title]')].filter((e) => e.title !== '').length,
    };
  });
  await n.close();
  assert.equal(page.title, 'Pellory Image Viewer');
  assert.equal(page.lang, 'en');
  // Every keyed element carries its English text, but the two lines that the first repaint fills.
  const empty = new Set(['ph.dim', 'menu.remoteThumbsHint']);
  assert.deepEqual(
    page.keyed.map(([key]) => key).sort(),
    [
      'btn.open', 'btn.newWindow', 'btn.fit', 'btn.list', 'btn.fullscreen', 'ph.title', 'ph.dim', 'panel.folders',
      'menu.viewLabel', 'menu.viewDetail', 'menu.viewMedium', 'menu.viewList', 'menu.foldersLabel',
      'menu.foldersInline', 'menu.foldersPanel', 'menu.remoteThumbs', 'menu.remoteThumbsHint', 'menu.openInLabel',
      'menu.openInCurrent', 'menu.openInNew', 'menu.langLabel', 'menu.about', 'about.close',
      // The daily tools: their buttons, the information panel, the menu's tools, the keys in About.
      'btn.info', 'info.title', 'menu.copyImage', 'menu.copyPath', 'menu.showInFolder', 'menu.slideLabel',
      'menu.slideInterval', 'menu.slideFullscreen', 'menu.linkByScale', 'about.keys', 'tip.rotateRight',
      'tip.rotateLeft', 'tip.flip', 'tip.info', 'tip.slideshow', 'tip.link', 'menu.copyImage', 'menu.copyPath',
    ].sort(),
  );
  for (const [key, text] of page.keyed) {
    assert.equal(text, empty.has(key) ? '' : MESSAGES.en[key], `text of [data-i18n="${key}"]`);
  }
  assert.deepEqual(page.fixed, ['‹', '0 / 0', '›', '−', '100%', '+', '1:1', '⚙', '⬆', 'No folder', '—', 'Pellory Image Viewer', '—']);
  assert.deepEqual(page.visible, [true, true, true, true, true, true]);
  assert.deepEqual(page.invisible, [false, false, false, false, false, false, false, false]);
  assert.deepEqual(page.tooltipKeys, [
    'tip.open', 'tip.newWindow', 'tip.prev', 'tip.next', 'tip.zoomOut', 'tip.zoom', 'tip.zoomIn', 'tip.fit',
    'tip.actual', 'tip.rotateLeft', 'tip.rotateRight', 'tip.flip', 'tip.info', 'tip.slideshow', 'tip.link',
    'tip.sidebar', 'tip.settings', 'tip.fullscreen', 'tip.up', 'tip.crumbs',
  ]);
  assert.equal(page.tooltips, 0, 'tooltips appear only once translated');
});

test('the document names every region the scripts look up and carries no inline script or style', async () => {
  const html = await readFile(new URL('../../src/index.html', import.meta.url), 'utf8');
  const ids = [...html.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
  const wanted =
    'app toolbar main stage photo placeholder phSub error sidebar folderBar btnUp folderName fileList folderPanel folderList status stName stDims stSize stCrumbs btnOpen btnNewWindow btnPrev counter btnNext btnZoomOut zoomLevel btnZoomIn btnFit btnActual btnSidebar btnSettings btnFull settingsMenu optRemoteThumbs optLang btnAbout aboutBackdrop aboutDialog aboutIcon aboutTitle aboutVersion btnAboutClose webFallbackInput'.split(' ');
  assert.deepEqual(wanted.filter((id) => !ids.includes(id)), [], 'missing ids');
  // Every id a module looks up, found in its source: a module added later is covered too.
  const srcDir = new URL('../../src/', import.meta.url);
  const lookedUp = new Set();
  for (const name of (await readdir(srcDir)).filter((n) => n.endsWith('.js'))) {
    const js = await readFile(new URL(name, srcDir), 'utf8');
    for (const m of js.matchAll(/(?:getElementById|\$)\('([^']+)'\)/g)) lookedUp.add(m[1]);
  }
  assert.ok(lookedUp.has('picture') && lookedUp.has('stage'), 'the lookups were found');
  assert.deepEqual([...lookedUp].filter((id) => !ids.includes(id)), [], 'ids looked up by a module but missing');
  // Every module main.js reaches is asked for at once, not import level by import level.
  const modules = (await readdir(srcDir)).filter((n) => n.endsWith('.js') && n !== 'main.js').sort();
  const preloaded = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]).sort();
  assert.deepEqual(preloaded, modules, 'a modulepreload link for each module of src/ but main.js');
  assert.equal(new Set(ids).size, ids.length, 'ids are unique');
  const keys = [...html.matchAll(/data-i18n(?:-title)?="([^"]+)"/g)].map((m) => m[1]);
  assert.deepEqual(keys.filter((k) => !(k in MESSAGES.en)), [], 'every key is in the catalogue');
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)/i, 'no inline script');
  assert.doesNotMatch(html, /<style|\sstyle=|\son[a-z]+=/i, 'no inline style or handler');
  assert.match(html, /<script type="module" src="main\.js"><\/script>\s*<\/body>/);
});

test('every language keeps the toolbar on one row at 960 px and the menu narrow', async () => {
  await s.page.setViewportSize({ width: 960, height: 820 });
  const seen = {};
  for (const [locale, table] of Object.entries(MESSAGES)) {
    seen[locale] = await s.page.evaluate((table) => {
      for (const n of document.querySelectorAll('[data-i18n]')) n.textContent = table[n.dataset.i18n];
      const toolbar = document.getElementById('toolbar');
      const menu = document.getElementById('settingsMenu');
      menu.hidden = false;
      const out = {
        overflow: toolbar.scrollWidth - toolbar.clientWidth,
        rowHeights: [...toolbar.querySelectorAll('button')].every((b) => b.getBoundingClientRect().height === 26),
        menuWidth: Math.round(menu.getBoundingClientRect().width),
      };
      menu.hidden = true;
      return out;
    }, table);
  }
  await s.page.evaluate((table) => {
    for (const n of document.querySelectorAll('[data-i18n]')) n.textContent = table[n.dataset.i18n];
  }, MESSAGES.en);
  await s.page.setViewportSize({ width: 1280, height: 820 });
  for (const [locale, m] of Object.entries(seen)) {
    assert.equal(m.overflow, 0, `${locale}: toolbar overflows by ${m.overflow} px`);
    assert.equal(m.rowHeights, true, `${locale}: a caption wraps`);
    assert.ok(m.menuWidth >= 246 && m.menuWidth <= 360, `${locale}: menu ${m.menuWidth} px wide`);
  }
});
