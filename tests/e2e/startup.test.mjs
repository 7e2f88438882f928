// The program's start as a user sees it: the main window, its size limits, the empty viewer in
// the page's colours, the dark window before the page paints, a start with no session bus, and
// the fatal start without a display.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import {
  startSession, waitFor, waitForPagePaint, near, rgb, palette, sleep, repoRoot,
} from './lib/index.mjs';

const TITLE = 'Pellory Image Viewer';
const ID = 'app.pellory.imageviewer';
let s;

before(async () => { s = await startSession(); });
after(async () => { await s?.close(); });

// Starts the program and returns its process and main window id.
async function startMain(args = []) {
  const app = s.launch(args);
  const id = await s.waitForWindow({ name: `^${TITLE}$`, pid: app.pid }, { timeout: 60000 });
  return { app, id };
}

test('the main window opens titled, with the application class, 1280x820, centred and focused', async () => {
  const { app, id } = await startMain();
  try {
    assert.equal(await s.title(id), TITLE);
    assert.deepEqual(await s.wmClass(id), [ID, ID]);
    const g = await s.geometry(id);
    assert.deepEqual([g.width, g.height], [1280, 820]);
    // Centred up to the frame the window manager adds around the inner area.
    const f = await s.frameExtents(id);
    const dx = g.x + g.width / 2 - s.width / 2;
    const dy = g.y + g.height / 2 - s.height / 2;
    assert.ok(Math.abs(dx) <= f.left + f.right, `off centre by ${dx} px across`);
    assert.ok(Math.abs(dy) <= f.top + f.bottom, `off centre by ${dy} px down`);
    // Shown with the focus.
    await waitFor(async () => (await s.activeWindow()) === id,
      { timeout: 10000, what: 'the main window to have the focus' });
  } finally {
    await app.stop();
  }
});

