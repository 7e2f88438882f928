#!/usr/bin/env bash
# Configures and builds the host (and its tests) into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PELLORY_BUILD_DIR:-$root/build}"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build"
