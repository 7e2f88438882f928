#!/usr/bin/env bash
# Past the fitted view, against eog and nsxiv in the same run, under one Xvfb with openbox
# maximising every window:
#   (k) the 1:1 key to the centre shown sharp: a 24-megapixel JPEG whose middle is a one-pixel
#       checkerboard (grey at fit, sharp only with the file's own pixels one to one)
#   (m) PSS of the viewer's whole process tree 2 s after that
#   (p) exec to the pixels of a 20000 x 6400 (128-megapixel) panorama
#   (q) PSS of the whole tree 3 s after the panorama shows
# Each figure is the median and min-max of RUNS runs, interleaved across viewers.
#
# Usage: bash bench/peers/zoom.sh
#   RUNS=5  VIEWERS="pellory eog nsxiv"  PELLORY_BIN=path  BENCH_WORK=/tmp/pellory-bench-zoom
#   PELLORY_BASELINE_BIN=path: another build of ours (say, main's) as the viewer "baseline"
#   SKIP_PANO=1: only (k) and (m)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/peers
runs=${RUNS:-5}
ours=${PELLORY_BIN:-${PELLORY_BUILD_DIR:-$root/build}/host/src/shell/PelloryImageViewer}
work=${BENCH_WORK:-/tmp/pellory-bench-zoom}
timeout_ms=60000
"$root/scripts/install-missing.sh" --if-available xvfb openbox dbus imagemagick gcc libx11-dev \
  libxtst-dev procps libjpeg-turbo-progs eog nsxiv >/dev/null
read -r -a viewers <<<"${VIEWERS:-pellory eog nsxiv}"
mkdir -p "$work"
# shellcheck source=bench/peers/lib.sh
. "$here/lib.sh"
build_pixwait

# --- images ---------------------------------------------------------------------------------
img=$work/img
grey=808080 colour_a=E02896
if [ ! -f "$img/.complete-1" ]; then
  echo "generating images in $img ..."
  rm -rf "$img"
  mkdir -p "$img/photo" "$img/pano"
  # Noise like a photograph (about 10 MB at quality 90); a 2400 x 1600 checkerboard of single
  # pixels in the middle, which every viewer shows mid-grey when it fits the photo.
  convert -size 1500x1000 xc:gray50 -type TrueColor -seed 1 -attenuate 1.0 +noise Random \
    -resize '6000x4000!' -attenuate 0.4 +noise Gaussian \
    \( -size 2400x1600 pattern:gray50 \) -gravity center -composite \
    -type TrueColor -quality 90 -sampling-factor 2x2 "$img/photo/photo.jpg"
  node -e "import('$root/tests/e2e/lib/big-picture.mjs').then((m) => m.bigJpeg(process.argv[1], 20000, 6400, { centre: '#$colour_a' }))" \
    "$img/pano/panorama.jpg"
  touch "$img/.complete-1"
fi

# --- display, window manager, session bus ----------------------------------------------------
start_session 131

# --- viewers ---------------------------------------------------------------------------------
declare -A program=([pellory]=$ours [baseline]=${PELLORY_BASELINE_BIN:-} [eog]=eog [nsxiv]=nsxiv)
declare -A one_to_one=([pellory]=1 [baseline]=1 [eog]=1 [nsxiv]=equal)
rm -rf "${work:?}/home"
: >"$raw"

zoom_run() { # viewer
  local v=$1 out=$work/launch.out pid ms
  # shellcheck disable=SC2046
  "$pixwait" exec "$grey" "$timeout_ms" -- env $(home_env "$v") ${program[$v]} "$img/photo/photo.jpg" \
    >"$out" 2>>"$work/viewers.err" || true
  pid=$(field pid "$out")
  if [ -n "$(field pixels "$out")" ]; then
    sleep 2
    "$pixwait" sharp "${one_to_one[$v]}" "$timeout_ms" >"$out" 2>/dev/null || true
    ms=$(field pixels "$out")
    record "$v" k "${ms:-timeout}"
    sleep 2
    record "$v" m "$(pss_mib "$pid")"
  else
    record "$v" k timeout
  fi
  [ -z "$pid" ] || stop_tree "$pid"
  sleep 0.3
}
pano_run() { # viewer
  local v=$1 out=$work/launch.out pid ms
  # shellcheck disable=SC2046
  "$pixwait" exec "$colour_a" "$timeout_ms" -- env $(home_env "$v") ${program[$v]} "$img/pano/panorama.jpg" \
    >"$out" 2>>"$work/viewers.err" || true
  pid=$(field pid "$out")
  ms=$(field pixels "$out")
  record "$v" p "${ms:-timeout}"
  if [ -n "$ms" ]; then
    sleep 3
    record "$v" q "$(pss_mib "$pid")"
  fi
  [ -z "$pid" ] || stop_tree "$pid"
  sleep 0.3
}

echo "viewers: ${viewers[*]}; $runs runs; display $DISPLAY"
for v in "${viewers[@]}"; do zoom_run "$v"; done # warm-up: files into the page cache
: >"$raw"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for r in $(seq "$runs"); do
  for v in "${viewers[@]}"; do
    zoom_run "$v"
    [ -n "${SKIP_PANO:-}" ] || pano_run "$v"
  done
  echo "run $r of $runs done"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cell() { # viewer figure -> "median (min–max)" [timeouts]
  local s
  read -r -a s <<<"$(stats "$1" "$2")"
  if ((${#s[@]} == 0)); then printf 'n/a'; return; fi
  if [ "${s[3]}" = 0 ]; then printf 'timeout'; return; fi
  printf '%g (%g–%g)' "${s[0]}" "${s[1]}" "${s[2]}"
  ((s[4] == 0)) || printf ' +%d timeouts' "${s[4]}"
}
echo
echo "| Viewer | (k) key 1:1 → centre sharp, ms | (m) PSS after 1:1, MiB | (p) 128 MP panorama exec → pixels, ms | (q) PSS with the panorama, MiB |"
echo "|---|---|---|---|---|"
for v in "${viewers[@]}"; do
  echo "| $v | $(cell "$v" k) | $(cell "$v" m) | $(cell "$v" p) | $(cell "$v" q) |"
done
echo
echo "Medians (min–max) of $runs runs; load average before $load_before, after $load_after."
echo "Keys to 1:1: 1 (ours, eog), = (nsxiv). Sharp: every pixel of an 8×8 patch at the window's centre differs from its right neighbour by ≥ 96 in green."
