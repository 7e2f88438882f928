#!/usr/bin/env bash
# Draws the application icon (a picture card with a sun over two hills on a blue tile) and
# derives the icon set and the About dialog's 128 × 128 icon from it.
# Needs ImageMagick and png2icns (Debian: imagemagick, icnsutils). Run: bash host/icons/make-icons.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Drawn once at 1024 px and scaled down, so the small sizes stay smooth.
convert -size 1024x1024 gradient:'#5b93ff-#6845e8' "$tmp/grad.png"
convert -size 1024x1024 xc:none -fill white -draw "roundrectangle 56,56 967,967 210,210" "$tmp/mask.png"
convert "$tmp/grad.png" "$tmp/mask.png" -alpha off -compose CopyOpacity -composite "$tmp/tile.png"

convert "$tmp/tile.png" \
  -fill '#1a1f4a55' -draw "roundrectangle 212,292 828,788 60,60" \
  -fill '#f6f8fd' -draw "roundrectangle 196,264 828,764 60,60" \
  -fill '#bcd3ff' -draw "rectangle 252,320 772,700" \
  -fill '#ffc23d' -draw "circle 648,430 648,488" \
  -fill '#7a9cf5' -draw "polygon 252,700 252,600 430,470 600,640 640,610 772,700" \
  -fill '#3555c9' -draw "polygon 252,700 470,520 660,700" \
  -fill '#4f6fe0' -draw "polygon 540,700 650,590 772,680 772,700" \
  "$tmp/icon-1024.png"

size() { convert "$tmp/icon-1024.png" -filter Lanczos -resize "$1x$1" -strip "PNG32:$2"; }
size 32 "$here/32x32.png"
size 128 "$here/128x128.png"
size 256 "$here/128x128@2x.png"
size 128 "$root/src/app-icon.png"
for s in 16 24 48 64 256; do size "$s" "$tmp/ico-$s.png"; done
convert "$tmp/ico-16.png" "$tmp/ico-24.png" "$here/32x32.png" "$tmp/ico-48.png" "$tmp/ico-64.png" \
  "$here/128x128.png" "$tmp/ico-256.png" "$here/icon.ico"
size 512 "$tmp/icns-512.png"
size 16 "$tmp/icns-16.png"
png2icns "$here/icon.icns" "$tmp/icns-16.png" "$here/32x32.png" "$here/128x128.png" \
  "$here/128x128@2x.png" "$tmp/icns-512.png" >/dev/null
