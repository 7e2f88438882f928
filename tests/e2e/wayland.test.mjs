// The program on Wayland: under weston's headless backend (no display, no X), started with an
// image, it shows it, steps, goes full screen and back, and takes a later launch, which opens a
// new window. Read through the viewer probe (the shipped program plus a line channel): the
// windows as GTK sees them (mapped, title, full screen, size) and the page's own state.
// Weston's headless backend has no input devices, so steps and full screen are asked of the
// page's own operations; the real keys are exercised under X (engine.test.mjs, page.test.mjs).
//
// GTK 3 cannot place a window on Wayland: the compositor does. The program neither asks for nor
// waits for a position there; the later launch's window shows however weston places it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot, startSession, waitFor, sleep } from './lib/index.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

const LONG = { timeout: 120000 };
const PRODUCT = 'Pellory Image Viewer';
const OUTPUT = { width: 1600, height: 1000 };

let s;
let weston;
let probe;
let pics;
let wayland; // the environment of a Wayland client of this compositor

before(async () => {
  // The session gives the private home, runtime folder and session bus; its X server is not
  // used: every client below is told to speak Wayland only.
  s = await startSession({ windowManager: false });
  pics = join(s.dir, 'pics');
  mkdirSync(pics);
  for (const f of ['aurora.png', 'harbour.jpg', 'pixel-heart.png']) {
    copyFileSync(join(repoRoot, 'samples', f), join(pics, f));
  }
  const socket = 'wayland-pellory';
  weston = s.launch(['--backend=headless-backend.so', `--socket=${socket}`, '--no-config', '--idle-time=0',
    `--width=${OUTPUT.width}`, `--height=${OUTPUT.height}`], { bin: 'weston' });
  await waitFor(() => existsSync(join(s.env.XDG_RUNTIME_DIR, socket)), { timeout: 30000, what: 'weston\'s socket' });
  wayland = { GDK_BACKEND: 'wayland', WAYLAND_DISPLAY: socket, DISPLAY: '' };
  probe = new ViewerProbe(s, [join(pics, 'harbour.jpg')], { env: wayland });
});

after(async () => {
  await probe?.stop();
  await weston?.stop();
  await s?.close();
});

const titled = (name) => `${name} — ${PRODUCT}`;

test('starts, shows its image and titles the window', LONG, async () => {
  const shown = await probe.waitShown('the start-up image', { timeout: 90000, name: 'harbour.jpg' });
  assert.deepEqual(shown.names, ['aurora.png', 'harbour.jpg', 'pixel-heart.png']);
  assert.ok(shown.natural.width > 0);
  const [main] = await waitFor(async () => {
    const ws = await probe.windows();
    return ws.length === 1 && ws[0].mapped && ws[0].title === titled('harbour.jpg') ? ws : null;
  }, { what: 'the main window mapped and titled' });
  assert.equal(main.id, 1);
  assert.equal(main.fullscreen, false);
  assert.ok(main.width >= 560 && main.height >= 400, JSON.stringify(main));
  assert.equal(weston.running, true);
  // GDK complains of the missing seat (a headless compositor has no input devices); the
  // program itself reports nothing.
  assert.doesNotMatch(probe.proc.stderrText, /cannot open the display|setup failed|pellory-gtk/);
});

test('steps to the next image and back', LONG, async () => {
  const step = (d) => probe.run(`const m = await import('pellory://app/main.js'); m.step(${d});`);
  await step(1);
  await probe.waitShown('the next image', { name: 'pixel-heart.png' });
  await waitFor(async () => (await probe.windows())[0].title === titled('pixel-heart.png'), { what: 'the title to follow' });
  await step(-1);
  await probe.waitShown('back', { name: 'harbour.jpg' });
});

test('goes full screen on the output and back', LONG, async () => {
  const toggle = () => probe.run(`const m = await import('pellory://app/main.js'); await m.toggleFullscreen();`);
  const before = (await probe.windows())[0];
  await toggle();
  const full = await waitFor(async () => {
    const [w] = await probe.windows();
    return w.fullscreen && w.width === OUTPUT.width && w.height === OUTPUT.height ? w : null;
  }, { what: 'a full-screen window the size of the output' });
  assert.equal(full.mapped, true);
  // The page sees the new size and refits.
  await waitFor(async () => {
    const st = await probe.state();
    return st.fitMode && st.stage.width > before.width - 400 ? st : null;
  }, { what: 'the page to follow the size' });
  await toggle();
  await waitFor(async () => {
    const [w] = await probe.windows();
    return !w.fullscreen && w.width === before.width && w.height === before.height;
  }, { what: 'the window back at its size' });
});

test('a later launch reaches the running program and opens its file in a new window', LONG, async () => {
  const later = s.launch([join(pics, 'aurora.png')], { env: wayland });
  const end = await Promise.race([later.exited, sleep(30000).then(() => null)]);
  assert.ok(end, 'the later launch ended');
  assert.equal(end.code, 0, `later launch: ${JSON.stringify(end)} ${later.stderrText}`);
  const made = await waitFor(async () => {
    const ws = await probe.windows();
    return ws.find((w) => w.id === 2 && w.mapped && w.title === titled('aurora.png'));
  }, { ...LONG, what: 'the new window showing the file' });
  assert.equal((await probe.windows()).length, 2);
  await probe.waitShown('the file in the new window', { window: made.id, name: 'aurora.png' });
  // Placing the window was the compositor's business: nothing failed on the way.
  assert.equal((await probe.state(1)).error, null);
});
