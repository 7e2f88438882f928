// Thumbnails of the side list in the real program (the viewer probe, WebKitGTK under Xvfb): the
// rows scrolled past before their thumbnail came are withdrawn from the host's queue, which
// only works when the URL the engine sends and the one the page reports name the same request.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, linkSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, sleep } from './lib/index.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

const ROWS = 150;
let s;
let probe;
let log;

before(async () => {
  s = await startSession();
  const dir = join(s.dir, 'photos');
  mkdirSync(dir);
  // Noise, so that each thumbnail costs a real decode and requests queue up behind it.
  const photo = join(s.dir, 'photo.jpg');
  execFileSync('convert', ['-size', '600x400', 'xc:gray50', '+noise', 'Random', '-resize', '4000x3000!',
    '-quality', '90', photo]);
  for (let i = 0; i < ROWS; i++) linkSync(photo, join(dir, `p${String(i).padStart(3, '0')}.jpg`));
  log = join(s.dir, 'scheme.log');
  probe = new ViewerProbe(s, [join(dir, 'p000.jpg')], { env: { PELLORY_SCHEME_LOG: log } });
  await probe.waitShown('the first photo', { timeout: 90000, name: 'p000.jpg' });
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

test('thumbnails scrolled past are withdrawn; the ones in view all come', { timeout: 120000 }, async () => {
  // Jumps down the list a few rows per frame: every row is shown and left before its turn.
  await probe.request({ window: 1, js: `
    const list = document.getElementById('fileList');
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    for (let y = 0; y < list.scrollHeight; y += 300) {
      list.scrollTop = y;
      await frame();
      await frame();
    }
    list.scrollTop = list.scrollHeight / 2;` }, { timeout: 80000 });
  const inView = `
    const list = document.getElementById('fileList');
    const l = list.getBoundingClientRect();
    return [...list.querySelectorAll('img.li-thumb')].filter((i) => {
      const r = i.getBoundingClientRect();
      return r.bottom > l.top && r.top < l.bottom;
    }).map((i) => ({ src: i.getAttribute('src'), loaded: i.complete && i.naturalWidth > 0, hidden: i.style.visibility === 'hidden' }));`;
  const shown = await waitFor(async () => {
    const imgs = await probe.run(inView);
    return imgs.length > 3 && imgs.every((i) => i.loaded) ? imgs : null;
  }, { timeout: 90000, interval: 200, what: 'every thumbnail in view loaded' });
  assert.ok(shown.every((i) => !i.hidden), 'no thumbnail in view was hidden as failed');
  await sleep(300);

  // Requests with a box (after the file's content version, for a listed file).
  const lines = readFileSync(log, 'utf8').split('\n').filter((l) => /[?&]w=/.test(l));
  const of = (event) => lines.filter((l) => l.split(' ')[1] === event).map((l) => l.split(' ').slice(2).join(' '));
  const requested = new Set(of('request'));
  const withdrawn = of('withdrawn');
  const rendered = of('rendered');
  assert.ok(withdrawn.length > 0, `requests withdrawn: ${withdrawn.length} of ${requested.size}`);
  for (const url of withdrawn) assert.ok(requested.has(url), `${url} was asked for`);
  assert.ok(rendered.length < of('request').length, `decoded ${rendered.length} of ${of('request').length} requests`);
  for (const img of shown) assert.ok(requested.has(img.src), `the engine asked for ${img.src} as the page named it`);
});
