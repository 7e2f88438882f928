// The information panel's texts from what the host read: camera values as photographers write
// them, dates the camera never set left out, and only known facts given a row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  formatExposure, formatAperture, formatFocalLength, formatCamera, parseExifDate, factRows,
} from '../../src/image-facts.js';

test('exposure, aperture and focal length read as on a camera', () => {
  const cases = [
    [formatExposure, [1, 250], '1/250 s'],
    [formatExposure, [10, 2500], '1/250 s'], // not reduced by the camera
    [formatExposure, [1, 3], '1/3 s'],
    [formatExposure, [10, 32], '1/3.2 s'],
    [formatExposure, [1, 1], '1 s'],
    [formatExposure, [13, 10], '1.3 s'],
    [formatExposure, [30, 1], '30 s'],
    [formatExposure, [0, 1], null],
    [formatExposure, [1, 0], null],
    [formatExposure, null, null],
    [formatAperture, [28, 10], 'f/2.8'],
    [formatAperture, [8, 1], 'f/8'],
    [formatAperture, [0, 1], null],
    [formatFocalLength, [50, 1], '50 mm'],
    [formatFocalLength, [2350, 100], '23.5 mm'],
    [formatFocalLength, [5, 0], null],
  ];
  for (const [fn, value, want] of cases) assert.equal(fn(value), want, `${fn.name}(${JSON.stringify(value)})`);
});

test('the camera is named once: the model alone when it names the maker', () => {
  const cases = [
    ['Canon', 'Canon EOS R5', 'Canon EOS R5'],
    ['NIKON CORPORATION', 'NIKON Z 6', 'NIKON Z 6'],
    ['FUJIFILM', 'X-T4', 'FUJIFILM X-T4'],
    ['Apple', 'iPhone 13', 'Apple iPhone 13'],
    [null, 'X100V', 'X100V'],
    ['Sony', null, 'Sony'],
    [null, null, null],
  ];
  for (const [make, model, want] of cases) assert.equal(formatCamera(make, model), want, `${make} / ${model}`);
});

test('capture dates: the camera clock as local time; an unset clock has no date', () => {
  const d = parseExifDate('2024:05:01 10:20:30');
  assert.deepEqual([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds()], [2024, 4, 1, 10, 20, 30]);
  for (const bad of ['0000:00:00 00:00:00', '    :  :     :  :  ', '2024:02:30 10:00:00', '2024:13:01 10:00:00', '', null, 'yesterday']) {
    assert.equal(parseExifDate(bad), null, String(bad));
  }
});

test('rows: a camera photo has every fact in order; a plain file only its own', () => {
  const info = {
    bytes: 5242880, modified: Date.UTC(2024, 4, 2, 8, 0, 0), width: 6000, height: 4000,
    exif: {
      make: 'Canon', model: 'Canon EOS R5', lens: 'RF24-70mm F2.8 L IS USM', taken: '2024:05:01 10:20:30',
      exposure: [1, 250], fNumber: [28, 10], focalLength: [50, 1], iso: 400, width: 8192, height: 5464,
    },
  };
  const options = { locale: 'en', formatSize: (n) => `${n} B` };
  const rows = factRows(info, null, options);
  assert.deepEqual(rows.map((r) => r.key), [
    'info.pixels', 'info.fileSize', 'info.modified', 'info.camera', 'info.lens', 'info.exposure',
    'info.aperture', 'info.iso', 'info.focalLength', 'info.taken',
  ]);
  const value = (key) => rows.find((r) => r.key === key).value;
  assert.equal(value('info.pixels'), '6000 × 4000');
  assert.equal(value('info.fileSize'), '5242880 B');
  assert.equal(value('info.exposure'), '1/250 s');
  assert.equal(value('info.iso'), '400');
  assert.match(value('info.taken'), /2024/);
  // What the page shows wins over the header (a turned photo, say).
  assert.equal(factRows(info, { w: 4000, h: 6000 }, options)[0].value, '4000 × 6000');

  const plain = factRows({ bytes: 12, modified: 0, width: null, height: null, exif: null }, { w: 3, h: 2 }, options);
  assert.deepEqual(plain, [{ key: 'info.pixels', value: '3 × 2' }, { key: 'info.fileSize', value: '12 B' }]);
  assert.deepEqual(factRows(null, null, options), []);
});
