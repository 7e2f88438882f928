// Helpers shared by the viewer's page tests (display, lists, opening, input). Not a test file.
import { png } from './lib/index.mjs';

/** An SVG of a given intrinsic size: a large picture in a few bytes. */
export function svg(width, height, fill = '#4f8cff') {
  return Buffer.from(
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}">` +
      `<rect width="100%" height="100%" fill="${fill}"/></svg>`,
  );
}

export { png };

// 1280 × 666 leaves a 1000 × 600 stage beside the 280 px side panel, under the 40 px toolbar and
// above the 26 px status bar.
export const STAGE_VIEWPORT = { width: 1280, height: 666 };

/** Opens the page with the fake host and waits until boot has asked for the start-up file. */
export async function openHosted(env, opts = {}) {
  const v = await env.open({ mode: 'hosted', viewport: STAGE_VIEWPORT, ...opts });
  await v.host.waitForCall('invoke:startup_file', { settled: true });
  return v;
}

/** Opens the page in browser mode. */
export async function openBrowser(env, opts = {}) {
  const v = await env.open({ mode: 'browser', viewport: STAGE_VIEWPORT, ...opts });
  await v.page.waitForFunction(() => document.getElementById('folderName').textContent !== 'No folder');
  return v;
}

/** Two animation frames: enough for everything the page defers by one frame to have run. */
export function frames(page, n = 2) {
  return page.evaluate(
    (count) =>
      new Promise((done) => {
        const tick = (k) => (k === 0 ? done() : requestAnimationFrame(() => tick(k - 1)));
        tick(count);
      }),
    n,
  );
}

/** Waits until the current image has been decoded and fitted (or reported as failed). */
export async function settled(page) {
  await page.waitForFunction(() => {
    const dims = document.getElementById('stDims').textContent;
    const err = document.getElementById('error');
    return dims !== '' || !err.hidden || document.getElementById('photo').hidden;
  });
  await frames(page);
}

/** Opens a path through the page's own openPath and waits for the image. */
export async function openAndWait(v, path, selectFirst = false) {
  await v.withMain((m, a) => m.openPath(a.path, { selectFirst: a.selectFirst }), { path, selectFirst });
  await settled(v.page);
}

/** Shows position i and waits for it. */
export async function showAndWait(v, i) {
  await v.withMain((m, k) => m.show(k), i);
  await settled(v.page);
}

/** The page state that the tests look at. */
export function state(v) {
  return v.withMain((m) => {
    const { files, folders, index, currentDir, parentDir } = m.folderState();
    const { scale, tx, ty, fitMode } = m.viewState();
    return {
      names: files.map((f) => f.name),
      paths: files.map((f) => f.path),
      folders: folders.map((f) => f.name),
      index,
      currentDir,
      parentDir,
      scale,
      tx,
      ty,
      fitMode,
    };
  });
}

/** Texts and flags of the chrome that the display keeps up to date. */
export function chrome(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      counter: $('counter').textContent,
      zoom: $('zoomLevel').textContent,
      name: $('stName').textContent,
      dims: $('stDims').textContent,
      size: $('stSize').textContent,
      title: document.title,
      error: $('error').hidden ? null : $('error').textContent,
      placeholder: !$('placeholder').hidden,
      photoShown: !$('photo').hidden,
      photoVisible: $('photo').style.visibility,
      prevDisabled: $('btnPrev').disabled,
      nextDisabled: $('btnNext').disabled,
      upDisabled: $('btnUp').disabled,
      grabbable: $('stage').classList.contains('grabbable'),
      zoomed: $('stage').classList.contains('zoomed'),
      folder: $('folderName').textContent,
      folderTip: $('folderName').title,
    };
  });
}

/** Every request the page makes, as URLs, from now on. */
export function recordRequests(page) {
  const urls = [];
  page.on('request', (r) => urls.push(r.url()));
  return urls;
}
