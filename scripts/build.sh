#!/usr/bin/env bash
# Configures and builds the host (and its tests) into build/, warnings as errors.
# PELLORY_BUILD_DIR chooses another folder; extra arguments go to the first configure
# (e.g. -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PELLORY_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DPELLORY_WERROR=ON "$@" >/dev/null
elif ! grep -q '^PELLORY_WERROR:BOOL=ON$' "$build/CMakeCache.txt"; then
  # A folder configured before the option existed, or without it.
  cmake "$build" -DPELLORY_WERROR=ON >/dev/null
fi
cmake --build "$build"
