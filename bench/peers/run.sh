#!/usr/bin/env bash
# Pellory Image Viewer against the image viewers people use (eog, ristretto, nsxiv, qimgv), all
# in the same run, under one Xvfb with openbox maximising every window:
#   (a) exec to the correct pixels of a 24-megapixel JPEG on screen
#   (b) the same when the image lies in a folder of 10,000 images
#   (h) the same when the image lies in a folder of 100,000 images
#   (c) a key press to the next image's pixels, in a folder of three 24-megapixel JPEGs
#   (k) the same with the key pressed the moment the first image's pixels show
#   (d) PSS of all the viewer's processes 2 s after the image shows (a's launch)
#   (e) exec to the correct pixels of a 12-megapixel PNG on screen
#   (f) PSS 5 s after opening the first of the 25 wallpapers of Debian's gnome-backgrounds
#   (g) PSS after 50 more steps through those wallpapers (twice round, one key every 0.4 s)
# Each figure is the median and min-max of RUNS runs, with each peer's median as a ratio to
# ours. Runs are interleaved (run 1 of every viewer, then run 2, ...) so that load from other
# work on the machine falls on all viewers alike. Afterwards, from timestamps of a few traced
# launches, what our start-up spends its time on.
#
# Usage: bash bench/peers/run.sh
#   RUNS=7                      runs per figure
#   BREAKDOWN_RUNS=3            traced launches of ours for the start-up breakdown
#   VIEWERS="pellory eog ..."   which viewers (default: ours and every peer found)
#   TESTS="a b c d h e f g k"   which figures (a and d come from the same launch, f and g too)
#   WALL_RUNS=2                 runs of the wallpaper walk (f, g)
#   SETTLE=2                    seconds from the image showing to the key of (c) and the PSS read
#   PELLORY_BIN=path            our executable, e.g. a build of an older commit
#   PELLORY_BUILD_DIR=build     where our program was built (host/src/shell/PelloryImageViewer)
#   PELLORY_BASELINE_BIN=path   another build of ours (say, main's) as the viewer "baseline"
#   PELLORY_CANDIDATE_BIN=path  a third build of ours (say, one change of several) as "candidate"
#   BENCH_WORK=/tmp/pellory-bench-peers   generated images, homes and logs
#   OUT=name.md                 the table's file in bench/results (default peers-DATE.md, or
#                               peers-DATE-2.md ... when that exists)
# Installs the peers and tools it needs from Debian (as root, or with sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/bench/peers
runs=${RUNS:-7}
breakdown_runs=${BREAKDOWN_RUNS:-3}
build=${PELLORY_BUILD_DIR:-$root/build}
ours=${PELLORY_BIN:-$build/host/src/shell/PelloryImageViewer}
work=${BENCH_WORK:-/tmp/pellory-bench-peers}
results=$root/bench/results
timeout_ms=60000
settle=${SETTLE:-2} # seconds from the image showing to the PSS read and to the key press
notes=()

# --- packages -------------------------------------------------------------------------------
tools=(xvfb openbox dbus imagemagick gcc libc6-dev libx11-dev libxtst-dev strace procps)
peers=(eog feh ristretto nsxiv qimgv)
# ristretto asks for a thumbnailing service and, without one, covers the image with a dialog
# saying so; Xfce installs tumbler beside it.
helpers=(tumbler gnome-backgrounds)
installed() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed'; }
skipped=$("$root/scripts/install-missing.sh" --if-available "${tools[@]}" "${peers[@]}" "${helpers[@]}")
for p in $skipped; do notes+=("$p is not in this system's package archive: skipped"); done

available=()
[ -x "$ours" ] && available+=(pellory) || notes+=("Pellory Image Viewer not built at $ours: left out")
[ -z "${PELLORY_BASELINE_BIN:-}" ] || available+=(baseline)
[ -z "${PELLORY_CANDIDATE_BIN:-}" ] || available+=(candidate)
for p in "${peers[@]}"; do installed "$p" && available+=("$p"); done
read -r -a viewers <<<"${VIEWERS:-${available[*]}}"

