// Drives the channel probe (a test build of the program with the page of this folder): hands
// steps to the page of one window and waits for its report. Used by tests/e2e/channel.test.mjs
// and bench/channel.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from '../lib/index.mjs';

export function probePath() {
  const dir = process.env.PELLORY_BUILD_DIR || join(repoRoot, 'build');
  const bin = process.env.PELLORY_PROBE_BIN || join(dir, 'tests/PelloryChannelProbe');
  if (!existsSync(bin)) throw new Error(`channel probe not built: ${bin}`);
  return bin;
}

export class Probe {
  // session: a session of tests/e2e/lib (display, bus, private home).
  constructor(session, args = [], { cwd } = {}) {
    this.nextId = 1;
    this.waiting = new Map();
    this.emits = [];
    this.stderrText = '';
    this.child = spawn(probePath(), args, {
      env: session.env,
      cwd: cwd || session.dir,
      stdio: ['pipe', 'pipe', 'pipe'],
      detached: true,
    });
    let buffer = '';
    this.child.stdout.on('data', (data) => {
      buffer += data;
      let nl;
      while ((nl = buffer.indexOf('\n')) >= 0) {
        this.onLine(buffer.slice(0, nl));
        buffer = buffer.slice(nl + 1);
      }
    });
    this.child.stderr.on('data', (d) => { this.stderrText += d; });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
  }

  onLine(line) {
    if (line.startsWith('REPORT ')) {
      const { label, report } = JSON.parse(line.slice(7));
      const w = this.waiting.get(report.id);
      if (w) {
        this.waiting.delete(report.id);
        w.resolve({ label, result: report.result });
      }
    } else if (line.startsWith('EMITTED ')) {
      this.emits.shift()?.(JSON.parse(line.slice(8)));
    }
  }

  // Runs one step of probe.js in the page of window `label`; resolves with its result.
  async step(label, step, args = {}, { timeout = 15000 } = {}) {
    const id = this.nextId++;
    const done = new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`step ${step} in ${label} got no report within ${timeout} ms\n${this.stderrText}`));
      }, timeout);
      this.waiting.set(id, {
        resolve: (r) => {
          clearTimeout(timer);
          resolve(r);
        },
      });
    });
    this.child.stdin.write(JSON.stringify({ to: label, id, step, args }) + '\n');
    const { label: from, result } = await done;
    if (from !== label) throw new Error(`report for ${label} came from ${from}`);
    return result;
  }

  // The host sends `event` with `payload` to the windows labelled `label` (WindowOps::emit_to).
  emit(label, event, payload) {
    const done = new Promise((resolve) => this.emits.push(resolve));
    this.child.stdin.write(JSON.stringify({ emit: { label, event, payload } }) + '\n');
    return done;
  }

  async stop() {
    const group = (sig) => {
      try { process.kill(-this.child.pid, sig); } catch { /* gone */ }
    };
    group('SIGTERM');
    const t = setTimeout(() => group('SIGKILL'), 2000);
    await this.exited;
    clearTimeout(t);
    group('SIGKILL');
  }
}
