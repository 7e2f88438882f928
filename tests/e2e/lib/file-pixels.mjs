// A JPEG as libjpeg decodes it whole (djpeg), held against a patch captured from the screen: the
// check that 1:1 shows the file's own pixels, one image pixel on one device pixel.
import { execFileSync } from 'node:child_process';

// The pixels of `shot` (a capture of the session) that differ from the file's at image pixels
// (ix, iy) onwards: { wrong, first } with the first difference described.
export function differencesFromFile(jpegPath, shot, ix, iy) {
  const ppm = execFileSync('djpeg', ['-ppm', jpegPath], { maxBuffer: 256 << 20 });
  const header = ppm.subarray(0, 20).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error(`djpeg gave no PPM for ${jpegPath}`);
  const width = Number(header[1]);
  const body = ppm.subarray(header[0].length);
  let wrong = 0;
  let first = null;
  for (let y = 0; y < shot.height; y++) {
    for (let x = 0; x < shot.width; x++) {
      const i = ((iy + y) * width + ix + x) * 3;
      const want = '#' + [body[i], body[i + 1], body[i + 2]].map((v) => v.toString(16).padStart(2, '0')).join('');
      const got = shot.at(x, y);
      if (got !== want) {
        wrong++;
        first ??= `(${ix + x}, ${iy + y}): ${got} on screen, ${want} in the file`;
      }
    }
  }
  return { wrong, first };
}