mkdir -p "$work" "$results"
# shellcheck source=bench/peers/lib.sh
. "$here/lib.sh"
build_pixwait

# --- images ---------------------------------------------------------------------------------
# Noise so that decoding costs what a photograph costs (about 10 MB at quality 90), and a
# solid block at the centre whose colour tells which image is on screen.
colour_a=E02896 colour_b=28C85A colour_c=3C6EE6
convert=$(command -v convert-im6.q16 || command -v convert)
img=$work/img
make_photo() { # out colour seed
  "$convert" -size 1500x1000 xc:gray50 -type TrueColor -seed "$3" -attenuate 1.0 +noise Random \
    -resize '6000x4000!' -attenuate 0.4 +noise Gaussian -fill "#$2" \
    -draw 'rectangle 2000,1333 3999,2666' -type TrueColor -quality 90 -sampling-factor 2x2 "$1"
}
if [ ! -f "$img/.complete-1" ]; then
  echo "generating images in $img ..."
  rm -rf "$img"
  mkdir -p "$img/single" "$img/three" "$img/many"
  make_photo "$img/three/1.jpg" "$colour_a" 1
  make_photo "$img/three/2.jpg" "$colour_b" 2
  make_photo "$img/three/3.jpg" "$colour_c" 3
  cp "$img/three/1.jpg" "$img/single/photo.jpg"
  "$convert" -size 160x120 gradient:navy-orange -quality 85 "$img/small.jpg"
  mapfile -t names < <(seq -f "$img/many/img_%05g.jpg" 1 10000)
  tee "${names[@]}" <"$img/small.jpg" >/dev/null
  cp "$img/three/1.jpg" "$img/many/img_05000.jpg"
  touch "$img/.complete-1"
fi
tests=" ${TESTS:-a b c d h e f g k} "
wall_runs=${WALL_RUNS:-2}
walls=/usr/share/backgrounds/gnome
if [[ $tests == *" e "* ]] && [ ! -f "$img/.complete-png" ]; then
  # 12 megapixels of smooth noise: a lossless photo-like PNG of about 20 MB.
  mkdir -p "$img/png"
  "$convert" -size 1060x708 xc:gray50 -seed 4 -attenuate 1.0 +noise Random -resize '4240x2832!' \
    -fill "#$colour_a" -draw 'rectangle 1413,944 2826,1888' -type TrueColor \
    -define png:compression-level=6 "$img/png/photo.png"
  touch "$img/.complete-png"
fi
if [[ $tests == *" h "* ]] && [ ! -f "$img/.complete-huge" ]; then
  echo "linking 100,000 images in $img/huge ..."
  rm -rf "$img/huge"
  mkdir -p "$img/huge"
  # Hard links: the folder lists like 100,000 files without 300 MB of copies.
  # (A file takes at most 65,000 links: a fresh copy every 50,000.)
  python3 -c 'import os, shutil, sys
src, dst = sys.argv[1], sys.argv[2]
for i in range(1, 100001):
    if i % 50000 == 1: base = os.path.join(os.path.dirname(dst), "small-%d.jpg" % i); shutil.copy(src, base)
    os.link(base, os.path.join(dst, "img_%06d.jpg" % i))' "$img/small.jpg" "$img/huge"
  rm -f "$img/huge/img_050000.jpg"
  cp "$img/three/1.jpg" "$img/huge/img_050000.jpg"
  touch "$img/.complete-huge"
fi

# --- display, window manager, session bus ----------------------------------------------------
start_session 91

# --- viewers ---------------------------------------------------------------------------------
declare -A program=([pellory]=$ours [baseline]=${PELLORY_BASELINE_BIN:-}
  [candidate]=${PELLORY_CANDIDATE_BIN:-} [eog]=eog
  [feh]='feh --scale-down --start-at' [ristretto]=ristretto [nsxiv]=nsxiv [qimgv]=qimgv)
declare -A next_key=([pellory]=Right [baseline]=Right [candidate]=Right [eog]=Right [feh]=Right [ristretto]=Right
  [nsxiv]=n [qimgv]=Right)
