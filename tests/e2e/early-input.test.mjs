// Input on a window whose page is not ready yet is kept and takes effect, in order, once it is:
// keys pressed the moment the window shows, and a click on the next button where it will be,
// reach the page. Launched on the first of four photos; two Right presses must land on the
// third (a key lost stops short, a key given twice goes past it), and stay there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, sleep } from './lib/index.mjs';
import { solidPicture, titleOf, WIDTH, HEIGHT } from './lib/viewer-window.mjs';
import { startPageEnv } from '../page/lib/index.mjs';

const LONG = { timeout: 120000 };

let s;
let dir;
let nextButton; // the next button's centre in a window of WIDTH x HEIGHT

before(async () => {
  s = await startSession();
  dir = join(s.dir, 'pics');
  mkdirSync(dir);
  // Large enough that the page needs its while: a photo-sized JPEG each.
  const colours = ['#c83c3c', '#3cc83c', '#3c3cc8', '#c8c83c'];
  ['a', 'b', 'c', 'd'].forEach((n, i) => {
    solidPicture(join(dir, `${n}.jpg`), colours[i], { size: '4000x3000', options: ['-quality', '90'] });
  });
  const env = await startPageEnv();
  try {
    const v = await env.open({ mode: 'hosted', viewport: { width: WIDTH, height: HEIGHT } });
    nextButton = await v.page.locator('#btnNext').evaluate((e) => {
      const r = e.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    });
  } finally {
    await env.close();
  }
});
after(() => s?.close());

function logEvents(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => l.split(' ')[1]);
}

// When the input is given: as soon as the window is on screen, or once the host drew its picture.
// The window and its place are read first: reading them takes longer than the page may need.
const mapped = async (proc) => {
  const id = await waitFor(async () => (await s.findWindows({ pid: proc.pid }))[0], { timeout: 60000, interval: 10, what: 'the window' });
  return { id, g: await s.geometry(id) };
};
const moments = {
  mapped,
  picture: async (proc, log) => {
    const w = await mapped(proc);
    await waitFor(() => logEvents(log).includes('start-picture-shown'), { timeout: 60000, interval: 5, what: 'the host\'s picture' });
    return w;
  },
};

const inputs = {
  'Right twice': { give: () => s.key('Right', 'Right'), lands: 'c.jpg' },
  'a click on the next button': {
    give: ({ g }) => s.click(g.x + nextButton.x, g.y + nextButton.y),
    lands: 'b.jpg',
  },
};

const cases = [
  ['Right twice', 'mapped'],
  ['Right twice', 'picture'],
  ['a click on the next button', 'picture'],
];

// On a busy machine the page may get ready before the input, even before the moment is seen:
// the input then never waited, and the launch proves nothing of the held road, so it is made
// again (at most four launches; every one must still land where it should).
const ATTEMPTS = 4;

for (const [input, moment] of cases) {
  test(`${input} when the ${moment === 'mapped' ? 'window shows' : 'host\'s picture is up'} takes effect`, LONG, async () => {
    let held = false;
    for (let attempt = 1; attempt <= ATTEMPTS && !held; attempt++) {
      const log = join(s.dir, `${input}-${moment}-${attempt}.log`.replace(/ /g, '-'));
      const proc = s.launch([join(dir, 'a.jpg')], { env: { PELLORY_SCHEME_LOG: log } });
      try {
        const w = await moments[moment](proc, log);
        const id = w.id;
        // Already ready (the moment was seen late): the input still has to land, and the launch
        // is made again for the held road.
        await inputs[input].give(w);
        const want = titleOf(inputs[input].lands);
        await waitFor(async () => (await s.title(id)) === want, { timeout: 60000, what: `"${want}"` });
        await sleep(1500);
        assert.equal(await s.title(id), want, 'nothing more happened after');
        held = logEvents(log).includes('input-released');
      } finally {
        await proc.stop();
      }
    }
    assert.ok(held, `the input waited for the page in none of ${ATTEMPTS} launches`);
  });
}
