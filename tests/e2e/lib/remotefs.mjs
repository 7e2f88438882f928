// The test FUSE file system (tests/lib/remotefs.c, built as build/tests/pellory-remotefs): shows
// a source folder read-only, reports the files matching `remote` globs with their size and no
// blocks (not yet downloaded), logs every open and read, and can be slow: `delayMs` before every
// call, `dirDelayMs` before each directory open (logged as it starts), `serial` for one call at
// a time.
//
//   const fs = await mountRemote({ source, mount, remote: ['cloud*'], delayMs: 0 });
//   if (fs.skip) t.skip(fs.skip);          // FUSE impossible here: say so, never pass silently
//   fs.opened()                             // ['/a.png', ...] in order, from the log
//   fs.dirsOpened()                         // ['/', ...]: directory opens (with dirDelayMs)
//   await fs.stop();                        // unmounts (lazily), then SIGTERM to the helper by pid
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statfsSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot, waitFor } from './index.mjs';

const FUSE_MAGIC = 0x65735546;

export function remotefsPath() {
  const dir = process.env.PELLORY_BUILD_DIR || join(repoRoot, 'build');
  return process.env.PELLORY_REMOTEFS_BIN || join(dir, 'tests/pellory-remotefs');
}

const onFuse = (dir) => {
  try {
    return statfsSync(dir).type === FUSE_MAGIC;
  } catch {
    return false;
  }
};

// Resolves to a mount, or to { skip: reason } when this machine cannot mount FUSE.
export async function mountRemote({
  source, mount, remote = [], delayMs = 0, dirDelayMs = 0, serial = false, log = `${mount}.log`,
}) {
  const bin = remotefsPath();
  if (!existsSync(bin)) return { skip: `test FUSE file system not built (${bin}; needs libfuse3-dev)` };
  if (!existsSync('/dev/fuse')) return { skip: 'no /dev/fuse on this machine' };
  mkdirSync(mount, { recursive: true });
  const args = [source, mount, '--log', log, '--delay-ms', String(delayMs), '--dir-delay-ms', String(dirDelayMs)];
  if (serial) args.push('--serial');
  for (const glob of remote) args.push('--remote', glob);
  const child = spawn(bin, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let ended = false;
  exited.then(() => { ended = true; });
  const kill = () => { try { child.kill('SIGKILL'); } catch { /* gone */ } };
  process.on('exit', kill);
  try {
    await waitFor(() => ended || onFuse(mount), { timeout: 10000, what: 'the FUSE mount' });
  } catch {
    kill();
    return { skip: `FUSE mount impossible on this machine: timed out; ${stderr.trim()}` };
  }
  if (ended) return { skip: `FUSE mount impossible on this machine: ${stderr.trim()}` };

  const lines = () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
  return {
    mount,
    log,
    lines,
    opened: () => lines().filter((l) => l.startsWith('open ')).map((l) => l.slice(5)),
    read: () => lines().filter((l) => l.startsWith('read ')).map((l) => l.split(' ')[1]),
    dirsOpened: () => lines().filter((l) => l.startsWith('opendir ')).map((l) => l.slice(8)),
    async stop() {
      // Detached lazily first: a program may still hold a file or folder of the mount, or the
      // helper may be inside a slow call, and either would leave a dead mount in the way of
      // removing its folder.
      spawnSync('fusermount3', ['-u', '-z', mount], { stdio: 'ignore' });
      if (!ended) child.kill('SIGTERM');
      await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
      if (!ended) kill();
      process.off('exit', kill);
    },
  };
}
