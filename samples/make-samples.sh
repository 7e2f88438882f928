#!/usr/bin/env bash
# Draws the small sample folder that the run command opens when given no path: a few pictures
# of different kinds (PNG, JPEG, transparency, pixel art, a tall one) and a sub-folder, so the
# list, the folder entries and the zoom all have something to show.
# Needs ImageMagick. Run: bash samples/make-samples.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$here/more"
png() { convert "$@"; }
strip=(-strip -define png:exclude-chunks=date,time)

# aurora.png: green and violet curtains over a night sky and a dark horizon.
convert -size 960x600 gradient:'#04101f-#0d2b3e' "$tmp/sky.png"
convert -size 960x600 xc:none \
  -fill '#35f2a0' -draw "ellipse 300,250 260,60 0,360" \
  -fill '#2ad1c8' -draw "ellipse 620,210 240,45 0,360" \
  -fill '#9a6bff' -draw "ellipse 760,140 170,35 0,360" \
  -blur 0x38 -background none -wave 26x420 -crop 960x600+0+26 +repage "$tmp/glow.png"
convert "$tmp/sky.png" "$tmp/glow.png" -compose screen -composite \
  -fill '#03070d' -draw "polygon 0,600 0,500 140,470 260,505 400,455 560,500 700,460 860,490 960,470 960,600" \
  -colors 96 "${strip[@]}" "PNG8:$here/aurora.png"

# harbour.jpg: a sunset over water, as a photo-like JPEG.
convert -size 800x330 gradient:'#ff9a4d-#6b2d6e' -flip "$tmp/dusk.png"
convert -size 800x200 gradient:'#2b1d40-#0e0f24' "$tmp/sea.png"
convert "$tmp/dusk.png" "$tmp/sea.png" -append \
  -fill '#ffd27a' -draw "circle 520,300 520,262" \
  -fill '#ffb86b80' -draw "rectangle 470,338 570,344" -draw "rectangle 488,356 552,360" -draw "rectangle 505,374 535,377" \
  -fill '#120c1c' -draw "polygon 0,330 0,300 90,290 170,312 250,330" \
  -attenuate 0.6 +noise Gaussian -quality 82 -strip "$here/harbour.jpg"

# pixel-heart.png: 16 × 16 pixel art with a transparent background, for zooming in.
convert -size 16x16 xc:none -fill '#e8355a' \
  -draw "rectangle 2,3 6,8" -draw "rectangle 9,3 13,8" -draw "rectangle 1,4 14,8" \
  -draw "polygon 1,8 14,8 7.5,14" -fill '#ff8aa0' -draw "rectangle 3,4 4,5" \
  "${strip[@]}" "PNG32:$here/pixel-heart.png"

# more/dunes.jpg and more/lighthouse.png: the sub-folder's pictures.
convert -size 720x480 gradient:'#f6d9a0-#e39a4c' \
  -fill '#c9773a' -draw "ellipse 200,520 380,170 180,360" \
  -fill '#a95e2c' -draw "ellipse 600,560 330,190 180,360" \
  -quality 84 -strip "$here/more/dunes.jpg"
convert -size 360x640 gradient:'#9fd0ff-#e8f4ff' \
  -fill '#2c3e50' -draw "rectangle 0,560 360,640" \
  -fill '#f2f2f2' -draw "polygon 150,560 210,560 198,260 162,260" \
  -fill '#d9383a' -draw "rectangle 158,330 202,360" -draw "rectangle 155,430 205,460" \
  -fill '#ffe066' -draw "rectangle 165,232 195,260" \
  -fill '#2c3e50' -draw "polygon 158,232 202,232 180,205" \
  -colors 64 "${strip[@]}" "PNG8:$here/more/lighthouse.png"