version() {
  if [ "$1" = pellory ]; then
    echo "0.4.0 ($(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'))"
  elif [ "$1" = baseline ]; then
    echo "(${PELLORY_BASELINE_BIN:-})"
  elif [ "$1" = candidate ]; then
    echo "(${PELLORY_CANDIDATE_BIN:-})"
  else
    dpkg-query -W -f='${Version}' "$1"
  fi
}
# nsxiv shows the files it is given and lists no folder: it gets the three files for the step.
if [[ " ${viewers[*]} " == *" feh "* ]]; then
  notes+=("feh runs as feh --scale-down --start-at FILE: it lists the file's folder and fits the image to the window like the others")
fi
if [[ " ${viewers[*]} " == *" nsxiv "* ]]; then
  notes+=("nsxiv shows only the files named on its command line and reads no folder: in (b) it opens the one image, in (c) it is given the three files")
fi

rm -rf "${work:?}/home"
wall_first=$(find "$walls" -maxdepth 1 -type f 2>/dev/null | sort | head -1)
launch_args() { # viewer scenario -> program and arguments
  local v=$1 s=$2
  case $s in
  single) echo "${program[$v]} $img/single/photo.jpg" ;;
  png) echo "${program[$v]} $img/png/photo.png" ;;
  walls) if [ "$v" = nsxiv ]; then echo "nsxiv $(find "$walls" -maxdepth 1 -type f | sort | tr '\n' ' ')"; else
    echo "${program[$v]} $wall_first"; fi ;;
  many) echo "${program[$v]} $img/many/img_05000.jpg" ;;
  huge) echo "${program[$v]} $img/huge/img_050000.jpg" ;;
  three | early) if [ "$v" = nsxiv ]; then echo "nsxiv $img/three/1.jpg $img/three/2.jpg $img/three/3.jpg"; else
    echo "${program[$v]} $img/three/1.jpg"; fi ;;
  esac
}
# The figure a launch of each scenario counts for, where it times out.
declare -A figure=([single]=a [many]=b [three]=c [huge]=h [png]=e [early]=k)
: >"$raw"

# One launch: waits for the colour, then runs the measurement given, then ends the viewer.
launch() { # viewer scenario after-function
  local v=$1 s=$2 out=$work/launch.out pid ms
  # shellcheck disable=SC2046
  "$pixwait" exec "$colour_a" "$timeout_ms" -- env $(home_env "$v") $(launch_args "$v" "$s") \
    >"$out" 2>>"$work/viewers.err" || true
  pid=$(field pid "$out")
  ms=$(field pixels "$out")
  if [ -n "$ms" ]; then "$3" "$v" "$s" "$pid" "$ms"; else record "$v" "${figure[$s]}" timeout; fi
  [ -z "$pid" ] || stop_tree "$pid"
  sleep 0.3
}
after_single() {
  record "$1" a "$4"
  sleep "$settle"
  record "$1" d "$(pss_mib "$3")"
}
after_many() { record "$1" b "$4"; }
after_huge() { record "$1" h "$4"; }
after_png() { record "$1" e "$4"; }
# The wallpapers' colours are not known: the walk goes by the clock, not by pixels.
walk_walls() { # viewer
  local v=$1 pid i
  # shellcheck disable=SC2046
  setsid env $(home_env "$v") $(launch_args "$v" walls) >/dev/null 2>>"$work/viewers.err" &
  pid=$!
  sleep 5
  record "$v" f "$(pss_mib "$pid")"
  for i in $(seq 50); do
    "$pixwait" press "${next_key[$v]}"
    sleep 0.4
  done
  sleep 3
  record "$v" g "$(pss_mib "$pid")"
  stop_tree "$pid"
  sleep 0.3
}
# The key at the very first pixels: a viewer that is not ready to take it yet must not lose it.
after_early() {
  local out=$work/key.out ms
  "$pixwait" key "${next_key[$1]}" "$colour_b" "$timeout_ms" >"$out" 2>/dev/null || true
  ms=$(field pixels "$out")
  record "$1" k "${ms:-timeout}"
}
after_three() {
  local out=$work/key.out ms
  record "$1" three-open "$4"
  sleep "$settle"
  "$pixwait" key "${next_key[$1]}" "$colour_b" "$timeout_ms" >"$out" 2>/dev/null || true
  ms=$(field pixels "$out")
  record "$1" c "${ms:-timeout}"
}

