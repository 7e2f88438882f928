// A later launch at any moment of the first one's start-up: its file reaches exactly one window,
// once, whichever way the page is set to open it, and the later launch ends at once with 0 without
// decoding anything. The first launch opens a.jpg; the later one b.jpg, 0 to 800 ms after (at 0 ms
// either may come first: the one that hands over is the later).
//   "new" (the default): the first file stays in its window and the later one shows in one new
//   window.
//   "current": the one window ends on the later file, and stays there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, sleep } from './lib/index.mjs';
import { solidPicture, titleOf } from './lib/viewer-window.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

const LONG = { timeout: 180000 };
const SETTINGS_KEY = 'pellory.imageviewer.settings';

let s;
let dir;

before(async () => {
  s = await startSession();
  dir = join(s.dir, 'pics');
  mkdirSync(dir);
  solidPicture(join(dir, 'a.jpg'), '#c83c3c', { size: '3000x2000' });
  solidPicture(join(dir, 'b.jpg'), '#3c3cc8', { size: '3000x2000' });
});
after(() => s?.close());

const windows = () => s.findWindows({ className: 'app.pellory.imageviewer' });

async function titles() {
  const out = [];
  for (const id of await windows()) out.push(await s.title(id));
  return out.sort();
}

function logEvents(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => l.split(' ')[1]);
}

// The page's setting as stored, written through the page of a program started for that alone.
async function storeOpenIn(value) {
  const probe = new ViewerProbe(s, []);
  try {
    // The page itself, not the blank document the view shows before it.
    await waitFor(() => probe.run("return location.protocol === 'pellory:' && document.readyState === 'complete'").catch(() => null), {
      timeout: 60000, what: 'the probe\'s page',
    });
    await probe.run(`localStorage.setItem(${JSON.stringify(SETTINGS_KEY)}, ${JSON.stringify(JSON.stringify({ openIn: value }))}); return true;`);
    await sleep(2000); // the web view writes its storage a moment later
  } finally {
    await probe.stop();
  }
}

for (const openIn of ['new', 'current']) {
  for (const delay of [0, 50, 200, 800]) {
    test(`open in "${openIn}", a later launch ${delay} ms after the first`, LONG, async () => {
      if (delay === 0 && openIn === 'current') await storeOpenIn('current');
      const run = (name) => {
        const log = join(s.dir, `${openIn}-${delay}-${name}.log`);
        return { name, log, proc: s.launch([join(dir, name)], { env: { PELLORY_SCHEME_LOG: log } }) };
      };
      const launches = [run('a.jpg')];
      try {
        await sleep(delay);
        launches.push(run('b.jpg'));
        const started = Date.now();
        // At 0 ms either may reach the session bus first: the one that hands over is the later.
        const later = await Promise.race([
          ...launches.map((l) => l.proc.exited.then(() => l)),
          sleep(20000).then(() => null),
        ]);
        assert.ok(later, 'one launch handed over and ended within 20 s');
        const took = Date.now() - started;
        const first = launches.find((l) => l !== later);
        assert.deepEqual(later.proc.exitInfo, { code: 0, signal: null }, `ended with 0: ${later.proc.stderrText}`);
        assert.ok(first.proc.running, 'the first one runs on');
        assert.deepEqual(logEvents(later.log).filter((e) => e.includes('decode')), [], 'the later launch decoded nothing');
        const want = openIn === 'new' ? [titleOf('a.jpg'), titleOf('b.jpg')] : [titleOf(later.name)];
        await waitFor(async () => JSON.stringify(await titles()) === JSON.stringify(want), {
          timeout: 90000, what: `windows ${JSON.stringify(want)}`,
        }).catch(async (e) => assert.fail(`${e.message}; windows now ${JSON.stringify(await titles())}`));
        await sleep(2500); // nothing more comes: no second window, no file shown again over it
        assert.deepEqual(await titles(), want, `the later launch took ${took} ms`);
      } finally {
        for (const l of launches) await l.proc.stop();
        await waitFor(async () => (await windows()).length === 0, { timeout: 20000, what: 'the windows to go' });
      }
    });
  }
}
