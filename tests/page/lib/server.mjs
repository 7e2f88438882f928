// A tiny static server on 127.0.0.1 (random port) for the page tests: the page's own files from
// src/, and local files from registered fixture roots under /__file/<encoded absolute path>,
// the form the fake host's convertFileSrc produces.
//
// Renditions: a request with `?w=&h=` for a file X is answered like the host's rendition when a
// fixture X.rendition lies beside it: those bytes, with X-Image-Width/Height giving X's own size
// (read from its PNG header). Without such a file the query is ignored and X is served as it is,
// with no size headers, like a host that has no renditions.
//
// Tiles: a request with `?tile=&level=` for X is answered with the fixture X.tile (every tile the
// same picture, the page sizes it) and X's size headers; without that file, 404, like a host that
// cuts no tiles of this kind.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { resolve, join, extname, sep } from 'node:path';

// PELLORY_PAGE_SRC points the tests at another copy of the page (e.g. to check that a test fails).
export const SRC_DIR = process.env.PELLORY_PAGE_SRC || fileURLToPath(new URL('../../../src/', import.meta.url));

// The page's policy as the host sends it, with this server's origin standing in for the
// page scheme: it keeps the tests honest about inline scripts and network images.
export const CSP =
  "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; script-src 'self'";

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.jfif': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.avif': 'image/avif',
  '.bmp': 'image/bmp',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
};

export const FILE_PREFIX = '/__file/';

// Width and height from a PNG's header, or null.
function pngSize(bytes) {
  if (bytes.length < 24 || bytes.toString('latin1', 12, 16) !== 'IHDR') return null;
  return { w: bytes.readUInt32BE(16), h: bytes.readUInt32BE(20) };
}

/** The URL path under which the server serves an absolute local path (same encoding as the host). */
export function filePathUrl(path) {
  return FILE_PREFIX + encodeURIComponent(path);
}

/** Starts the server; resolves to { origin, port, allow(root), close() }. */
export async function startServer({ srcDir = SRC_DIR } = {}) {
  const roots = new Set();
  const within = (root, full) => full === root || full.startsWith(root.endsWith(sep) ? root : root + sep);

  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let file = null;
    if (url.pathname.startsWith(FILE_PREFIX)) {
      let path;
      try {
        path = resolve(decodeURIComponent(url.pathname.slice(FILE_PREFIX.length)));
      } catch {
        path = null;
      }
      if (path && [...roots].some((root) => within(root, path))) file = path;
    } else {
      const rel = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
      if (!rel.split('/').includes('..')) file = join(srcDir, rel);
    }
    const headers = { 'Cache-Control': 'no-store', 'Content-Security-Policy': CSP };
    // Chromium asks for a favicon on its own; a 404 would show up as a console error in every test.
    if (url.pathname === '/favicon.ico') {
      res.writeHead(204, headers);
      res.end();
      return;
    }
    if (file) {
      try {
        let body = await readFile(file);
        const type = TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream';
        if (url.pathname.startsWith(FILE_PREFIX) && url.searchParams.has('tile')) {
          const tile = await readFile(`${file}.tile`);
          const natural = pngSize(body);
          body = tile;
          headers['X-Image-Width'] = String(natural.w);
          headers['X-Image-Height'] = String(natural.h);
        } else if (url.pathname.startsWith(FILE_PREFIX) && url.searchParams.has('w') && url.searchParams.has('h')) {
          const rendition = await readFile(`${file}.rendition`).catch(() => null);
          const natural = rendition && pngSize(body);
          if (natural) {
            body = rendition;
            headers['X-Image-Width'] = String(natural.w);
            headers['X-Image-Height'] = String(natural.h);
          }
        }
        res.writeHead(200, { ...headers, 'Content-Type': type, 'Content-Length': body.length });
        res.end(req.method === 'HEAD' ? undefined : body);
        return;
      } catch {
        // falls through to 404
      }
    }
    res.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
    res.end('not found');
  });

  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', ok);
  });
  const { port } = server.address();
  server.unref();
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    /** Lets the server hand out files under `root` (an absolute folder). */
    allow(root) {
      roots.add(resolve(root));
    },
    close: () =>
      new Promise((ok) => {
        server.closeAllConnections?.();
        server.close(() => ok());
      }),
  };
}