echo "viewers: ${viewers[*]}; $runs runs; display $DISPLAY"
# One launch of each that counts for nothing: programs and images come into the page cache.
for v in "${viewers[@]}"; do launch "$v" single after_many; done
: >"$raw"
for r in $(seq "$runs"); do
  for v in "${viewers[@]}"; do
    [[ $tests != *" a "* && $tests != *" d "* ]] || launch "$v" single after_single
    [[ $tests != *" b "* ]] || launch "$v" many after_many
    [[ $tests != *" c "* ]] || launch "$v" three after_three
    [[ $tests != *" k "* ]] || launch "$v" early after_early
    [[ $tests != *" h "* ]] || launch "$v" huge after_huge
    [[ $tests != *" e "* ]] || launch "$v" png after_png
  done
  echo "run $r of $runs done"
done
if [[ $tests == *" f "* || $tests == *" g "* ]]; then
  if [ -n "$wall_first" ]; then
    for r in $(seq "$wall_runs"); do
      for v in "${viewers[@]}"; do walk_walls "$v"; done
      echo "wallpaper walk $r of $wall_runs done"
    done
  else
    notes+=("no wallpapers in $walls: (f) and (g) left out")
  fi
fi

# --- table -----------------------------------------------------------------------------------
cell() { # viewer figure unit-decimals -> "median (min–max)" and the ratio to ours
  local s base ratio
  read -r -a s <<<"$(stats "$1" "$2")"
  if ((${#s[@]} == 0)); then printf '| n/a | '; return; fi
  if [ "${s[3]}" = 0 ]; then printf '| all %d timed out (%d s) | ' "${s[4]}" $((timeout_ms / 1000)); return; fi
  printf '| %.*f (%.*f–%.*f)' "$3" "${s[0]}" "$3" "${s[1]}" "$3" "${s[2]}"
  ((s[4] == 0)) || printf ' [%d timed out]' "${s[4]}"
  read -r -a base <<<"$(stats pellory "$2")"
  if [ "$1" = pellory ] || ((${#base[@]} == 0)) || [ "${base[3]}" = 0 ]; then
    printf ' | '
  else
    ratio=$(awk -v a="${s[0]}" -v b="${base[0]}" 'BEGIN {printf "%.2f", a / b}')
    printf ' | %s× ' "$ratio"
  fi
}
display_name() { # viewer -> its name in the tables
  case $1 in
    pellory) echo "Pellory Image Viewer" ;;
    baseline) echo "Pellory Image Viewer, baseline build" ;;
    candidate) echo "Pellory Image Viewer, candidate build" ;;
    *) echo "$1" ;;
  esac
}
machine="$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB, Linux $(uname -r), Debian $(cat /etc/debian_version)"
load=$(cut -d' ' -f1-3 /proc/loadavg)
table=$work/table.md
{
  echo "# Image viewers compared: start, large folder, step, memory"
  echo
  echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC')  "
  echo "Machine: $machine; load average at the end $load  "
  echo "Setup: Xvfb 1920×1080×24, openbox maximising every window, private session bus, a private home per viewer; $runs runs each, interleaved; one uncounted warm-up launch per viewer  "
  echo "Command: \`RUNS=$runs BREAKDOWN_RUNS=$breakdown_runs bash bench/peers/run.sh\`"
  echo
  echo "Median (min–max) of $runs runs; the ratio is the peer's median over ours (below 1: the peer is faster or smaller)."
  echo
  echo "| Viewer | (a) exec → pixels, ms | ratio | (b) same in 10,000-image folder, ms | ratio | (c) key → next image, ms | ratio | (d) PSS 2 s after, MiB | ratio | (h) same in 100,000-image folder, ms | ratio | (e) 12 MP PNG exec → pixels, ms | ratio | (k) key at the first pixels → next image, ms | ratio |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for v in "${viewers[@]}"; do
    printf '| %s %s ' "$(display_name "$v")" "$(version "$v")"
    cell "$v" a 0
    cell "$v" b 0
    cell "$v" c 0
    cell "$v" d 0
    cell "$v" h 0
    cell "$v" e 0
    cell "$v" k 0
    echo '|'
  done
  if [[ $tests == *" f "* || $tests == *" g "* ]] && [ -n "$wall_first" ]; then
    echo
    echo "Wallpapers ($walls, 25 files: WebP and SVG), median (min–max) of $wall_runs runs:"
    echo
    echo "| Viewer | (f) PSS on the first, MiB | ratio | (g) PSS after 50 steps, MiB | ratio |"
    echo "|---|---|---|---|---|"
    for v in "${viewers[@]}"; do
      printf '| %s ' "$(display_name "$v")"
      cell "$v" f 0
      cell "$v" g 0
      echo '|'
    done
  fi
  echo
  echo "(a) and (d): the image alone in its folder. (b): the image among 9,999 small JPEGs. (h): the image among 99,999 small JPEGs (hard links of one file). (c): launched on the first of three, the key pressed $settle s after it shows; (k): the same, the key pressed as soon as the first image's pixels show (a timeout there is a key lost); keys: Right, n for nsxiv. Figures left out of the run (TESTS) read n/a. Pixels: an 8×8 patch at the centre of the active window matches the image's centre colour within ±24 per channel, polled every 2 ms with XGetImage. PSS: /proc/PID/smaps_rollup of the viewer and all its descendants."
  echo "(e): a 4240×2832 PNG alone in its folder, same pixel check. (f), (g): launched on the first wallpaper by name, PSS read 5 s later, then the next key pressed 50 times 0.4 s apart (nsxiv is given the 25 files), PSS read 3 s after the last key."
  echo "- Services the session bus starts on a viewer's behalf (tumbler's thumbnailer for ristretto) are not the viewer's descendants and are not in its PSS."
  for note in "${notes[@]}"; do echo "- $note"; done
} >"$table"

# --- where our start-up goes -----------------------------------------------------------------
# strace timestamps the launches of the web and network processes, the host's opening of the
# folder (list_images) and of the image (the page asking for it) and the image's close (the file
# served to its end); pixwait adds the window's
# mapping, the title the page sets once the image has decoded, and the pixels.
trace_launches() { # executable events-file: traced launches of one build of ours
  local bin=$1 ev=$2 r out log schemelog start
  : >"$ev"
  for r in $(seq "$breakdown_runs"); do
    out=$work/trace.out log=$work/trace.log schemelog=$work/scheme.log
    : >"$schemelog"
    # shellcheck disable=SC2046
    "$pixwait" exec "$colour_a" "$timeout_ms" -- env $(home_env pellory) PELLORY_SCHEME_LOG="$schemelog" strace -f -ttt -qq \
      --seccomp-bpf -y -e trace=execve,openat,close -e signal=none -o "$log" "$bin" "$img/single/photo.jpg" \
      >"$out" 2>/dev/null || true
    [ -z "$(field pid "$out")" ] || stop_tree "$(field pid "$out")"
    sleep 0.3
    start=$(field start "$out")
    [ -n "$(field pixels "$out")" ] || continue
    {
    awk -v s="$start" -v dir="$img/single" -v photo="$img/single/photo.jpg" '
      function ev(name) { if (!(name in seen)) { seen[name] = 1; printf "%s\t%.1f\n", name, ($2 - s) * 1000 } }
      / execve\(/ && /PelloryImageViewer/ { ev("1 host exec (under strace)") }
      / execve\(/ && /WebKitNetworkProcess/ { ev("3 network process exec") }
      / execve\(/ && /WebKitWebProcess/ { ev("2 web process exec") }
      / execve\(/ && /WebKitWebProcess/ { web = 1 }
      web && / openat\(/ && /\.(ttf|otf|pfb)"/ && !/ENOENT/ { ev("5 first font file opened after the web process started (page text laid out)") }
      / openat\(/ && index($0, "\"" dir "\"") && /O_DIRECTORY/ && !/ENOENT/ { ev("6 folder opened (list_images)") }
      / openat\(/ && index($0, "\"" photo "\"") && !/ENOENT/ { ev("7 image file opened") }
      / close\(/ && index($0, "<" photo ">") { ev("8 image file read to the end (closed)") }
    ' "$log"
    # The host's log of local-file requests (builds that keep one): when the page asked for the
    # image, whether for a rendition (a ?w=&h= query) or the original, and when it was answered;
    # when the host drew the picture itself before the page, and when and why that went.
    awk -v s="$start" -v photo="${img//\//%2F}%2Fsingle%2Fphoto.jpg" '
      function ev(name) { if (!(name in seen)) { seen[name] = 1; printf "%s\t%.1f\n", name, ($1 - s) * 1000 } }
      $2 == "request" && index($3, photo) { ev($3 ~ /[?&]w=/ ? "6 page asks for the image: a rendition" : "6 page asks for the image: the original") }
      $2 == "answered" && index($6, photo) { ev($6 ~ /[?&]w=/ ? "8 host answers: a rendition" : "8 host answers: the original") }
      $2 == "start-picture-shown" { ev("5 host draws the start-up picture itself") }
      $2 == "start-picture-ended" || $2 == "start-picture-dropped" { ev("9 host picture " substr($2, 15) ": " $3) }
    ' "$schemelog"
    awk '$1 == "mapped" {printf "4 window mapped\t%s\n", $2}
         $1 == "title" && index($0, "photo.jpg") && !t {t = 1; printf "9 title names the image\t%s\n", $2}
         $1 == "pixels" {printf "Z pixels on screen\t%s\n", $2}' "$out"
    } >>"$ev"
  done
}
medians() { # events-file -> "name<TAB>median (min–max)" per event, in order
  sort -t$'\t' -k1,1 -s "$1" | awk -F'\t' '
    function flush() { if (name == "") return
      for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (x[j] < x[i]) { s = x[i]; x[i] = x[j]; x[j] = s }
      m = n % 2 ? x[(n - 1) / 2] : (x[n / 2 - 1] + x[n / 2]) / 2
      printf "%s\t%.0f (%.0f–%.0f)\n", name, m, x[0], x[n - 1]; n = 0 }
    $1 != name { flush(); name = $1 } { x[n++] = $2 + 0 } END { flush() }'
}
breakdown() {
  local builds=(pellory) b name row
  for b in baseline candidate; do [[ " ${viewers[*]} " != *" $b "* ]] || builds+=("$b"); done
  for b in "${builds[@]}"; do
    trace_launches "${program[$b]}" "$work/events-$b.tsv"
    medians "$work/events-$b.tsv" >"$work/medians-$b.tsv"
  done
  echo
  echo "## Where our start-up goes (traced launches)"
  echo
  echo "Milliseconds from exec, median (min–max) of the launches that showed the image (of $breakdown_runs); the launches ran under \`strace -f -y --seccomp-bpf -e trace=execve,openat,close\`, which slows them a little (compare the pixels line with (a)). The page's requests come from the host's own log (PELLORY_SCHEME_LOG), which older builds do not keep."
  echo
  printf '| Event |'
  for b in "${builds[@]}"; do printf ' %s |' "$b"; done
  printf '\n|---|'
  for b in "${builds[@]}"; do printf -- '---|'; done
  echo
  for b in "${builds[@]}"; do cut -f1 "$work/medians-$b.tsv"; done | sort -u | while IFS= read -r name; do
    row="| ${name:2} |"
    for b in "${builds[@]}"; do row+=" $(awk -F'\t' -v k="$name" '$1 == k {print $2}' "$work/medians-$b.tsv") |"; done
    echo "$row"
  done
}
if [[ " ${viewers[*]} " == *" pellory "* ]]; then breakdown >>"$table"; fi

cat "$table"
out=$(results_file peers)
cp "$table" "$out"
echo
echo "written to ${out#"$root"/}"
