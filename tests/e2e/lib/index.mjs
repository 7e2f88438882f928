// End-to-end harness: the real program under Xvfb + openbox + a private session bus, with a
// private HOME and XDG folders. Every process started here is stopped by its id in close(),
// also when a test fails (and, as a last resort, when Node exits).
// API: see README.md beside this file.

import { spawn, spawnSync, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, renameSync, rmSync, existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../../..');

// Every process group we started and have not stopped yet, killed hard if Node leaves early.
const live = new Set();
process.on('exit', () => {
  for (const pid of live) {
    try { process.kill(-pid, 'SIGKILL'); } catch { /* already gone */ }
  }
});

export function programPath() {
  return process.env.PELLORY_BIN ?? join(repoRoot, 'build/host/src/shell/PelloryImageViewer');
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` until it returns a truthy value and returns that value; throws after `timeout`
// with the last value seen, so a failing test says what it was waiting for.
export async function waitFor(probe, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what} (last: ${fmt(last)})`);
    }
    await sleep(interval);
  }
}

function fmt(v) {
  if (v instanceof Error) return v.message;
  try { return JSON.stringify(v); } catch { return String(v); }
}

// "#rrggbb" -> [r, g, b]
export function rgb(hex) {
  const n = parseInt(hex.replace('#', ''), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

// Whether two colours ("#rrggbb" or [r, g, b]) differ by at most `tolerance` per channel.
export function near(a, b, tolerance = 2) {
  const x = typeof a === 'string' ? rgb(a) : a;
  const y = typeof b === 'string' ? rgb(b) : b;
  return x.every((v, i) => Math.abs(v - y[i]) <= tolerance);
}

function run(cmd, args, env, { allowFail = false } = {}) {
  return new Promise((res, rej) => {
    execFile(cmd, args, { env, encoding: 'buffer', maxBuffer: 64 << 20 }, (err, stdout, stderr) => {
      if (err && !allowFail) {
        rej(new Error(`${cmd} ${args.join(' ')} failed: ${stderr.toString() || err.message}`));
      } else {
        res({ code: err ? err.code ?? 1 : 0, stdout, stderr: stderr.toString() });
      }
    });
  });
}

// The pixel reader is compiled once per checkout into tests/e2e/.tmp.
function pixelTool() {
  const src = join(here, 'xpixels.c');
  const out = join(repoRoot, 'tests/e2e/.tmp/xpixels');
  if (!existsSync(out) || statSync(out).mtimeMs < statSync(src).mtimeMs) {
    mkdirSync(dirname(out), { recursive: true });
    // Built under a name of its own, then renamed: test files run side by side may build it at once.
    const mine = `${out}.${process.pid}`;
    const r = spawnSync('cc', ['-O2', '-o', mine, src, '-lX11'], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`cannot build xpixels: ${r.stderr}`);
    renameSync(mine, out);
  }
  return out;
}

// A started process in its own process group, so that its children (the web view's processes)
// go with it.
class Proc {
  constructor(cmd, args, opts) {
    this.stdoutText = '';
    this.stderrText = '';
    this.child = spawn(cmd, args, { ...opts, detached: true });
    this.pid = this.child.pid;
    live.add(this.pid);
    this.child.stdout?.on('data', (d) => { this.stdoutText += d; });
    this.child.stderr?.on('data', (d) => { this.stderrText += d; });
    this.exited = new Promise((res) => {
      this.child.on('exit', (code, signal) => {
        this.exitInfo = { code, signal };
        res(this.exitInfo);
      });
      this.child.on('error', (err) => {
        this.exitInfo = { code: null, signal: null, error: err };
        res(this.exitInfo);
      });
    });
  }

  get running() { return this.exitInfo === undefined; }

  // SIGTERM to the group, SIGKILL after `grace` ms; resolves once the process has exited.
  async stop(grace = 2000) {
    const signalGroup = (sig) => {
      try { process.kill(-this.pid, sig); } catch { /* gone */ }
    };
    if (this.running) {
      signalGroup('SIGTERM');
      const t = setTimeout(() => signalGroup('SIGKILL'), grace);
      await this.exited;
      clearTimeout(t);
    }
    // Children that outlived their parent in the group.
    signalGroup('SIGKILL');
    live.delete(this.pid);
  }
}

export class Session {
  constructor() {
    this.procs = [];
  }

  track(p) {
    this.procs.push(p);
    return p;
  }

  // Starts the program with `args`. Returns the Proc: pid, exited (promise of {code, signal}),
  // stdoutText, stderrText, running, stop(), child (its standard input with `stdin: 'pipe'`).
  launch(args = [], { cwd, env = {}, bin = programPath(), stdin = 'ignore' } = {}) {
    return this.track(new Proc(bin, args, {
      cwd: cwd ?? this.dir,
      env: { ...this.env, ...env },
      stdio: [stdin, 'pipe', 'pipe'],
    }));
  }

  // Runs a command of the session's environment to its end: {code, stdout (Buffer), stderr}.
  exec(cmd, args, opts) {
    return run(cmd, args, this.env, opts);
  }

  async xdotool(...args) {
    return (await this.exec('xdotool', args.map(String))).stdout.toString();
  }

  // Window ids of mapped windows matching the name (a regular expression), class or pid.
  async findWindows({ name, className, pid, onlyVisible = true } = {}) {
    const args = ['search'];
    if (onlyVisible) args.push('--onlyvisible');
    if (pid !== undefined) args.push('--pid', pid);
    if (name !== undefined) args.push('--name', name);
    else if (className !== undefined) args.push('--class', className);
    else args.push('--name', '.*');
    const r = await this.exec('xdotool', args.map(String), { allowFail: true });
    const ids = r.stdout.toString().split('\n').filter(Boolean).map(Number);
    if (pid === undefined) return ids;
    // xdotool's --pid also lets through windows that carry no pid at all (the root window).
    const owned = [];
    for (const id of ids) {
      const p = await this.exec('xdotool', ['getwindowpid', String(id)], { allowFail: true });
      if (p.code === 0 && Number(p.stdout.toString()) === pid) owned.push(id);
    }
    return owned;
  }

  async waitForWindow(query, { timeout = 15000 } = {}) {
    const ids = await waitFor(async () => {
      const found = await this.findWindows(query);
      return found.length ? found : null;
    }, { timeout, what: `a window ${JSON.stringify(query)}` });
    return ids[0];
  }

  // Inner area of the window: top-left in root coordinates, width and height. (xwininfo, as
  // xdotool's getwindowgeometry counts the frame offset twice under a window manager.)
  async geometry(id) {
    const out = (await this.exec('xwininfo', ['-id', String(id)])).stdout.toString();
    const num = (label) => Number(out.match(new RegExp(`${label}:\\s*(-?\\d+)`))[1]);
    return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'),
      width: num('Width'), height: num('Height') };
  }

  // The window manager's frame around the inner area: {left, right, top, bottom}.
  async frameExtents(id) {
    const out = (await this.exec('xprop', ['-id', String(id), '_NET_FRAME_EXTENTS'])).stdout
      .toString();
    const m = out.match(/=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/);
    if (!m) return { left: 0, right: 0, top: 0, bottom: 0 };
    return { left: +m[1], right: +m[2], top: +m[3], bottom: +m[4] };
  }

  async title(id) {
    return (await this.xdotool('getwindowname', id)).replace(/\n$/, '');
  }

  // WM_CLASS as [instance, class].
  async wmClass(id) {
    const out = (await this.exec('xprop', ['-id', String(id), 'WM_CLASS'])).stdout.toString();
    return [...out.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
  }

  async resize(id, width, height) { await this.xdotool('windowsize', id, width, height); }
  async move(id, x, y) { await this.xdotool('windowmove', id, x, y); }
  // Raises and focuses the window through the window manager, and waits until it has the focus.
  async activate(id) { await this.xdotool('windowactivate', '--sync', id); }
  async activeWindow() { return Number(await this.xdotool('getactivewindow')); }
  // Key presses to the focused window, in xdotool's names: key('ctrl+o'), key('Right', 'Right').
  async key(...keys) { await this.xdotool('key', '--delay', 30, ...keys); }
  async click(x, y, button = 1) {
    await this.xdotool('mousemove', '--sync', x, y, 'click', button);
  }

  // Colours of screen points as "#rrggbb", one per [x, y].
  async pixels(points) {
    const r = await this.exec(this.pixelTool, points.flat().map(String));
    return r.stdout.toString().split('\n').filter(Boolean);
  }

  async pixel(x, y) { return (await this.pixels([[x, y]]))[0]; }

  // A screen rectangle: { width, height, at(x, y) -> "#rrggbb" (coordinates in the rectangle) }.
  async capture({ x = 0, y = 0, width = this.width, height = this.height } = {}) {
    const r = await this.exec(this.pixelTool, ['--rect', x, y, width, height].map(String));
    const data = r.stdout;
    return {
      width, height, data,
      at(px, py) {
        const i = (py * width + px) * 3;
        return '#' + [data[i], data[i + 1], data[i + 2]]
          .map((v) => v.toString(16).padStart(2, '0')).join('');
      },
    };
  }

  // Stops every process of the session, newest first, and removes its folder.
  async close() {
    for (const p of [...this.procs].reverse()) await p.stop();
    this.procs = [];
    if (this.dir && !process.env.PELLORY_E2E_KEEP) rmSync(this.dir, { recursive: true, force: true });
  }
}

async function readDisplayNumber(xvfb) {
  return new Promise((res, rej) => {
    let text = '';
    const fd = xvfb.child.stdio[3];
    const timer = setTimeout(() => rej(new Error('Xvfb did not report a display')), 10000);
    fd.on('data', (d) => {
      text += d;
      if (text.includes('\n')) { clearTimeout(timer); res(Number(text.trim())); }
    });
    xvfb.exited.then(() => { clearTimeout(timer); rej(new Error(`Xvfb ended: ${xvfb.stderrText}`)); });
  });
}

// Starts Xvfb (a free display, chosen by the server itself), a private session bus, openbox,
// and makes private HOME / XDG folders. Options: width, height, windowManager (default true),
// env (extra variables for everything started in the session).
export async function startSession({ width = 1920, height = 1080, windowManager = true, env = {} } = {}) {
  const s = new Session();
  s.width = width;
  s.height = height;
  s.dir = mkdtempSync(join(tmpdir(), 'pellory-e2e-'));
  try {
    const home = join(s.dir, 'home');
    const runtime = join(s.dir, 'runtime');
    for (const d of [home, runtime]) mkdirSync(d, { recursive: true, mode: 0o700 });
    s.home = home;

    const xvfb = s.track(new Proc('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`,
      '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] }));
    s.display = `:${await readDisplayNumber(xvfb)}`;

    s.env = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      DISPLAY: s.display,
      HOME: home,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_RUNTIME_DIR: runtime,
      NO_AT_BRIDGE: '1', // no accessibility bus to start and leave behind
      ...env,
    };

    const bus = s.track(new Proc('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      env: s.env, stdio: ['ignore', 'pipe', 'pipe'],
    }));
    s.env.DBUS_SESSION_BUS_ADDRESS = (await waitFor(() => bus.stdoutText.includes('\n') &&
      bus.stdoutText.split('\n')[0], { what: 'the session bus address' })).trim();

    s.pixelTool = pixelTool();
    if (windowManager) {
      s.track(new Proc('openbox', ['--sm-disable'], { env: s.env, stdio: ['ignore', 'pipe', 'pipe'] }));
      await waitFor(async () => {
        const r = await s.exec('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { allowFail: true });
        return /window id/.test(r.stdout.toString());
      }, { what: 'openbox' });
    }
    return s;
  } catch (e) {
    await s.close();
    throw e;
  }
}

// The palette of the page (src/style.css) as tests check it on screen.
export const palette = {
  bg: '#16161a',
  panel: '#1e1e24',
  stage: '#101013',
  stageCheck: '#1a1a1f',
  border: '#2e2e37',
};

// Waits until the page has painted inside the window `id`: a point of the toolbar shows the
// panel colour instead of the window's background. Returns the inner geometry.
export async function waitForPagePaint(session, id, { timeout = 20000 } = {}) {
  // The geometry is read again each time: the window manager may still be placing the window.
  return waitFor(async () => {
    const g = await session.geometry(id);
    return near(await session.pixel(g.x + g.width - 4, g.y + 20), palette.panel) && g;
  }, { timeout, interval: 20, what: 'the page to paint its toolbar' });
}
