// A camera's EXIF block put into a JPEG made elsewhere (ImageMagick writes none): make, model,
// lens, exposure, aperture, ISO, focal length and capture date, in big-endian order as many
// cameras write it. Only what the tests read; no thumbnail, no maker notes.

const ASCII = 2;
const SHORT = 3;
const LONG = 4;
const RATIONAL = 5;

function value(type, v) {
  if (type === ASCII) return Buffer.from(`${v}\0`, 'latin1');
  if (type === SHORT) {
    const b = Buffer.alloc(2);
    b.writeUInt16BE(v);
    return b;
  }
  if (type === LONG) {
    const b = Buffer.alloc(4);
    b.writeUInt32BE(v);
    return b;
  }
  const b = Buffer.alloc(8);
  b.writeUInt32BE(v[0]);
  b.writeUInt32BE(v[1], 4);
  return b;
}

const count = (type, v) => (type === ASCII ? Buffer.byteLength(`${v}\0`, 'latin1') : 1);

// A TIFF structure: IFD0 (make, model, the Exif pointer), the Exif IFD, then the long values.
function tiff(facts) {
  const ifd0 = [
    [0x010f, ASCII, facts.make],
    [0x0110, ASCII, facts.model],
  ];
  const exif = [
    [0x829a, RATIONAL, facts.exposure],
    [0x829d, RATIONAL, facts.fNumber],
    [0x8827, SHORT, facts.iso],
    [0x9003, ASCII, facts.taken],
    [0x920a, RATIONAL, facts.focalLength],
    [0xa434, ASCII, facts.lens],
  ];
  const ifd0At = 8;
  const exifAt = ifd0At + 2 + 12 * (ifd0.length + 1) + 4;
  const dataAt = exifAt + 2 + 12 * exif.length + 4;
  const parts = [];
  let data = Buffer.alloc(0);
  const header = Buffer.from([0x4d, 0x4d, 0, 42, 0, 0, 0, ifd0At]);
  parts.push(header);
  const directory = (entries, extra) => {
    const n = entries.length + (extra ? 1 : 0);
    const d = Buffer.alloc(2 + 12 * n + 4);
    d.writeUInt16BE(n);
    let at = 2;
    for (const [tag, type, v] of entries) {
      const bytes = value(type, v);
      d.writeUInt16BE(tag, at);
      d.writeUInt16BE(type, at + 2);
      d.writeUInt32BE(count(type, v), at + 4);
      if (bytes.length <= 4) bytes.copy(d, at + 8);
      else {
        d.writeUInt32BE(dataAt + data.length, at + 8);
        data = Buffer.concat([data, bytes]);
      }
      at += 12;
    }
    if (extra) {
      d.writeUInt16BE(0x8769, at);
      d.writeUInt16BE(LONG, at + 2);
      d.writeUInt32BE(1, at + 4);
      d.writeUInt32BE(extra, at + 8);
    }
    return d;
  };
  parts.push(directory(ifd0, exifAt));
  parts.push(directory(exif, 0));
  return Buffer.concat([...parts, data]);
}

/** `jpeg` (a Buffer) with an APP1 "Exif" segment holding `facts` right after its start marker. */
export function withCameraFacts(jpeg, facts) {
  if (jpeg[0] !== 0xff || jpeg[1] !== 0xd8) throw new Error('not a JPEG');
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff(facts)]);
  const head = Buffer.from([0xff, 0xe1, 0, 0]);
  head.writeUInt16BE(body.length + 2, 2);
  return Buffer.concat([jpeg.subarray(0, 2), head, body, jpeg.subarray(2)]);
}
