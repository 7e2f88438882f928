#!/usr/bin/env bash
# Renditions for a 1920x1080 box (and a 256 thumbnail) of a 6000x4000 JPEG of about 11 MB and a
# 12 MP PNG, made once in BENCH_WORK (default /tmp/bench-render), RUNS times each (default 9):
# median and min-max of each stage and of the whole call.
#   bash bench/render/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/build.sh" >/dev/null
work="${BENCH_WORK:-/tmp/bench-render}"
mkdir -p "$work"
uptime
exec "${PELLORY_BUILD_DIR:-$root/build}/bench/pellory_bench_render" "$work" "${RUNS:-9}"
