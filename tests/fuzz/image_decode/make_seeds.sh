#!/usr/bin/env bash
# Makes the committed seeds of the image_decode fuzzer: one small real image (12x9, three colours)
# of every kind the host decodes, in the variants that take different roads through the decoders
# (progressive and CMYK JPEG, an EXIF turn, an EXIF thumbnail, palette, grey, 16-bit, transparent, interlaced and cut
# PNG, animated GIF and WebP, lossless WebP). Needs ImageMagick with WebP and AVIF; run it again only to change
# the seeds, then commit them.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)/seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -size 12x9 xc:red -fill lime -draw "rectangle 6,0 11,4" -fill blue -draw "rectangle 0,5 5,8" q.ppm
convert q.ppm -alpha set -channel A -fx "i<6?0.5:1" +channel png32:alpha.png
convert q.ppm -negate q2.ppm
mkdir -p "$out"
rm -f "$out"/*
convert q.ppm -quality 80 "$out/baseline.jpg"
convert q.ppm -quality 80 -interlace JPEG "$out/progressive.jpg"
convert q.ppm -quality 80 -colorspace CMYK "$out/cmyk.jpg"
convert q.ppm -quality 80 -colorspace Gray "$out/grey.jpg"
# JPEGs with an APP1 "Exif" segment right after the start marker, orientation 6 (a quarter
# turn): the baseline one, and a CMYK one stored on its side (9x12), which TurboJPEG declines and
# GdkPixbuf's loader decodes and turns.
convert q.ppm -rotate 90 -quality 80 -colorspace CMYK upright-cmyk.jpg
turn() {
  python3 - "$1" "$2" <<'PY'
import sys
jpeg = open(sys.argv[1], 'rb').read()
tiff = b'MM\x00\x2a\x00\x00\x00\x08' + b'\x00\x01' + b'\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00' + b'\x00\x00\x00\x00'
app1 = b'Exif\x00\x00' + tiff
open(sys.argv[2], 'wb').write(jpeg[:2] + b'\xff\xe1' + (len(app1) + 2).to_bytes(2, 'big') + app1 + jpeg[2:])
PY
}
turn "$out/baseline.jpg" "$out/turned.jpg"
turn upright-cmyk.jpg "$out/turned-cmyk.jpg"
# A camera's JPEG: an 8x6 copy of itself in IFD1 of its EXIF block, which the list's thumbnails
# are made from.
convert q.ppm -resize '8x6!' -quality 80 thumb.jpg
embed_thumbnail() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
jpeg, thumb = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
ifd1 = 8 + 2 + 4
at = ifd1 + 2 + 3 * 12 + 4
entry = lambda tag, typ, value: tag.to_bytes(2, 'little') + typ.to_bytes(2, 'little') + (1).to_bytes(4, 'little') + value.to_bytes(4, 'little')
tiff = b'II\x2a\x00' + (8).to_bytes(4, 'little') + b'\x00\x00' + ifd1.to_bytes(4, 'little')
tiff += (3).to_bytes(2, 'little') + entry(0x0103, 3, 6) + entry(0x0201, 4, at) + entry(0x0202, 4, len(thumb)) + b'\x00' * 4
app1 = b'Exif\x00\x00' + tiff + thumb
open(sys.argv[3], 'wb').write(jpeg[:2] + b'\xff\xe1' + (len(app1) + 2).to_bytes(2, 'big') + app1 + jpeg[2:])
PY
}
embed_thumbnail "$out/baseline.jpg" thumb.jpg "$out/camera.jpg"
convert q.ppm png24:"$out/rgb.png"
cp alpha.png "$out/rgba.png"
convert q.ppm -colors 4 png8:"$out/palette.png"
convert q.ppm -colorspace Gray png:"$out/grey.png"
convert q.ppm -depth 16 png48:"$out/deep.png"
# The PNG kinds the row-by-row decoder reads itself, one it leaves to GdkPixbuf (interlaced), and
# one cut in its pixel data.
convert q.ppm -interlace PNG png24:"$out/interlaced.png"
convert alpha.png -colors 4 png8:"$out/palette-clear.png"
convert alpha.png -colorspace Gray -depth 16 png:"$out/grey-alpha-deep.png"
convert q.ppm -monochrome png:"$out/grey1.png"
head -c $(($(stat -c%s "$out/rgb.png") * 3 / 4)) "$out/rgb.png" >"$out/cut.png"
convert q.ppm "$out/still.gif"
convert -delay 10 q.ppm q2.ppm -loop 0 "$out/animated.gif"
convert q.ppm -quality 50 "$out/lossy.webp"
convert alpha.png -define webp:lossless=true "$out/lossless.webp"
convert -delay 10 q.ppm q2.ppm -loop 0 "$out/animated.webp"
convert q.ppm "$out/still.avif"
convert q.ppm bmp3:"$out/rgb.bmp"
convert q.ppm "$out/icon.ico"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="12" height="9"><rect width="6" height="5" fill="red"/></svg>\n' >"$out/drawing.svg"