test('the window carries the 32x32 application icon', async () => {
  const { app, id } = await startMain();
  try {
    const out = (await s.exec('xprop', ['-id', String(id), '-f', '_NET_WM_ICON', '32c', ' = $0+',
      '_NET_WM_ICON'])).stdout
      .toString();
    const values = out.slice(out.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
    assert.deepEqual(values.slice(0, 2), [32, 32]);
    assert.equal(values.length, 2 + 32 * 32, 'one icon, of 32x32');
    const png = execFileSync('convert', [join(repoRoot, 'host/icons/32x32.png'), '-depth', '8',
      'rgba:-']);
    let compared = 0;
    for (let i = 0; i < 32 * 32; i++) {
      const argb = values[2 + i] >>> 0;
      const [r, g, b, a] = png.subarray(i * 4, i * 4 + 4);
      assert.equal(argb >>> 24, a, `alpha of pixel ${i}`);
      if (a === 255) {
        assert.deepEqual([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255], [r, g, b],
          `colour of pixel ${i}`);
        compared++;
      }
    }
    assert.ok(compared > 100, 'the icon is mostly transparent');
  } finally {
    await app.stop();
  }
});

test('the window shows #16161a, never white, until the page paints', async (t) => {
  const app = s.launch([]);
  try {
    const id = await s.waitForWindow({ name: `^${TITLE}$`, pid: app.pid }, { timeout: 60000 });
    const g = await s.geometry(id);
    const points = [[g.x + g.width - 4, g.y + 20], [g.x + g.width / 2, g.y + g.height / 2]];
    const seen = [];
    await waitFor(async () => {
      const [toolbar, centre] = await s.pixels(points);
      seen.push(toolbar, centre);
      return near(toolbar, palette.panel);
    }, { timeout: 60000, interval: 5, what: 'the page to paint' });
    for (const c of seen) assert.ok(rgb(c).some((v) => v < 200), `a light colour ${c} showed`);
    const before = seen.slice(0, -2);
    if (before.length === 0) {
      t.diagnostic('the page painted before the first sample; only "never white" was checked');
    } else {
      assert.ok(before.some((c) => near(c, palette.bg)),
        `the window's own background never showed: ${[...new Set(before)].join(' ')}`);
    }
  } finally {
    await app.stop();
  }
});

test('the empty viewer shows toolbar, placeholder, side panel and status bar in the palette', async () => {
  const { app, id } = await startMain();
  try {
    const g = await waitForPagePaint(s, id, { timeout: 60000 });
    await sleep(300); // the rest of the first frames
    const shot = await s.capture(g);
    const { width: w, height: h } = g;
    const at = (x, y) => shot.at(Math.round(x), Math.round(y));
    const expect = (x, y, colour, what) =>
      assert.ok(near(at(x, y), colour), `${what} at ${x},${y} is ${at(x, y)}, not ${colour}`);

    expect(w - 4, 20, palette.panel, 'toolbar');
    expect(w - 4, 39, palette.border, 'toolbar edge');
    expect(w - 140, h / 2, palette.panel, 'side panel');
    expect(w - 280, h / 2, palette.border, 'side panel edge');
    expect(w - 4, h - 12, palette.panel, 'status bar');
    expect(w - 4, h - 26, palette.border, 'status bar edge');

    // The stage: a dark checkerboard of two colours with the placeholder text at its centre.
    const stageColours = new Set();
    for (let y = 60; y < 100; y += 1) {
      for (let x = 20; x < 60; x += 1) stageColours.add(at(x, y));
    }
    assert.ok([...stageColours].some((c) => near(c, palette.stage)), 'no stage colour');
    assert.ok([...stageColours].some((c) => near(c, palette.stageCheck)), 'no checker colour');
    for (const c of stageColours) {
      assert.ok(rgb(c).every((v) => v >= 14 && v <= 33), `stray colour ${c} on the stage`);
    }
    const stageCentre = { x: (w - 280) / 2, y: 40 + (h - 66) / 2 };
    let textPixels = 0;
    for (let y = stageCentre.y - 15; y < stageCentre.y + 15; y++) {
      for (let x = stageCentre.x - 80; x < stageCentre.x + 80; x++) {
        if (rgb(at(x, y)).every((v) => v > 150)) textPixels++;
      }
    }
    assert.ok(textPixels > 50, `no placeholder text at the stage's centre (${textPixels} light px)`);
  } finally {
    await app.stop();
  }
});

test('resizing stops at 560x400 and has no upper bound below the screen', async () => {
  const { app, id } = await startMain();
  try {
    await s.resize(id, 300, 200);
    await waitFor(async () => {
      const g = await s.geometry(id);
      return g.width === 560 && g.height === 400 && g;
    }, { timeout: 15000, what: 'the window at its minimum size' });
    await sleep(300);
    const g = await s.geometry(id);
    assert.deepEqual([g.width, g.height], [560, 400]);

    await s.resize(id, 1700, 1000);
    await waitFor(async () => {
      const b = await s.geometry(id);
      return b.width === 1700 && b.height === 1000;
    }, { timeout: 15000, what: 'the window at 1700x1000' });
  } finally {
    await app.stop();
  }
});

test('a second start hands over to the running program and opens no window', async () => {
  const { app, id } = await startMain();
  try {
    await waitForPagePaint(s, id, { timeout: 60000 });
    const second = s.launch([]);
    const { code, signal } = await second.exited;
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    await sleep(500);
    assert.deepEqual(await s.findWindows({ name: `^${TITLE}$` }), [id]);
    assert.ok(app.running, 'the first program ended');
    // The web view keeps its data in the per-user folder named for the application.
    assert.ok(existsSync(join(s.env.XDG_DATA_HOME, ID)), 'no data folder');
  } finally {
    await app.stop();
  }
});

// Bus daemons and launchers whose environment names this session's home: started for this
// session's programs (the session's own bus among them, so callers compare with an earlier look).
function busProcesses() {
  const names = new Set(['dbus-daemon', 'dbus-launch', 'at-spi-bus-launcher']);
  const found = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const comm = readFileSync(`/proc/${d}/comm`, 'utf8').trim();
      if (!names.has(comm)) continue;
      if (readFileSync(`/proc/${d}/environ`, 'latin1').includes(`HOME=${s.home}\0`)) {
        found.push({ pid: Number(d), comm });
      }
    } catch { /* ended meanwhile */ }
  }
  return found;
}

test('with no session bus to be found, the start launches none and shows the image', async () => {
  const dir = join(s.dir, 'no-bus');
  mkdirSync(dir, { recursive: true });
  const image = join(dir, 'aurora.png');
  copyFileSync(join(repoRoot, 'samples', 'aurora.png'), image);
  const earlier = new Set(busProcesses().map((p) => p.pid));
  // The session's runtime folder holds no bus socket: without the address nothing is findable.
  const app = s.launch([image], { env: { DBUS_SESSION_BUS_ADDRESS: undefined } });
  let started = [];
  try {
    // xdotool cannot match UTF-8 titles by name: read each window's title.
    const want = `aurora.png — ${TITLE}`;
    const id = await waitFor(async () => {
      for (const w of await s.findWindows({ pid: app.pid })) {
        if ((await s.title(w)) === want) return w;
      }
      return null;
    }, { timeout: 60000, what: 'the window to show the image' });
    assert.equal(await s.title(id), `aurora.png — ${TITLE}`);
    started = busProcesses().filter((p) => !earlier.has(p.pid));
    assert.deepEqual(started, [], 'bus processes were started for the program');
    assert.ok(app.running, 'the program ended');
  } finally {
    for (const p of started) {
      try { process.kill(p.pid, 'SIGKILL'); } catch { /* gone */ }
    }
    await app.stop();
  }
});

test('without a display the start is fatal: message on stderr, abort, no window', async () => {
  const app = s.launch([], { env: { DISPLAY: '' } });
  const { signal } = await app.exited;
  assert.equal(signal, 'SIGABRT');
  assert.equal(app.stderrText, 'pellory-gtk 앱 초기화 실패: cannot open the display\n');
});
