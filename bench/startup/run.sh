#!/usr/bin/env bash
# Start-up figures of the viewer against eog, measured in one run under Xvfb + openbox:
# exec to the page's first paint (median of 10), executable size, PSS with one idle window.
#   bash bench/startup/run.sh [RUNS]
# eog is the baseline only, so it is installed here and not by the project's setup.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/install-missing.sh" eog
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
build="${PELLORY_BUILD_DIR:-$root/build}"
export PELLORY_BIN="${PELLORY_BIN:-$build/host/src/shell/PelloryImageViewer}"
exec node "$root/bench/startup/run.mjs" "${1:-10}"
