// Drives the viewer probe (tests/e2e/viewer-probe/probe_main.cpp): the shipped program with a
// line channel that runs a script in a window's page and reads the windows as GTK sees them.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot, waitFor } from '../lib/index.mjs';
import { STAGE_CENTRE } from '../lib/viewer-window.mjs';

export function viewerProbePath() {
  const dir = process.env.PELLORY_BUILD_DIR || join(repoRoot, 'build');
  const bin = join(dir, 'tests/PelloryViewerProbe');
  if (!existsSync(bin)) throw new Error(`viewer probe not built: ${bin}`);
  return bin;
}

// The page state a test reads, from the page's own module (the instance the page loaded).
const STATE = `
  const m = await import('pellory://app/main.js');
  const { files, index, currentDir } = m.folderState();
  const { scale, tx, ty, fitMode } = m.viewState();
  const rect = (id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  };
  const photo = document.getElementById('photo');
  const error = document.getElementById('error');
  const bad = document.getElementById('stBadNames');
  return {
    names: files.map((f) => f.name), paths: files.map((f) => f.path), index,
    currentDir, scale, tx, ty, fitMode,
    natural: { width: photo.naturalWidth, height: photo.naturalHeight },
    loaded: !photo.hidden && photo.style.visibility === 'visible',
    stage: rect('stage'), photo: rect('photo'), zoom: document.getElementById('zoomLevel').textContent,
    dims: document.getElementById('stDims').textContent,
    error: error.hidden ? null : error.textContent, badNames: bad && !bad.hidden ? bad.textContent : null,
    title: document.title, sidebar: !document.getElementById('main').classList.contains('no-sidebar'),
  };`;

export class ViewerProbe {
  // session: a session of tests/e2e/lib; env: extra environment (e.g. for Wayland).
  constructor(session, args = [], { cwd, env = {} } = {}) {
    this.nextId = 1;
    this.waiting = new Map();
    this.proc = session.launch(args, { cwd, env, bin: viewerProbePath(), stdin: 'pipe' });
    let buffer = '';
    this.proc.child.stdout.on('data', (data) => {
      buffer += data;
      let nl;
      while ((nl = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, nl);
        buffer = buffer.slice(nl + 1);
        if (!line.startsWith('RESULT ')) continue;
        const r = JSON.parse(line.slice(7));
        this.waiting.get(r.id)?.(r);
        this.waiting.delete(r.id);
      }
    });
  }

  request(body, { timeout = 15000 } = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`probe request ${id} unanswered after ${timeout} ms\n${this.proc.stderrText}`));
      }, timeout);
      this.waiting.set(id, (r) => {
        clearTimeout(timer);
        if (r.ok) resolve(r.value);
        else reject(new Error(`probe: ${r.error}`));
      });
      this.proc.child.stdin.write(JSON.stringify({ id, ...body }) + '\n');
    });
  }

  // Runs `js` (the body of an async function) in the page of window `window` (1 is main).
  run(js, window = 1) { return this.request({ js, window }); }
  // The application's windows: id, title, mapped, active, fullscreen, width, height, x, y.
  windows() { return this.request({ windows: true }); }
  state(window = 1) { return this.run(STATE, window); }

  // Waits until the page of `window` shows a decoded image and returns the state.
  waitShown(what, { window = 1, timeout = 30000, name } = {}) {
    return waitFor(async () => {
      const s = await this.state(window);
      return s.loaded && s.index >= 0 && (name === undefined || s.names[s.index] === name) ? s : null;
    }, { timeout, what });
  }

  stop() { return this.proc.stop(); }
}

/**
 * The probe build started on `file`, once it shows `name`: the probe, its window and a reader of
 * the pixel at the stage's centre, as the picture tests use them.
 */
export async function probeShowing(s, file, { what, name, timeout = 90000 }) {
  const probe = new ViewerProbe(s, [file]);
  await probe.waitShown(what, { timeout, name });
  const win = await waitFor(async () => (await s.findWindows({ pid: probe.proc.pid }))[0], {
    timeout: 20000, what: 'the probe window',
  });
  const centre = async () => {
    const g = await s.geometry(win);
    return s.pixel(g.x + STAGE_CENTRE.x, g.y + STAGE_CENTRE.y);
  };
  return { probe, win, centre };
}
