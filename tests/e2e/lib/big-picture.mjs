// Pictures larger than ImageMagick's policy lets it make (its sides stop at 16,000 pixels): rows
// streamed to libjpeg's cjpeg, so neither side holds the picture whole.
import { spawn } from 'node:child_process';
import { once } from 'node:events';

// A JPEG of `width` x `height` at `path`: soft horizontal bands with a gradient across, which
// compresses well (a 20000 x 6400 one is a few megabytes) yet differs from place to place.
// `centre` ('#rrggbb') fills the middle fifth of each side with one colour.
export async function bigJpeg(path, width, height, { quality = 85, centre = null } = {}) {
  const child = spawn('cjpeg', ['-quality', String(quality), '-outfile', path], {
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const done = once(child, 'exit');
  child.stdin.write(`P6\n${width} ${height}\n255\n`);
  const BAND = 64;
  const block = Buffer.alloc(width * 3 * BAND);
  const fill = centre ? [1, 3, 5].map((i) => Number.parseInt(centre.slice(i, i + 2), 16)) : null;
  const inside = (v, side) => v >= (2 * side) / 5 && v < (3 * side) / 5;
  for (let y = 0; y < height; y += BAND) {
    const rows = Math.min(BAND, height - y);
    const band = Math.floor(y / 400);
    for (let x = 0; x < width; x++) {
      const o = x * 3;
      if (fill && inside(x, width) && inside(y, height)) {
        block[o] = fill[0];
        block[o + 1] = fill[1];
        block[o + 2] = fill[2];
        continue;
      }
      block[o] = (x * 255) / width;
      block[o + 1] = (band * 37) & 0xff;
      block[o + 2] = 255 - ((x >> 6) & 0x7f);
    }
    for (let r = 1; r < rows; r++) block.copy(block, r * width * 3, 0, width * 3);
    if (!child.stdin.write(block.subarray(0, rows * width * 3))) await once(child.stdin, 'drain');
  }
  child.stdin.end();
  const [code] = await done;
  if (code !== 0) throw new Error(`cjpeg failed (${code}): ${stderr}`);
}
